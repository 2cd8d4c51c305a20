// Models as the archives publish them: mmCIF read into the records the PDB
// reader makes, gzip-compressed files, and what a file that gives no atom
// is said to hold.
#include "atoms/model_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "atoms/pdb.h"
#include "core/fatal.h"
#include "core/verbosity.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;
using talvex_test::gzip_text;
using talvex_test::part_of_3r0r;
using talvex_test::read_file;

namespace {

// The test data folder, fixed at build time through TALVEX_TEST_DATA.
const std::string DATA = TALVEX_TEST_DATA;

// Everything one read is left with. count stays -1 when the reader exits. found receives
// read_model's description of a file that gave no atoms.
struct Read {
    int count = -1;
    int code = 0;
    std::vector<PdbAtom> atoms;
    AtomRanges limits;
    std::string found;
    std::string out;
};

// The text read the way -p reads its file, from a stream that can go back
// to its start.
Read read_model_text(const std::string& text, const std::function<void(RunOptions&)>& setup = nullptr) {
    // setup, when given, changes the run options, for example the shell radius or the maximum atom
    // count, before the read.
    Read r;
    RunOptions options = run_options_template();
    if (setup) setup(options);
    // An empty text opens /dev/null instead, so fmemopen never gets a zero-length buffer. A memory
    // stream can be rewound, which the comment above relies on.
    std::FILE* f = text.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ScopedVerbosity quiet(QUIET);
    r.out = capture_stdout([&] {
        try {
            // A ProcessExit is caught inside the capture, so r.out holds the message printed
            // before the exit.
            r.count = read_model(f, "model.file", r.atoms, r.limits, options, r.found);
        } catch (const ProcessExit& e) {
            r.code = e.code;
        }
    });
    std::fclose(f);
    return r;
}

// The PDB reader on the same text.
Read read_pdb_text(const std::string& text) {
    Read r;
    RunOptions options = run_options_template();
    // No exit is caught here. This helper is used only on the 3r0r texts that the tests expect to
    // read cleanly.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ScopedVerbosity quiet(QUIET);
    r.count = read_pdb(f, r.atoms, r.limits, options);
    std::fclose(f);
    return r;
}

// The lines of 3r0r.pdb that 3r0r_part.cif was written from: residues
// 60-100 and the sulphate 300.
std::string pdb_part() {
    return part_of_3r0r(read_file(DATA + "/3r0r.pdb"));
}

// same_serials is false where the mmCIF file was renumbered. Atom names, residues, positions,
// occupancy, B and radius must still match one by one and in the same order. Only four of the
// range fields are compared.
void expect_same_atoms(const Read& a, const Read& b, const std::string& what, bool same_serials) {
    ASSERT_EQ(a.count, b.count) << what;
    ASSERT_EQ(a.atoms.size(), b.atoms.size()) << what;
    for (size_t i = 0; i < a.atoms.size(); ++i) {
        const PdbAtom& x = a.atoms[i];
        const PdbAtom& y = b.atoms[i];
        if (same_serials) {
            EXPECT_EQ(x.atom_no, y.atom_no) << what << " atom " << i;
        }
        EXPECT_STREQ(x.atom_name, y.atom_name) << what << " atom " << i;
        EXPECT_STREQ(x.res_name, y.res_name) << what << " atom " << i;
        EXPECT_STREQ(x.chain, y.chain) << what << " atom " << i;
        EXPECT_EQ(x.res_no, y.res_no) << what << " atom " << i;
        EXPECT_EQ(x.x, y.x) << what << " atom " << i;
        EXPECT_EQ(x.y, y.y) << what << " atom " << i;
        EXPECT_EQ(x.z, y.z) << what << " atom " << i;
        EXPECT_EQ(x.occupancy, y.occupancy) << what << " atom " << i;
        EXPECT_EQ(x.b_factor, y.b_factor) << what << " atom " << i;
        EXPECT_EQ(x.radius, y.radius) << what << " atom " << i;
    }
    EXPECT_EQ(a.limits.R_low, b.limits.R_low) << what;
    EXPECT_EQ(a.limits.R_high, b.limits.R_high) << what;
    EXPECT_EQ(a.limits.theta_low, b.limits.theta_low) << what;
    EXPECT_EQ(a.limits.phi_high, b.limits.phi_high) << what;
}

// A small _atom_site loop: group, id, type, atom, residue, chain, number, x, y, z.
std::string atom_site(const std::vector<std::string>& rows) {
    // Twelve columns in this order: group, id, type, atom, residue, chain, number, x, y, z,
    // occupancy, B. Each row string must give its values in that order.
    std::string text = "data_t\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                       "_atom_site.auth_atom_id\n_atom_site.auth_comp_id\n_atom_site.auth_asym_id\n"
                       "_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                       "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

TEST(ModelLayout, ToldFromTheFirstWord) {
    EXPECT_EQ(model_layout("data_3R0R\n"), ModelLayout::MMCIF);
    EXPECT_EQ(model_layout("# comment\n\n  data_x\n"), ModelLayout::MMCIF);
    EXPECT_EQ(model_layout("HEADER    VIRUS\nATOM      1\n"), ModelLayout::PDB);
    // Only the first word decides. A file that opens with ATOM is PDB even though data_ appears
    // later.
    EXPECT_EQ(model_layout("ATOM      1  N   HIS A  33\ndata_x\n"), ModelLayout::PDB);
    // Text that has no words at all falls back to PDB.
    EXPECT_EQ(model_layout(""), ModelLayout::PDB);
}

TEST(MmcifModel, SameRecordsAsThePdbFileItWasWrittenFrom) {
    // gemmi numbered the atoms afresh when it wrote the mmCIF file; every
    // other field, the radii and the ranges are those of the PDB reader.
    const Read pdb = read_pdb_text(pdb_part());
    // This count pins the PDB excerpt, so any change to part_of_3r0r shows up here first.
    ASSERT_EQ(pdb.count, 340);
    const std::string cif = read_file(DATA + "/3r0r_part.cif");
    // Serials are not compared, because the mmCIF atoms were renumbered.
    expect_same_atoms(read_model_text(cif), pdb, "mmCIF", false);
    expect_same_atoms(read_model_text(gzip_text(cif)), pdb, "gzip mmCIF", false);
    // A gzip-compressed PDB file goes to the same fixed-column reader.
    expect_same_atoms(read_model_text(gzip_text(pdb_part())), pdb, "gzip PDB", true);
    expect_same_atoms(read_model_text(pdb_part()), pdb, "PDB", true);
}

TEST(MmcifModel, WithoutGroupsThePolymerAsThePdbFileGivesIt) {
    // gemmi's writer leaves _atom_site.group_PDB out by default: the entity
    // types keep the 128 waters and 20 sulphate atoms out, as the PDB
    // reader keeps HETATM records out.
    const Read pdb = read_pdb_text(read_file(DATA + "/3r0r.pdb"));
    // The whole 3r0r.pdb counts 1594 ATOM records. The mmCIF without groups must give exactly
    // these, in the same order and with the same serials.
    ASSERT_EQ(pdb.count, 1594);
    const std::string packed = read_file(DATA + "/3r0r_no_group.cif.gz");
    // Guards the premise of the test, that the compressed file has no group column for the reader
    // to fall back on.
    ASSERT_EQ(packed.find("group_PDB"), std::string::npos);
    expect_same_atoms(read_model_text(packed), pdb, "mmCIF without groups", true);
}

// Rows with no group told by their entity: its type in _entity, the entity
// given by label_entity_id or through _struct_asym; a row of no typed entity
// by its residue's name.
TEST(MmcifModel, WithoutAGroupTheEntityTellsThePolymer) {
    // Entity 1 is the polymer, 2 is water and 3 is a ligand. _struct_asym links asym A to 1, B to
    // 3 and C to 2, so dropping label_entity_id still reaches each type.
    const std::string entities = "loop_\n_entity.id\n_entity.type\n1 polymer\n2 water\n3 non-polymer\n";
    const std::string asyms = "loop_\n_struct_asym.id\n_struct_asym.entity_id\nA 1\nB 3\nC 2\n";
    // Residue, label_asym_id, label_entity_id of each row; HEM in the
    // polymer and ALA in a ligand entity show that the entity decides.
    const std::string rows[][3] = {{"ALA", "A", "1"}, {"HEM", "A", "1"}, {"HOH", "C", "2"},
                                   {"SO4", "B", "3"}, {"ALA", "B", "3"}, {"ZZZ", "D", "9"},
                                   {"DA", "D", "9"},  {"HOH", "D", "9"}, {"GOL", "D", "9"}};
    // Builds an _atom_site table over the rows. group, when given, fills a group_PDB column with
    // that same word. Row n gets id n, type C, atom name C, residue number n and position (n, 0,
    // 0).
    auto cif = [&](const std::string& head, bool entity_column, const char* group) {
        std::string text = "data_t\n" + head + "loop_\n" + (group ? "_atom_site.group_PDB\n" : "") +
                           "_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
                           "_atom_site.label_comp_id\n_atom_site.label_asym_id\n" +
                           (entity_column ? "_atom_site.label_entity_id\n" : "") +
                           "_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
        int n = 0;
        for (const auto& r : rows) {
            ++n;
            text += std::string(group ? group : "") + (group ? " " : "") + std::to_string(n) + " C C " + r[0] + " " +
                    r[1] + " " + (entity_column ? r[2] + " " : "") + std::to_string(n) + " " + std::to_string(n) +
                    " 0 0\n";
        }
        return text;
    };
    const struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> kept;
    } cases[] = {
        {"label_entity_id", cif(entities, true, nullptr), {"ALA", "HEM", " DA", "ZZZ"}},
        {"group values left open", cif(entities, true, "?"), {"ALA", "HEM", " DA", "ZZZ"}},
        {"entity through _struct_asym", cif(entities + asyms, false, nullptr), {"ALA", "HEM", " DA", "ZZZ"}},
        {"no entity types", cif(asyms, true, nullptr), {"ALA", "ALA", " DA", "ZZZ"}},
        {"groups decide where given",
         cif(entities, true, "ATOM"),
         {"ALA", "HEM", "HOH", "SO4", "ALA", "ZZZ", " DA", "HOH", "GOL"}},
    };
    for (const Case& c : cases) {
        const Read r = read_model_text(c.text);
        ASSERT_EQ(r.code, 0) << c.what << r.out;
        std::vector<std::string> kept;
        for (const PdbAtom& a : r.atoms) kept.push_back(a.res_name);
        // Only the set of kept residues is checked, so both lists are sorted before comparing.
        std::sort(kept.begin(), kept.end());
        std::vector<std::string> want = c.kept;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(kept, want) << c.what;
    }
    // A file of waters and ligands alone says so.
    const Read none = read_model_text(
        "data_t\nloop_\n_atom_site.id\n_atom_site.label_comp_id\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n"
        "_atom_site.Cartn_y\n_atom_site.Cartn_z\n1 HOH O 1 2 3\n2 SO4 S 1 2 3\n");
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.found, "an mmCIF file whose _atom_site table has 2 rows, none of a polymer (waters and ligands are "
                          "not read)");
}

