/*
 * Tests the colour-by-residue file reader and matcher, and the residue-type colour classes. Colour
 * lines are built as PDB ATOM records, with red, green and blue in the coordinate columns.
 * read_text feeds such text to read_color_resid through an in-memory stream at a chosen verbosity,
 * and keeps the count, any exit code and everything printed. The records it returns go to
 * match_color_resid together with made-up atoms. get_res_color is checked for each residue name
 * and for the notice it prints. Fuzz inputs from the test data folder are replayed to check that
 * each one is either read or refused with code 999.
 */
#include "atoms/color_residues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;

namespace {

// A colour line: the residue in the ATOM columns, red, green and blue in
// the coordinate columns.
std::string color_line(char chain, int res_no, double r, double g, double b, const char* name = " CA ",
                       const char* record = "ATOM  ") {
    char buf[128];
    // Column layout of the result: the record name takes columns 0-5, the residue number 22-25,
    // and the three %8.3f fields take 30-37, 38-45 and 46-53. The CountAndRefusedLines test cuts
    // and patches lines at these offsets.
    std::snprintf(buf, sizeof buf, "%-6s%5d %-4s ALA %c%4d    %8.3f%8.3f%8.3f  1.00  0.00\n", record, 1,
                  name, chain, res_no, r, g, b);
    return buf;
}

// Everything one read_text call gives. count stays -1 and code stays 0 unless the reader returns
// or exits, so a case that exits shows count -1.
struct Read {
    int count = -1;
    int code = 0;
    std::vector<PdbAtom> records;
    std::string out;
};

// max is the record limit passed to read_color_resid. verbosity applies only while the reader
// runs. An empty text opens /dev/null instead, so fmemopen is never handed a zero-length buffer.
Read read_text(const std::string& text, int max = 100, int verbosity = QUIET) {
    Read r;
    std::FILE* f = text.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    {
        ScopedVerbosity level(verbosity);
        r.out = capture_stdout([&] {
            try {
                // A ProcessExit thrown by the reader is caught inside the capture, so the message
                // it printed still lands in r.out.
                r.count = read_color_resid(f, r.records, max);
            } catch (const ProcessExit& e) {
                r.code = e.code;
            }
        });
    }
    std::fclose(f);
    return r;
}

// A bare atom holding only the chain, the atom name and the residue number, which are the fields
// the matcher compares. snprintf truncates and terminates inside the fixed arrays.
PdbAtom atom_of(const char* chain, int res_no, const char* name = " CB ") {
    PdbAtom a{};
    std::snprintf(a.chain, sizeof a.chain, "%s", chain);
    std::snprintf(a.atom_name, sizeof a.atom_name, "%s", name);
    a.res_no = res_no;
    return a;
}

struct Rgb {
    double r, g, b;
    // The comparison is exact. The expected values are either copied through untouched or are the
    // same literals that were printed with %8.3f, such as 0.2, which survives three decimals.
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

TEST(ColorFile, ResidueIsNamedByChainAndNumber) {
    // A sentinel that shows whether match_color_resid wrote the out-parameters at all. A miss must
    // leave all three values at -1.
    const Rgb untouched{-1, -1, -1};
    struct Case {
        const char* what;
        std::string file;
        PdbAtom atom;
        int found;
        Rgb rgb;
    } cases[] = {
        {"first line of a residue wins", color_line('A', 10, 1, 0, 0) + color_line('A', 10, 0, 0, 1),
         atom_of("A", 10), 1, {1, 0, 0}},
        {"other chain, same number", color_line('B', 10, 1, 0, 0), atom_of("A", 10), 0, untouched},
        {"same chain, other number", color_line('A', 11, 1, 0, 0), atom_of("A", 10), 0, untouched},
        {"blank chain matches a blank chain", color_line(' ', 10, 0.2, 0.4, 0.6), atom_of(" ", 10), 1,
         {0.2, 0.4, 0.6}},
        {"blank chain does not match chain A", color_line(' ', 10, 0.2, 0.4, 0.6), atom_of("A", 10), 0,
         untouched},
        {"chain A does not match a blank chain", color_line('A', 10, 1, 0, 0), atom_of(" ", 10), 0, untouched},
        {"atom N colours the whole residue", color_line('A', 10, 0, 1, 0, " N  "), atom_of("A", 10, " OG1"), 1,
         {0, 1, 0}},
        {"HETATM ignored", color_line('A', 10, 1, 0, 0, " CA ", "HETATM") + color_line('A', 10, 0, 0, 1),
         atom_of("A", 10), 1, {0, 0, 1}},
        {"numbers passed on unchanged", color_line('A', 10, 255, -3.5, 1e3), atom_of("A", 10), 1,
         {255, -3.5, 1000}},
        {"no records", "", atom_of("A", 10), 0, untouched},
    };
    for (const Case& c : cases) {
        const Read read = read_text(c.file);
        ASSERT_EQ(read.code, 0) << c.what;
        // A decoy at index 0 that never matches. Index 1 is passed, so the matcher has to look up
        // the atom at the id it is given rather than the first one.
        const std::vector<PdbAtom> atoms{atom_of("Z", 999), c.atom};
        Rgb rgb = untouched;
        // The returned count must agree with the records actually stored.
        ASSERT_EQ(read.records.size(), static_cast<size_t>(read.count)) << c.what;
        EXPECT_EQ(match_color_resid(atoms, 1, read.records, rgb.r, rgb.g, rgb.b), c.found) << c.what;
        EXPECT_TRUE(rgb == c.rgb) << c.what << ": " << rgb.r << " " << rgb.g << " " << rgb.b;
    }
}

TEST(ColorFile, EveryRecordGivenIsSearched) {
    const Read read = read_text(color_line('A', 1, 1, 0, 0) + color_line('A', 2, 0, 1, 0));
    ASSERT_EQ(read.count, 2);
    ASSERT_EQ(read.records.size(), 2u);
    const std::vector<PdbAtom> atoms{atom_of("A", 2)};
    // Only the first record, for residue A 1. The atom is A 2, so no match is possible and g keeps
    // its -1.
    const std::vector<PdbAtom> first_only(read.records.begin(), read.records.begin() + 1);
    double r = -1, g = -1, b = -1;
    EXPECT_EQ(match_color_resid(atoms, 0, first_only, r, g, b), 0);
    EXPECT_EQ(g, -1.0);
    EXPECT_EQ(match_color_resid(atoms, 0, read.records, r, g, b), 1);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(b, 0.0);

    std::string trace;
    {
        ScopedVerbosity trace_level(TRACE);
        trace = capture_stdout([&] { match_color_resid(atoms, 0, read.records, r, g, b); });
    }
    // At TRACE the matcher prints a header with the atom id and the number of records, then one
    // line per record compared. It stops after the record that matched, here the second of two.
    EXPECT_EQ(trace, "atom id 0 color_resid_n 2\nA A 2 1\nA A 2 2\n");
}

TEST(ColorFile, CountAndRefusedLines) {
    const std::string line = color_line('A', 1, 1, 0, 0);
    // Cut at column 50, inside the blue field at columns 46-53, so the line lacks a complete third
    // coordinate.
    const std::string short_line = line.substr(0, 50) + "\n";
    // Replaces the green field, columns 38-45, with "nan". The line keeps its full length but has
    // a value that is not finite.
    const std::string nan_line = line.substr(0, 38) + "     nan" + line.substr(46);
    struct Case {
        const char* what;
        std::string file;
        int max;
        int count;
        int code;
        std::string out;  // at verbose 1
    } cases[] = {
        {"at the maximum", line + line, 2, 2, 0, ""},
        {"HETATM and other records not counted",
         "HEADER\n" + line + color_line('A', 2, 0, 0, 1, " CA ", "HETATM") + line, 2, 2, 0, ""},
        {"one past the maximum", line + line + line, 2, -1, 999,
         "Exceed the maximum atom number of 2, Aborting!!!!\n"
         "You can use -a to increase the maximum atom number. \nerror code 999\n"},
        {"line without its colour columns", line + short_line, 1, 1, 0,
         "Warning! ATOM line 2 is too short for its coordinates, skipped\n"},
        {"colour that is no number", nan_line + line, 1, 1, 0,
         "Warning! ATOM line 1 has coordinates that are not finite numbers, skipped\n"},
        {"empty file", "", 2, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // REPORTS is the level at which the warnings and the abort message in the out column are
        // expected.
        const Read r = read_text(c.file, c.max, REPORTS);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_LE(r.records.size(), static_cast<size_t>(c.max)) << c.what;
        // Every case builds its kept lines with red 1, so each stored record has x of 1.0,
        // whichever lines were skipped.
        for (const PdbAtom& rec : r.records) EXPECT_EQ(rec.x, 1.0) << c.what;
    }
}

TEST(ColorFile, RecordReports) {
    const std::string line = color_line('A', 7, 1, 0.5, 0);
    const Read r3 = read_text(line, 100, RECORDS);
    // At RECORDS each record prints its running count followed by the line from column 6 on, then
    // the parsed fields. A trailing " 1" line is added at TRACE.
    EXPECT_EQ(r3.out, "1 " + line.substr(6) +
                          "ATOM #: 1\nATOM NAME:  CA \nRESIDUE #: 7\nRESIDUE NAME: ALA\n"
                          "X: 1.000000\nY: 0.500000\nZ: 0.000000\n");
    EXPECT_EQ(read_text(line, 100, TRACE).out, r3.out + " 1\n");
}

TEST(ResidueColors, ClassOfEachResidueType) {
    const std::pair<const char*, int> cases[] = {
        {"LYS", RES_BLUE},    {"ARG", RES_BLUE},    {"HIS", RES_BLUE},    {"HSD", RES_BLUE},
        {"SER", RES_YELLOW},  {"THR", RES_YELLOW},  {"ASN", RES_YELLOW},  {"GLN", RES_YELLOW},
        {"ALA", RES_GREEN},   {"VAL", RES_GREEN},   {"ILE", RES_GREEN},   {"LEU", RES_GREEN},
        {"MET", RES_GREEN},   {"PHE", RES_GREEN},   {"TYR", RES_GREEN},   {"TRP", RES_GREEN},
        {"GLY", RES_GREEN},   {"PRO", RES_GREEN},   {"CYS", RES_GREEN},   {"ASP", RES_RED},
        {"GLU", RES_RED},     {"GLUX", RES_RED},    {"CAL", RES_BLUE},    {"CA", RES_BLUE},
        {"CA2", RES_BLUE},    {"UNK", RES_WHITE},   {"HOH", RES_WHITE},   {"C", RES_WHITE},
        {"", RES_WHITE},      {"his", RES_WHITE},
    };
    // Matching is by exact name. "his" in lower case falls to white, and so does an empty name.
    for (const auto& [name, color] : cases) EXPECT_EQ(get_res_color(name), color) << name;
    // These tests pin the numeric values of the colour classes, so renumbering them breaks callers
    // that rely on these values.
    EXPECT_EQ(RES_BLUE, 0);
    EXPECT_EQ(RES_RED, 1);
    EXPECT_EQ(RES_YELLOW, 4);
    EXPECT_EQ(RES_GREEN, 7);
    EXPECT_EQ(RES_WHITE, 8);
}

TEST(ResidueColors, UnknownResidueNoticesOnlyFromVerbose2) {
    for (int level : {QUIET, REPORTS, TABLES, RECORDS}) {
        std::string out;
        {
            ScopedVerbosity scoped(level);
            out = capture_stdout([] {
                get_res_color("UNK");
                get_res_color("HIS");
            });
        }
        // Only UNK gives a notice, and only from level 2 up. HIS is known and prints nothing at
        // any level.
        EXPECT_EQ(out, level >= 2 ? "Unable to identify the amino acid UNK\nIt will be plot in white\n" : "")
            << level;
    }
}

// Inputs kept from fuzzing the colour file: read or refused with code 999,
// never a crash, and every colour a finite number. A name that starts with
// "read" gives records.
TEST(ColorFuzzInputs, ReadOrRefused) {
    namespace fs = std::filesystem;
    // Every file in this folder is replayed. The test fails if fewer than two are found.
    const fs::path folder = fs::path(TALVEX_TEST_DATA) / "fuzz" / "color";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A limit of 1000 and TRACE output run the reporting code as well. The output itself is
        // not checked.
        const Read r = read_text(text, 1000, TRACE);
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(r.code == 0 || r.code == 999) << name << " " << r.code;
        // rfind with position 0 checks for the prefix "read".
        if (name.rfind("read", 0) == 0) {
            EXPECT_GT(r.count, 0) << name;
        }
        EXPECT_LE(r.records.size(), 1000u) << name;
        for (const PdbAtom& rec : r.records)
            EXPECT_TRUE(std::isfinite(rec.x) && std::isfinite(rec.y) && std::isfinite(rec.z)) << name;
        ++files;
    }
    EXPECT_GE(files, 2) << folder;
}

}  // namespace
