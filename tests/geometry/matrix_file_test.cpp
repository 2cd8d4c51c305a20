// The matrix file in the layouts users have it in: an ncs.def, the BIOMT
// records of a PDB file, the assemblies of an mmCIF file, any of them
// gzip-compressed.
#include "geometry/matrix_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;
using talvex_test::gzip_text;
using talvex_test::read_file;

namespace {

const std::string DATA = TALVEX_TEST_DATA;

struct Outcome {
    int code = 0;
    std::string out;
    Matrices m;
};

// The file read through the stream the run opens, as -m reads it.
Outcome read_matrix_text(const std::string& text, const std::function<void(RunOptions&)>& setup = nullptr,
                         int verbosity = QUIET) {
    Outcome o;
    RunOptions options = run_options_template();
    options.matrix_file = "ops.file";
    if (setup) setup(options);
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (text.empty()) f = std::fopen("/dev/null", "r");
    {
        ScopedVerbosity level(verbosity);
        o.out = capture_stdout([&] {
            try {
                o.m = read_matrix_file(f, "ops.file", options);
            } catch (const ProcessExit& e) {
                o.code = e.code;
            }
        });
    }
    std::fclose(f);
    return o;
}

// Every field the later stages read, entry by entry.
void expect_same_matrices(const Matrices& a, const Matrices& b, const std::string& what) {
    EXPECT_EQ(a.skew_n, b.skew_n) << what;
    ASSERT_EQ(a.ncs_n, b.ncs_n) << what;
    EXPECT_EQ(a.map_matrix, b.map_matrix) << what;
    EXPECT_EQ(a.add_map_matrix, b.add_map_matrix) << what;
    ASSERT_EQ(a.entries.size(), b.entries.size()) << what;
    for (size_t s = 0; s < a.entries.size(); ++s) {
        const MatrixEntry& x = a.entries[s];
        const MatrixEntry& y = b.entries[s];
        EXPECT_EQ(x.use, y.use) << what << " slot " << s;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(x.transform.rot[r][c], y.transform.rot[r][c]) << what << " slot " << s;
            EXPECT_EQ(x.transform.vec[r], y.transform.vec[r]) << what << " slot " << s;
        }
        EXPECT_EQ(x.theta, y.theta) << what << " slot " << s;
        EXPECT_EQ(x.phi, y.phi) << what << " slot " << s;
        EXPECT_EQ(x.kappa, y.kappa) << what << " slot " << s;
    }
}