TEST(MmcifModel, FieldsAsThePdbColumnsHoldThem) {
    const Read r = read_model_text(atom_site({
        "ATOM 7 C CA ALA A 12 1.5 2.5 3.5 0.5 20.0",
        "ATOM 8 H HD21 ASN A 13 1 2 3 1 10",
        "ATOM 9 CL CL CLX B 14 1 2 3 1 10",
        "ATOM 10 C \"C5'\" A RNA 15 1 2 3 1 10",  // a quoted name, a one-letter nucleotide
        "ATOM 11 H HB2 ALA A 16 1 2 3 1 10",
        "HETATM 12 O O HOH W 900 1 2 3 1 10",  // not read, as HETATM records are not
        "ATOM 13 N N ALA A 17 ? 2 3 1 10",     // no position
        "ATOM 14 N N ALA A 18 1 2 3 ? ?",      // no occupancy, no B: none
    }));
    ASSERT_EQ(r.code, 0) << r.out;
    // Of the eight rows, the HETATM row and the row with "?" for x are dropped, which leaves six.
    ASSERT_EQ(r.count, 6) << r.out;
    const struct {
        int atom_no;
        const char* name;
        const char* res;
        const char* chain;
        int res_no;
    } expected[] = {{7, " CA ", "ALA", "A", 12}, {8, "HD21", "ASN", "A", 13}, {9, "CL  ", "CLX", "B", 14},
                    {10, " C5'", "  A", "R", 15}, {11, " HB2", "ALA", "A", 16}, {14, " N  ", "ALA", "A", 18}};
    for (int i = 0; i < 6; ++i) {
        const PdbAtom& a = r.atoms[static_cast<size_t>(i)];
        EXPECT_EQ(a.atom_no, expected[i].atom_no) << i;
        EXPECT_STREQ(a.atom_name, expected[i].name) << i;
        EXPECT_STREQ(a.res_name, expected[i].res) << i;
        EXPECT_STREQ(a.chain, expected[i].chain) << i;
        EXPECT_EQ(a.res_no, expected[i].res_no) << i;
    }
    EXPECT_EQ(r.atoms[0].x, 1.5);
    EXPECT_EQ(r.atoms[0].z, 3.5);
    EXPECT_EQ(r.atoms[0].occupancy, 0.5);
    EXPECT_EQ(r.atoms[0].b_factor, 20.0);
    // The last kept row has "?" for occupancy and B, and both read as 0.
    EXPECT_EQ(r.atoms[5].occupancy, 0.0);
    EXPECT_EQ(r.atoms[5].b_factor, 0.0);
}

