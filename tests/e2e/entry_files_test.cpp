// The files of a PDB entry as they are published, given to the built
// program: its PDB or mmCIF file as the matrix file (the operators of its
// first assembly) and as the model, plain or gzip-compressed; what an option
// that cannot take effect says; and the refusals of files that cannot serve.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

// The page without the lines of its information block that name the input
// files and without its date: everything else is drawn from what was read.
std::string without_input_names(const std::string& ps) {
    return without_lines(ps, {" ( Input Matrix file: ", " ( Input PDB file: ", "%%CreationDate:"});
}

// Runs the words (input names relative to the run's folder, which holds the
// files given) into page.ps; returns the page.
std::string page_of(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& files,
                    RunResult* result = nullptr) {
    TempDir dir;
    for (const auto& f : files) write_file(dir.file(f.first), f.second);
    std::vector<std::string> words = args;
    words.push_back("page.ps");
    const RunResult r = run_talvex(words, dir.path());
    if (result != nullptr) *result = r;
    EXPECT_EQ(r.status, 1) << r.out.substr(0, 3000);
    if (!file_exists(dir.file("page.ps"))) return "";
    std::string log;
    EXPECT_TRUE(gs_renders(dir.file("page.ps"), &log)) << log;
    return read_file(dir.file("page.ps"));
}

// The lines of 3r0r.pdb that 3r0r_part.cif was written from (residues
// 60-100 and sulphate 300).
std::string pdb_part() {
    return part_of_3r0r(read_file(data_path("3r0r.pdb")));
}

TEST(EntryFiles, OperatorsOfThePdbAndMmcifFilesDrawWhatTheNcsDefDraws) {
    // The whole sphere, so that every one of the 62 axis directions is drawn.
    const std::vector<std::string> args = {"-v", "2", "-S", "1", "-Pbeg", "0", "-Pend", "360", "-D", "2", "-s", "2"};
    const std::string def = read_file(data_path("3r0r_ncs.def"));
    const std::string pdb = read_file(data_path("3r0r.pdb"));
    const std::string cif = read_file(data_path("3r0r_part.cif"));
    RunResult from_def;
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-m", "ncs.def", "-O"});
    const std::string expected = without_input_names(page_of(a, {{"ncs.def", def}}, &from_def));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(count_of(expected, " symbl5_6\n"), 12);
    EXPECT_EQ(count_of(expected, " symbl3_6\n"), 20);
    EXPECT_EQ(count_of(expected, " symbl2_6\n"), 30);
    const struct {
        const char* name;
        std::string content;
        const char* source;
    } files[] = {
        {"entry.pdb", pdb, "the REMARK 350 BIOMT records of biomolecule 1"},
        {"entry.cif", cif, "the mmCIF assembly 1 (_pdbx_struct_assembly_gen and _pdbx_struct_oper_list)"},
        {"entry.cif.gz", gzip_text(cif), "the mmCIF assembly 1"},
        {"entry.ent.gz", gzip_text(pdb), "the REMARK 350 BIOMT records"},
    };
    for (const auto& f : files) {
        RunResult r;
        std::vector<std::string> b = args;
        b.insert(b.end(), {"-m", f.name, "-O"});
        // (Compared whole: a difference of pages this long is no help to read.)
        EXPECT_TRUE(without_input_names(page_of(b, {{f.name, f.content}}, &r)) == expected) << f.name;
        EXPECT_NE(r.out.find(std::string("******************  Matrix Input   *******************\nInput Matrix file: ") +
                             f.name + "\nNumber of Matrices: 60\nOperators from: " + f.source),
                  std::string::npos)
            << f.name << "\n" << r.out.substr(0, 3000);
        // -v 2 lists the same sixty matrices.
        EXPECT_EQ(count_of(r.out, "Rotation: \n"), 60) << f.name;
        const size_t listed = r.out.find("Transformation matrix 1 is used");
        ASSERT_NE(listed, std::string::npos) << f.name;
        EXPECT_TRUE(r.out.substr(listed, r.out.find("*****", listed) - listed) ==
                    from_def.out.substr(from_def.out.find("Transformation matrix 1 is used"),
                                        r.out.find("*****", listed) - listed))
            << f.name;
    }
}