// An mmCIF operator list of named rows "id r11 r12 r13 v1 r21 ... v3".
std::string oper_list(const std::vector<std::string>& rows) {
    std::string text =
        "loop_\n_pdbx_struct_oper_list.id\n_pdbx_struct_oper_list.type\n"
        "_pdbx_struct_oper_list.matrix[1][1]\n_pdbx_struct_oper_list.matrix[1][2]\n"
        "_pdbx_struct_oper_list.matrix[1][3]\n_pdbx_struct_oper_list.vector[1]\n"
        "_pdbx_struct_oper_list.matrix[2][1]\n_pdbx_struct_oper_list.matrix[2][2]\n"
        "_pdbx_struct_oper_list.matrix[2][3]\n_pdbx_struct_oper_list.vector[2]\n"
        "_pdbx_struct_oper_list.matrix[3][1]\n_pdbx_struct_oper_list.matrix[3][2]\n"
        "_pdbx_struct_oper_list.matrix[3][3]\n_pdbx_struct_oper_list.vector[3]\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// Rotations about z by 90 (Z90), 180 (Z180) and about x by 180 (X180),
// translated by their number along x.
const std::string IDENTITY = "1 'identity operation' 1 0 0 0 0 1 0 0 0 0 1 0";
const std::string Z90 = "2 . 0 -1 0 2 1 0 0 0 0 0 1 0";
const std::string Z180 = "3 . -1 0 0 3 0 -1 0 0 0 0 1 0";
const std::string X180 = "X0 . 1 0 0 4 0 -1 0 0 0 0 -1 0";

std::string gen(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string text = "loop_\n_pdbx_struct_assembly_gen.assembly_id\n_pdbx_struct_assembly_gen.oper_expression\n"
                       "_pdbx_struct_assembly_gen.asym_id_list\n";
    for (const auto& r : rows) text += r.first + " " + r.second + " A\n";
    return text;
}

TEST(MatrixLayout, ToldFromTheContent) {
    struct Case {
        const char* what;
        std::string head;
        MatrixLayout layout;
    } cases[] = {
        {"ncs.def", "{===>} skew_use=false;\n", MatrixLayout::NCS_DEF},
        {"ncs.def opening with CNS remarks", "REMARK FILENAME=\"ncs.def\"\n{===>} ncs_op_1=true;\n",
         MatrixLayout::NCS_DEF},
        {"ncs.def comment first", "{+ file: ncs.def +}\n\n{===>} ncs_op_1=true;\n", MatrixLayout::NCS_DEF},
        {"mmCIF", "data_3R0R\n#\n_entry.id 3R0R\n", MatrixLayout::MMCIF},
        {"mmCIF after comments and blanks", "# written by hand\n\n   DATA_x\n", MatrixLayout::MMCIF},
        {"PDB header", "HEADER    VIRUS                                   08-MAR-11   3R0R\n", MatrixLayout::PDB},
        {"PDB without a header", "REMARK 350 BIOMOLECULE: 1\n", MatrixLayout::PDB},
        {"PDB atoms only", "ATOM      1  N   HIS A  33       7.637  -8.727  61.506\n", MatrixLayout::PDB},
        {"record names are upper case", "remark about it\n", MatrixLayout::NCS_DEF},
        {"empty", "", MatrixLayout::NCS_DEF},
        {"binary", std::string("\x1f\x8b\0\0garbage", 11), MatrixLayout::NCS_DEF},
    };
    for (const Case& c : cases) EXPECT_EQ(matrix_layout(c.head), c.layout) << c.what;
}

TEST(AssemblyOperators, BiomtAndMmcifAssemblyGiveWhatTheNcsDefGives) {
    // The ncs.def was written from the BIOMT records with the same digits; the
    // mmCIF from the PDB file with gemmi. Every slot, angles included, is the
    // same, and -v 2 lists the same matrices.
    const Outcome def = read_matrix_text(read_file(DATA + "/3r0r_ncs.def"), nullptr, TABLES);
    ASSERT_EQ(def.code, 0) << def.out;
    EXPECT_TRUE(def.m.source.empty());
    EXPECT_EQ(def.m.ncs_n, 60);
    const std::string pdb_text = read_file(DATA + "/3r0r.pdb");
    const std::string cif_text = read_file(DATA + "/3r0r_part.cif");
    const struct {
        const char* what;
        std::string text;
        const char* source;
    } files[] = {
        {"pdb", pdb_text, "the REMARK 350 BIOMT records of biomolecule 1"},
        {"cif", cif_text, "the mmCIF assembly 1 (_pdbx_struct_assembly_gen and _pdbx_struct_oper_list)"},
        {"pdb.gz", gzip_text(pdb_text), "the REMARK 350 BIOMT records of biomolecule 1"},
        {"cif.gz", gzip_text(cif_text), "the mmCIF assembly 1 (_pdbx_struct_assembly_gen and _pdbx_struct_oper_list)"},
    };
    for (const auto& f : files) {
        const Outcome o = read_matrix_text(f.text, nullptr, TABLES);
        ASSERT_EQ(o.code, 0) << f.what << "\n" << o.out;
        expect_same_matrices(o.m, def.m, f.what);
        EXPECT_EQ(o.m.source, f.source);
        EXPECT_EQ(o.out, def.out) << f.what;
    }
}

TEST(AssemblyOperators, WhichOperatorsOfAnMmcifFile) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<double> x_shifts;  // vec[0] of each operator read, in order
        std::string source;
    } cases[] = {
        {"no assembly: every listed operator", oper_list({IDENTITY, Z90, Z180}), {0, 2, 3},
         "the mmCIF _pdbx_struct_oper_list (the file has no assembly)"},
        {"a range and a list", oper_list({IDENTITY, Z90, Z180}) + gen({{"1", "'1-2,3'"}}), {0, 2, 3}, "the mmCIF assembly 1"},
        {"only the first assembly's rows",
         oper_list({IDENTITY, Z90, Z180}) + "loop_\n_pdbx_struct_assembly.id\n7\n1\n" + gen({{"1", "3"}, {"7", "(2)"}}),
         {2}, "the mmCIF assembly 7"},
        {"the first row's assembly when none is listed", oper_list({IDENTITY, Z90, Z180}) + gen({{"2", "3"}, {"1", "1"}}),
         {3}, "the mmCIF assembly 2"},
        {"each operator once over the assembly's rows", oper_list({IDENTITY, Z90, Z180}) + gen({{"1", "(1-3)"}, {"1", "(2,1)"}}),
         {0, 2, 3}, "the mmCIF assembly 1"},
        // X0 after each of 1 and 2: X0 applied last, to the translations
        // (0, 0, 0) and (2, 0, 0) of 1 and 2, then its own (4, 0, 0).
        {"a product", oper_list({IDENTITY, Z90, X180}) + gen({{"1", "'(X0)(1-2)'"}}), {4, 6}, "the mmCIF assembly 1"},
    };
    for (const Case& c : cases) {
        const Outcome o = read_matrix_text("data_test\n" + c.body);
        ASSERT_EQ(o.code, 0) << c.what << "\n" << o.out;
        ASSERT_EQ(o.m.ncs_n, static_cast<int>(c.x_shifts.size())) << c.what;
        for (int q = 0; q < o.m.ncs_n; ++q) {
            EXPECT_EQ(o.m.ncs_operator(q).transform.vec[0], c.x_shifts[static_cast<size_t>(q)]) << c.what << " operator " << q;
            EXPECT_EQ(o.m.ncs_operator(q).use, MatrixUse::FORWARD) << c.what;
        }
        EXPECT_EQ(o.m.source.compare(0, c.source.size(), c.source), 0) << c.what << ": " << o.m.source;
    }
    // The product X0 Z90 as a matrix: Z90 first, then X0.
    const Outcome p = read_matrix_text("data_test\n" + oper_list({Z90, X180}) + gen({{"1", "(X0)(2)"}}));
    ASSERT_EQ(p.code, 0) << p.out;
    const double expected[3][3] = {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p.m.ncs_operator(0).transform.rot[r][c], expected[r][c]) << r << c;
    EXPECT_EQ(p.m.ncs_operator(0).transform.vec[0], 6);
}