TEST(MmcifModel, LabelColumnsWhereTheAuthorsAreMissing) {
    // Only label_* columns and no group nor entity: residues that are no
    // water and no tabulated ligand are atoms.
    const std::string text =
        "data_t\nloop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n"
        "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
        "_atom_site.Cartn_z\n1 CA GLY AA 5 10 0 0\n2 O GLYCOL BB 6 11 0 0\n";
    Read r;
    // The warnings go to standard error as well as standard output, so standard error is captured
    // around the read to check both.
    testing::internal::CaptureStderr();
    r = read_model_text(text);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.count, 2) << r.out;
    EXPECT_STREQ(r.atoms[0].atom_name, " CA ");
    // GLYCOL is cut to its first three characters, and BB to "B". The row is still kept, because
    // the name checked is the full one, which is no tabulated ligand.
    EXPECT_STREQ(r.atoms[1].res_name, "GLY");
    EXPECT_STREQ(r.atoms[1].chain, "B");
    EXPECT_EQ(r.atoms[1].res_no, 6);
    // The cut names are told, on standard output and standard error.
    for (const std::string& said : {r.out, err}) {
        EXPECT_NE(said.find("Warning! model.file: chain names longer than one character are cut"), std::string::npos)
            << said;
        EXPECT_NE(said.find("Warning! model.file: residue names longer than three characters are cut"),
                  std::string::npos)
            << said;
    }
}