TEST(EntryFiles, MmcifModelDrawsWhatItsPdbLinesDraw) {
    const std::string cif = read_file(data_path("3r0r_part.cif"));
    const std::string pdb = pdb_part();
    const std::string def = read_file(data_path("3r0r_ncs.def"));
    // A labelled roadmap coloured by radius, and the atom-to-atom distance
    // colouring of -q, over a region of the first subunits.
    const std::vector<std::string> region = {"-v", "1", "-D", "1", "-Pbeg", "20", "-Pend", "95", "-Tbeg", "45",
                                             "-Tend", "120", "-m", "ncs.def", "-s", "2"};
    struct Case {
        const char* what;
        std::vector<std::string> args;  // the model's name is "model"
    } cases[] = {
        {"roadmap", {"-l", "0", "16", "-c", "3", "-p", "model", "-O"}},
        {"second structure", {"-c", "10", "-p", data_path("3r0r.pdb"), "-q", "model", "-O"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = region;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string expected = without_input_names(page_of(args, {{"ncs.def", def}, {"model", pdb}}));
        ASSERT_FALSE(expected.empty()) << c.what;
        EXPECT_TRUE(without_input_names(page_of(args, {{"ncs.def", def}, {"model", cif}})) == expected) << c.what;
        EXPECT_TRUE(without_input_names(page_of(args, {{"ncs.def", def}, {"model", gzip_text(cif)}})) == expected)
            << c.what;
        EXPECT_TRUE(without_input_names(page_of(args, {{"ncs.def", def}, {"model", gzip_text(pdb)}})) == expected)
            << c.what;
    }
}

TEST(EntryFiles, OptionsThatCannotTakeEffectSaySo) {
    const std::string map = data_path("emd_3197.mrc");
    const std::string map_only_def =
        "{===>} map_use=true;\n{===>} map_matrix=( 1 0 0 )\n( 0 1 0 )\n( 0 0 1 );\n{===>} map_vector=( 0 0 0 );\n";
    struct Case {
        std::vector<std::string> args;
        std::string warning;
    } cases[] = {
        {{"-s", "2", "-O"},
         "Warning! -s 2 draws no symmetry axes: they come from the NCS operators, and no matrix file was given with -m\n"},
        {{"-s", "1", "-m", "map.def", "-O"},
         "Warning! -s 1 draws no symmetry axes: they come from the NCS operators, and the matrix file map.def holds "
         "no NCS operator\n"},
        {{"-A", "1", "-D", "10", "-Rbeg", "10", "-Rend", "50", map},
         "Warning! -A 1 has no NCS operators to average over (no matrix file was given with -m): every averaged "
         "density will be 0\n"
         "Warning! Map " + map + " is sampled but neither contoured nor coloured: give -C levels to contour it or "
         "-c 4 to colour it.\n"},
        {{"-O", "-E", "1", "-e0", map, "-A0", "2", "-R0beg", "10", "-R0end", "50", "-D", "10"},
         "Warning! -A0 2 has no NCS operators to copy the unit with (no matrix file was given with -m): directions "
         "off the roadmap will have density 0\n"
         "Warning! Additional map 0 (" + map + ") is read but not drawn: no -C0 level set was given for it. Give "
         "-C0 levels to contour it.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("map.def"), map_only_def);
        std::vector<std::string> args = {"-v", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("page.ps");
        const RunResult r = run_talvex(args, dir.path());
        EXPECT_EQ(r.status, 1) << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_EQ(r.err, c.warning);
        EXPECT_TRUE(file_exists(dir.file("page.ps")));
    }
    // With operators there is nothing to say.
    const RunResult quiet = run_talvex({"-v", "0", "-s", "2", "-m", data_path("3r0r.pdb"), "-O", "page.ps"},
                                       TempDir().path());
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}

TEST(EntryFiles, FilesThatCannotServeAreRefusedByName) {
    const std::string cif = read_file(data_path("3r0r_part.cif"));
    std::string no_biomt = read_file(data_path("3r0r.pdb"));
    for (size_t at = no_biomt.find("REMARK 350"); at != std::string::npos; at = no_biomt.find("REMARK 350"))
        no_biomt.replace(at, 10, "REMARK 999");
    std::string opers = "data_big\nloop_\n_pdbx_struct_oper_list.id\n_pdbx_struct_oper_list.type\n";
    for (const char* tag : {"matrix[1][1]", "matrix[1][2]", "matrix[1][3]", "vector[1]", "matrix[2][1]", "matrix[2][2]",
                            "matrix[2][3]", "vector[2]", "matrix[3][1]", "matrix[3][2]", "matrix[3][3]", "vector[3]"})
        opers += std::string("_pdbx_struct_oper_list.") + tag + "\n";
    for (int n = 1; n <= 60; ++n) opers += std::to_string(n) + " . 1 0 0 " + std::to_string(n) + " 0 1 0 0 0 0 1 0\n";
    opers += "_pdbx_struct_assembly_gen.assembly_id 1\n_pdbx_struct_assembly_gen.oper_expression '(1-60)(1-60)'\n";
    const std::string packed = gzip_text(cif);
    struct Case {
        const char* option;
        std::string content;
        int code;
        const char* message;
    } cases[] = {
        {"-m", no_biomt, 4, "No NCS operator was found in the matrix file input (no REMARK 350 BIOMT records)"},
        {"-m", "data_empty\n_entry.id E\n", 4, "No NCS operator was found in the matrix file input (no _pdbx_struct_oper_list"},
        {"-m", cif.substr(0, cif.size() / 2), 118, "The matrix file input cannot be read: not a readable mmCIF file: input:"},
        {"-m", "data_x\n_a.b 'open\n", 118, "The matrix file input cannot be read: not a readable mmCIF file"},
        {"-m", opers, 111, "The first assembly of the matrix file input has more operators than -M leaves room for (97)"},
        {"-m", packed.substr(0, packed.size() / 2), 118, "The matrix file input is gzip-compressed but cannot be read"},
        {"-p", cif.substr(0, cif.size() / 2), 18, "The model file input is not a readable mmCIF file: input:"},
        {"-p", packed.substr(0, packed.size() / 2), 18, "The model file input is gzip-compressed but cannot be read"},
        {"-p", read_file(data_path("emd_3197.mrc")), 17,
         "input is a binary file, an MRC/CCP4 density map: neither a PDB nor an mmCIF model\n"
         "Zero atom was read from the PDB file input, Aborting!!!\nerror code 17\n"},
        {"-p", "data_empty\n_entry.id E\n", 17, "input is an mmCIF file without an _atom_site table of coordinates\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("input"), c.content);
        const RunResult r = run_talvex({"-v", "0", "-s", "2", c.option, "input", "-O", "page.ps"}, dir.path());
        EXPECT_EQ(r.status, c.code) << c.message << "\n" << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find("error code " + std::to_string(c.code) + "\n"), std::string::npos) << c.message;
        EXPECT_FALSE(file_exists(dir.file("page.ps"))) << c.message;
    }
    // A map named .cif is still a compressed RAW map, not an mmCIF file.
    TempDir dir;
    write_file(dir.file("model.cif"), cif);
    const RunResult r = run_talvex({"-v", "0", "model.cif", "page.ps"}, dir.path());
    EXPECT_EQ(r.status, 3) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("The header of map model.cif cannot be recognize!"), std::string::npos);
}

}  // namespace