TEST(AssemblyOperators, RefusalsNameTheFile) {
    std::string many_rows;
    for (int n = 1; n <= 60; ++n) many_rows += std::to_string(n) + " . 1 0 0 " + std::to_string(n) + " 0 1 0 0 0 0 1 0\n";
    const std::string sixty = "data_t\n" + oper_list({}) + many_rows;
    std::string pdb_no_biomt = read_file(DATA + "/3r0r.pdb");
    for (size_t at = pdb_no_biomt.find("REMARK 350"); at != std::string::npos; at = pdb_no_biomt.find("REMARK 350"))
        pdb_no_biomt.replace(at, 10, "REMARK 999");
    const std::string packed = gzip_text(read_file(DATA + "/3r0r_part.cif"));
    struct Case {
        const char* what;
        std::string text;
        int matrix_max;
        int code;
        const char* message;
    } cases[] = {
        {"a PDB file without BIOMT", pdb_no_biomt, 100, 4,
         "No NCS operator was found in the matrix file ops.file (no REMARK 350 BIOMT records), Aborting!!!\n"},
        {"an mmCIF file without operators", "data_t\n_entry.id T\n", 100, 4,
         "No NCS operator was found in the matrix file ops.file (no _pdbx_struct_oper_list"},
        {"an operator list without vectors", "data_t\nloop_\n_pdbx_struct_oper_list.id\n1\n", 100, 4,
         "No NCS operator was found in the matrix file ops.file"},
        {"an unterminated string", "data_t\n_entry.id 'T\n", 100, 118,
         "The matrix file ops.file cannot be read: not a readable mmCIF file: ops.file:2:"},
        {"a loop cut short", "data_t\n" + oper_list({IDENTITY}) + "2 . 1 0\n", 100, 118,
         "The matrix file ops.file cannot be read: not a readable mmCIF file:"},
        {"a value that is no number", "data_t\n" + oper_list({"1 . 1 0 0 ? 0 1 0 0 0 0 1 0"}), 100, 118,
         "operator 1 of _pdbx_struct_oper_list has a matrix or vector value that is no number"},
        {"an operator not listed", "data_t\n" + oper_list({IDENTITY}) + gen({{"1", "(1,5)"}}), 100, 118,
         "assembly 1 names operator 5, which _pdbx_struct_oper_list does not list"},
        {"an expression that is none", "data_t\n" + oper_list({IDENTITY}) + gen({{"1", "'(1-'"}}), 100, 118,
         "the operator expression \"(1-\" of assembly 1 cannot be read"},
        {"a range backwards", "data_t\n" + oper_list({IDENTITY}) + gen({{"1", "5-1"}}), 100, 118, "cannot be read"},
        {"a billion operators, counted before they are listed",
         "data_t\n" + oper_list({IDENTITY}) + gen({{"1", "(1-1000000000)"}}), 100, 111,
         "The first assembly of the matrix file ops.file has more operators than -M leaves room for (97)\n"
         "Aborting!!!\nPlease use -M to increase the matrix_max!!!\nerror code 111\n"},
        {"a product of 3600", sixty + gen({{"1", "(1-60)(1-60)"}}), 100, 111, "more operators than -M leaves room for"},
        {"sixty with room for 59", sixty, 62, 111, "has more operators than -M leaves room for (59)"},
        {"a truncated gzip file", packed.substr(0, packed.size() / 2), 100, 118,
         "The matrix file ops.file is gzip-compressed but cannot be read: the compressed data end early"},
        {"gzip magic and garbage", std::string("\x1f\x8b garbage that is no deflate stream"), 100, 118,
         "The matrix file ops.file is gzip-compressed but cannot be read"},
    };
    for (const Case& c : cases) {
        const Outcome o = read_matrix_text(c.text, [&](RunOptions& p) { p.matrix_max = c.matrix_max; });
        EXPECT_EQ(o.code, c.code) << c.what << "\n" << o.out;
        EXPECT_NE(o.out.find(c.message), std::string::npos) << c.what << "\n" << o.out;
    }
    // Sixty fit in the room of -M 63, as sixty ncs.def operators do.
    const Outcome fits = read_matrix_text(sixty, [](RunOptions& p) { p.matrix_max = 63; });
    EXPECT_EQ(fits.code, 0) << fits.out;
    EXPECT_EQ(fits.m.ncs_n, 60);
}