TEST(MmcifModel, RunLimitsApplyAsToPdbRecords) {
    const std::string text = atom_site({"ATOM 1 C CA ALA A 1 10 0 0 1 0", "ATOM 2 C CA ALA A 2 20 0 0 1 0",
                                        "ATOM 3 C CA ALA A 3 30 0 0 1 0"});
    // x of 30 lies beyond radius 25, and x of 10 lies below 15, so each limit drops one of the
    // three atoms.
    EXPECT_EQ(read_model_text(text, [](RunOptions& p) { p.atom_r_max = 25; }).count, 2);
    EXPECT_EQ(read_model_text(text, [](RunOptions& p) { p.atom_x_min = 15; }).count, 2);
    // A third atom over a maximum of 2 exits with 999, the same code as the PDB reader uses for
    // too many atoms.
    const Read over = read_model_text(text, [](RunOptions& p) { p.atom_max = 2; });
    EXPECT_EQ(over.code, 999) << over.out;
    const Read element = read_model_text(atom_site({"ATOM 1 X XX ALA A 1 10 0 0 1 0"}));
    // An element symbol XX exits with code 15.
    EXPECT_EQ(element.code, 15) << element.out;
}

TEST(ModelFile, WhatAFileWithoutAtomsHolds) {
    // 1024 zero bytes with "MAP " at byte 208, the mark used to tell a density map from other
    // binary data.
    std::string map(1024, '\0');
    map.replace(208, 4, "MAP ");
    struct Case {
        const char* what;
        std::string text;
        std::function<void(RunOptions&)> setup;
        const char* found;
    } cases[] = {
        {"empty", "", nullptr, "an empty file"},
        {"a map", map, nullptr, "a binary file, an MRC/CCP4 density map: neither a PDB nor an mmCIF model"},
        {"a gzip-compressed map", gzip_text(map), nullptr,
         "a binary file, an MRC/CCP4 density map: neither a PDB nor an mmCIF model (once inflated from gzip)"},
        {"a TIFF image", std::string("II*\0\x08\0\0\0", 8) + std::string(100, '\x01'), nullptr,
         "a binary file, a TIFF image"},
        {"an ncs.def", "{===>} skew_use=false;\n", nullptr,
         "a text file with no ATOM record, neither a PDB nor an mmCIF model; its first line reads: {===>} "
         "skew_use=false;"},
        {"waters only", "HETATM    1  O   HOH A   1      10.000  10.000  10.000  1.00 20.00\n", nullptr,
         "a PDB file with 1 HETATM record and no ATOM record (only ATOM records are read)"},
        {"atoms outside the shell", "ATOM      1  CA  ALA A   1      10.000  10.000  10.000  1.00 20.00\n",
         [](RunOptions& p) { p.atom_r_max = 5; },
         "a PDB file with 1 ATOM record, none kept: outside the shell and box of the run"},
        {"an mmCIF file without atoms", "data_t\n_entry.id T\n", nullptr,
         "an mmCIF file without an _atom_site table of coordinates"},
        {"an mmCIF file of waters", atom_site({"HETATM 1 O O HOH A 1 1 2 3 1 0", "HETATM 2 O O HOH A 2 1 2 3 1 0"}),
         nullptr, "an mmCIF file whose _atom_site table has 2 rows, none of group ATOM"},
        {"an mmCIF file whose atoms lie outside", atom_site({"ATOM 1 C CA ALA A 1 10 0 0 1 0"}),
         [](RunOptions& p) { p.atom_r_max = 5; }, "an mmCIF file with 1 ATOM row, none kept"},
    };
    for (const Case& c : cases) {
        const Read r = read_model_text(c.text, c.setup);
        EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
        EXPECT_EQ(r.count, 0) << c.what;
        // Only the start of found is compared, so each expected text is a prefix of the full
        // message.
        EXPECT_EQ(r.found.compare(0, std::strlen(c.found), c.found), 0) << c.what << ": " << r.found;
    }
    // A file that gave atoms needs no words.
    EXPECT_TRUE(read_model_text(pdb_part()).found.empty());
}