TEST(AssemblyOperators, NcsDefThroughPipesAndGzip) {
    // An ncs.def is read by its own reader whatever brings it: the reader
    // goes back to the start of the text for the map matrices.
    const std::string text = read_file(DATA + "/3r0r_five_ops.def");
    const Outcome plain = read_matrix_text(text);
    ASSERT_EQ(plain.code, 0) << plain.out;
    const Outcome packed = read_matrix_text(gzip_text(text));
    ASSERT_EQ(packed.code, 0) << packed.out;
    expect_same_matrices(packed.m, plain.m, "gzip");
    // Two gzip members one after the other read as their texts joined.
    const size_t half = text.size() / 2;
    const Outcome members = read_matrix_text(gzip_text(text.substr(0, half)) + gzip_text(text.substr(half)));
    ASSERT_EQ(members.code, 0) << members.out;
    expect_same_matrices(members.m, plain.m, "two members");

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_LT(text.size(), 60000u);  // the pipe holds it all
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    std::FILE* in = fdopen(fds[0], "r");
    RunOptions options = run_options_template();
    Matrices piped;
    {
        ScopedVerbosity quiet(QUIET);
        piped = read_matrix_file(in, "pipe", options);
    }
    std::fclose(in);
    expect_same_matrices(piped, plain.m, "pipe");
}

TEST(AssemblyOperators, FuzzInputsReadOrRefused) {
    // Damaged PDB files found by fuzzing: a REMARK 350 line longer than the
    // format's 80 columns and one holding NUL bytes each made gemmi read the
    // rest of a line as a record of its own (the sanitizer build stops on
    // what it then did).
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TALVEX_TEST_DATA) / "fuzz" / "oper";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const Outcome o = read_matrix_text(read_file(entry.path().string()));
        EXPECT_TRUE(o.code == 0 || o.out.find("error code") != std::string::npos) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 2) << folder;
}

}  // namespace