TEST(ModelFile, UnreadableFilesNameTheFile) {
    const std::string cif = read_file(DATA + "/3r0r_part.cif");
    const std::string packed = gzip_text(cif);
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"an mmCIF file cut in a loop", cif.substr(0, cif.size() / 2),
         "The model file model.file is not a readable mmCIF file: model.file:"},
        {"an unterminated text field", "data_t\n_entry.id\n;text\n", "The model file model.file is not a readable mmCIF file"},
        {"a truncated gzip file", packed.substr(0, packed.size() - 20),
         "The model file model.file is gzip-compressed but cannot be read: the compressed data end early"},
        {"a damaged gzip file", packed.substr(0, 30) + std::string(200, 'x'),
         "The model file model.file is gzip-compressed but cannot be read"},
    };
    for (const Case& c : cases) {
        const Read r = read_model_text(c.text);
        // Each of these failures exits with code 18, and the printed message names the file.
        EXPECT_EQ(r.code, 18) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << "\n" << r.out;
    }
}

TEST(ModelFile, FromAPipe) {
    // A stream that cannot go back is read whole first.
    const std::string text = read_file(DATA + "/3r0r_part.cif");
    const std::string pdb = pdb_part();
    // The PDB text from its first ATOM line on, so the header lines are not part of what arrives
    // through the pipe.
    const std::string atoms_only = pdb.substr(pdb.find("\nATOM") + 1);
    for (const std::string& content : {text, atoms_only}) {
        // One write fills the pipe with no reader yet. A text that is small enough fits the pipe
        // buffer, so the write does not block.
        ASSERT_LT(content.size(), 60000u);  // the pipe holds it all
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
        // Closing the write end gives the reader an end of file after the content.
        close(fds[1]);
        std::FILE* in = fdopen(fds[0], "r");
        RunOptions options = run_options_template();
        AtomRanges limits;
        std::vector<PdbAtom> atoms;
        std::string found;
        ScopedVerbosity quiet(QUIET);
        const int n = read_model(in, "pipe", atoms, limits, options, found);
        std::fclose(in);
        // Both the mmCIF excerpt and the bare ATOM lines must give their atoms from a stream that
        // cannot be rewound, and the returned count must equal the atoms stored.
        EXPECT_GT(n, 100) << content.substr(0, 100) << "\n" << found;
        EXPECT_EQ(static_cast<size_t>(n), atoms.size());
    }
}

}  // namespace
