/*
 * Tests read_pdb, which reads the ATOM records of a PDB text from a C stream into PdbAtom entries,
 * widens an AtomRanges with each kept atom and can stop the run by throwing ProcessExit with a
 * code. Each test builds record text with atom_line, put and cut and hands it to read_text.
 * read_text opens the text as a memory stream and runs the reader at a chosen verbosity while
 * capturing stdout. It gathers the count, exit code, atoms, capacity, limits and printed text into
 * a Read. The groups cover element radii, fixed-column fields, selection bounds, range
 * bookkeeping, verbose reports, a real capsid file and kept fuzz inputs.
 */
#include "atoms/pdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/ranges.h"
#include "core/run_options.h"
#include "core/verbosity.h"
#include "geometry/polar.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;

namespace {

// 8π² is about 78.957, so the tests expect a radius to grow by sqrt(B / B_ONE_ANGSTROM). A B of
// 78.957 adds exactly 1.0 and a B of 20 adds about 0.503.
const double B_ONE_ANGSTROM = 8 * PI * PI;  // B of an r.m.s. displacement of 1 A

// An ATOM record in the fixed columns of the format; name is columns 13-16
// as they stand.
std::string atom_line(const char* name, double x, double y, double z, double b = 0.0, int serial = 1,
                      const char* res = "GLY", char chain = 'A', int res_no = 1, double occupancy = 1.0,
                      const char* record = "ATOM  ") {
    // The format puts the record name in columns 1-6, the serial in 7-11 and the name in 13-16,
    // truncated or padded to four characters. The residue goes in 18-20, the chain in 22 and the
    // residue number in 23-26. x, y and z take 31-38, 39-46 and 47-54, occupancy 55-60 and B
    // 61-66. The line is 80 characters plus its newline, and wider values push later fields to the
    // right.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-6s%5d %-4.4s %3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f           C  \n",
                  record, serial, name, res, chain, res_no, x, y, z, occupancy, b);
    return buf;
}

// The line with columns first.. (counted from 1) overwritten by text.
std::string put(std::string line, size_t first, const std::string& text) {
    // The column is counted from 1, so column 61 is index 60. Only text.size() characters are
    // replaced, so the line keeps its length when the text fits inside it.
    line.replace(first - 1, text.size(), text);
    return line;
}

// The line cut after its first n characters, with its end of line.
std::string cut(const std::string& line, size_t n) { return line.substr(0, n) + "\n"; }

// One call's outcome. count stays -1 when read_pdb never returns because ProcessExit was thrown,
// and code stays 0 unless that happens.
struct Read {
    int count = -1;
    int code = 0;
    std::vector<PdbAtom> atoms;
    size_t capacity = 0;  // room the reader took
    AtomRanges limits;
    std::string out;
};

// setup edits a copy of the option template for one case. start seeds the limits so a test can
// check that a second read only widens them. verbosity holds only while the reader runs.
Read read_text(const std::string& text, const std::function<void(RunOptions&)>& setup = nullptr,
               int verbosity = QUIET, const AtomRanges* start = nullptr) {
    Read r;
    RunOptions options = run_options_template();
    if (setup) setup(options);
    if (start != nullptr) {
        r.limits = *start;
    } else {
        r.limits = AtomRanges{};
    }
    // fmemopen takes a non-const buffer. The stream is opened read-only, so the text is not
    // written.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (text.empty()) f = std::fopen("/dev/null", "r");  // fmemopen refuses size 0
    {
        ScopedVerbosity level(verbosity);
        // Everything the reader prints is collected, so the tests compare its warnings and errors
        // character for character.
        r.out = capture_stdout([&] {
            try {
                // On ProcessExit the count keeps -1 and the atoms hold whatever was stored before
                // the stop.
                r.count = read_pdb(f, r.atoms, r.limits, options);
            } catch (const ProcessExit& e) {
                r.code = e.code;
            }
        });
    }
    // The capacity is taken after the read so the capsid test can check how much room the reader
    // reserved.
    r.capacity = r.atoms.capacity();
    std::fclose(f);
    return r;
}

// ---------------------------------------------------------------------------
// Element letter and radius

TEST(PdbRadius, ElementLetterOfTheAtomName) {
    // The bare radii are C 1.7, N 1.55, O 1.4, S 1.85, P 1.9 and H 1.2. The element letter is read
    // from column 14 when column 13 is white space and from column 13 otherwise, and only
    // upper-case letters of this set are known.
    struct Case {
        const char* name;  // columns 13-16
        double r0;         // 0: unknown, the reading stops
    } cases[] = {
        {" CA ", 1.7},  // alpha carbon: column 13 blank, letter in 14
        {"CA  ", 1.7},  // calcium written from column 13 is taken as carbon
        {" N  ", 1.55}, {" O  ", 1.4}, {" OXT", 1.4}, {" SG ", 1.85}, {" P  ", 1.9}, {" H  ", 1.2},
        {"HG21", 1.2},  // four-letter hydrogen name from column 13
        {"\tC  ", 1.7}, // any white space in column 13
        {"1HB ", 0},    // numbered hydrogen: a digit is neither blank nor an element
        {" ca ", 0},    // lower case is no element letter
        {"FE  ", 0},    {" FE ", 0}, {"    ", 0},
    };
    // Every case has B 0, so a known element gives its bare radius exactly and equality is tested,
    // not nearness.
    for (const Case& c : cases) {
        const Read r = read_text(atom_line(c.name, 10, 0, 0));
        if (c.r0 == 0) {
            // An unknown element stops the run with code 15. The message numbers the atom by how
            // many atoms were stored before it, so the first record is the "0th".
            EXPECT_EQ(r.code, 15) << c.name;
            EXPECT_EQ(r.out, "Could not understand the 0th's atom name " + std::string(c.name) +
                                 "\nAborting!!!\nerror code 15\n");
            EXPECT_TRUE(r.atoms.empty());
        } else {
            ASSERT_EQ(r.count, 1) << c.name << r.out;
            EXPECT_EQ(r.atoms[0].radius, c.r0) << c.name;  // B 0: exactly the bare radius
            EXPECT_STREQ(r.atoms[0].atom_name, c.name);
        }
    }
}

TEST(PdbRadius, ThermalMotionAndExtraMovement) {
    const double C = 1.7;
    // sqrt(20 / 78.957) is about 0.503, so the B-20 case expects about 2.203.
    const double rms20 = std::sqrt(20.0 / B_ONE_ANGSTROM);
    struct Case {
        const char* what;
        const char* b_field;  // columns 61-66
        double move;
        double radius;
    } cases[] = {
        {"B 0", "  0.00", 0.0, C},
        {"B of 1 A r.m.s.", "78.957", 0.0, C + 1.0},
        {"B 20", " 20.00", 0.0, C + rms20},
        {"extra 0.5", "  0.00", 0.5, C + 0.5},
        {"extra -0.2", " 20.00", -0.2, C + rms20 - 0.2},
        {"extra -5 falls back to the bare radius", "113.72", -5.0, C},
        {"negative B adds nothing", "-30.00", 0.0, C},
        {"negative B with extra", "-30.00", 0.3, C + 0.3},
        {"no number", "   abc", 0.0, C},
        {"nan", "   nan", 0.0, C},
        {"inf", "   inf", 0.0, C},
    };
    for (const Case& c : cases) {
        const Read r = read_text(put(atom_line(" CA ", 10, 0, 0), 61, c.b_field),
                                 [&](RunOptions& p) { p.add_atom_move = c.move; });
        ASSERT_EQ(r.count, 1) << c.what;
        EXPECT_NEAR(r.atoms[0].radius, c.radius, 1e-5) << c.what;
        // With a single atom kept, the lowest radius of the ranges is that atom's radius.
        EXPECT_EQ(r.limits.radius_low, r.atoms[0].radius) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Fields

TEST(PdbFields, FixedColumnsOfAnAtomRecord) {
    // This is a record in the form the capsid file uses, with occupancy 0.50 and B 107.76 written
    // edge to edge in columns 55-66.
    const Read r = read_text(
        "ATOM    797  CA  HIS A  33       7.637  -8.727  61.506  0.50107.76           C  \n");
    ASSERT_EQ(r.count, 1);
    const PdbAtom& a = r.atoms[0];
    EXPECT_EQ(a.atom_no, 797);
    EXPECT_STREQ(a.atom_name, " CA ");
    EXPECT_STREQ(a.res_name, "HIS");
    EXPECT_STREQ(a.chain, "A");
    EXPECT_EQ(a.res_no, 33);
    EXPECT_EQ(a.x, 7.637);
    EXPECT_EQ(a.y, -8.727);
    EXPECT_EQ(a.z, 61.506);
    EXPECT_EQ(a.occupancy, 0.5);
    EXPECT_EQ(a.b_factor, 107.76);
}

// In this line the coordinates fill columns 31-38, 39-46 and 47-54 with no space between them.
// Occupancy " 1.00 " fills columns 55-60. The line ends at column 64, so B is read from only
// "-5.5".
TEST(PdbFields, EachNumberIsReadFromItsOwnColumns) {
    // Coordinates that fill their columns touch each other; each is read alone.
    const std::string full = "ATOM  99999 CA   ALA B9999    -999.999-100.12312345678 1.00 -5.5";
    const Read r = read_text(full + "\n");
    ASSERT_EQ(r.count, 1) << r.out;
    const PdbAtom& a = r.atoms[0];
    EXPECT_EQ(a.atom_no, 99999);
    EXPECT_STREQ(a.chain, "B");
    EXPECT_EQ(a.res_no, 9999);
    EXPECT_EQ(a.x, -999.999);
    EXPECT_EQ(a.y, -100.123);
    EXPECT_EQ(a.z, 12345678.0);
    EXPECT_EQ(a.occupancy, 1.0);
    EXPECT_EQ(a.b_factor, -5.5);

    struct Case {
        const char* what;
        size_t column;
        const char* text;
        double x;
    } cases[] = {
        {"trailing text ignored", 31, "  1.5abc", 1.5},
        {"leading plus", 31, "    +2.5", 2.5},
        {"exponent", 31, "   1.5e2", 150.0},
        {"no number gives 0", 31, "   -    ", 0.0},
        {"blank gives 0", 31, "        ", 0.0},
        {"hex prefix alone gives 0", 31, "      0x", 0.0},
    };
    for (const Case& c : cases) {
        const Read rc = read_text(put(atom_line(" CA ", 7, 8, 9), c.column, c.text));
        ASSERT_EQ(rc.count, 1) << c.what;
        EXPECT_EQ(rc.atoms[0].x, c.x) << c.what;
        EXPECT_EQ(rc.atoms[0].y, 8.0) << c.what;
    }

    // Integer fields: a serial number written with letters is no number.
    const Read letters = read_text(put(put(atom_line(" CA ", 7, 8, 9), 7, "A0001"), 23, "  7A"));
    ASSERT_EQ(letters.count, 1);
    EXPECT_EQ(letters.atoms[0].atom_no, 0);
    EXPECT_EQ(letters.atoms[0].res_no, 7);
}

// Whatever a coordinate column holds, its value is the one the C library's
// own conversion gives for those eight characters alone, to the last bit.
TEST(PdbFields, RealsAreReadAsTheCLibraryReadsThem) {
    // The fixed seed makes the 20000 fields the same on every run.
    std::mt19937 rng(20240601);
    const std::string alphabet = "0123456789.-+ eExa";
    const std::string good = atom_line(" CA ", 0, 1, 2);
    std::vector<std::string> fields;
    std::string text;
    while (fields.size() < 20000) {
        std::string f(8, ' ');
        const int kind = static_cast<int>(rng() % 4);
        if (kind == 0) {  // as written by the format, any width and precision
            char buf[32];
            const int decimals = static_cast<int>(rng() % 6);
            // The value lies in [-0.5, 0.5) times a power of ten from 1 to 100000 and is printed
            // with 0 to 5 decimals.
            const double v = (static_cast<double>(rng()) / 4294967296.0 - 0.5) * std::pow(10.0, rng() % 6);
            std::snprintf(buf, sizeof buf, "%8.*f", decimals, v);
            // Only fields of exactly eight characters are kept. A wider print would spill into the
            // y columns.
            if (std::string(buf).size() != 8) continue;
            f = buf;
        } else {  // any mix of number characters and a few letters
            for (char& ch : f) ch = alphabet[rng() % alphabet.size()];
        }
        const double expected = std::strtod(f.c_str(), nullptr);
        // Only finite values up to 1e30 are kept, so every line gives an atom and atom i matches
        // field i.
        if (!std::isfinite(expected) || std::fabs(expected) > 1e30) continue;
        fields.push_back(f);
        text += put(good, 31, f);
    }
    const Read r = read_text(text);
    ASSERT_EQ(r.count, static_cast<int>(fields.size())) << r.out;
    for (size_t i = 0; i < fields.size(); ++i) {
        const double expected = std::strtod(fields[i].c_str(), nullptr);
        // Bits are compared, not values, so a field such as "  -0.000" must also keep its negative
        // zero.
        ASSERT_EQ(std::memcmp(&r.atoms[i].x, &expected, sizeof expected), 0)
            << "'" << fields[i] << "' gives " << r.atoms[i].x << ", the C library " << expected;
    }
}

TEST(PdbFields, ShortLinesNeverCarryValuesOfTheLineBefore) {
    // The first line fills every field, so a value left over from it would show in the cut second
    // line.
    const std::string full = atom_line(" CA ", 3, 4, 0, 45.0, 17, "LYS", 'A', 12, 0.75);
    const std::string second = atom_line(" N  ", 6, 8, 0, 33.0, 18, "ARG", 'C', 13, 0.5);
    struct Case {
        size_t length;  // characters of the second line
        bool kept;
        double occupancy, b_factor;
    } cases[] = {
        {80, true, 0.5, 33.0}, {66, true, 0.5, 33.0},
        {63, true, 0.5, 33.0},  // " 33" of " 33.00": what the columns hold
        {61, true, 0.5, 0.0},  {60, true, 0.5, 0.0},  {56, true, 0.0, 0.0}, {54, true, 0.0, 0.0},
        {53, false, 0, 0},     {40, false, 0, 0},     {20, false, 0, 0},
        {4, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string text = full + cut(second, c.length);
        const Read quiet = read_text(text);
        // At the QUIET level the skip warning is not printed. It is printed from verbosity 1 on.
        EXPECT_EQ(quiet.out, "") << c.length;
        const Read r = read_text(text, nullptr, 1);
        ASSERT_EQ(r.count, c.kept ? 2 : 1) << c.length;
        if (!c.kept) {
            EXPECT_EQ(r.out, "Warning! ATOM line 2 is too short for its coordinates, skipped\n") << c.length;
            continue;
        }
        const PdbAtom& a = r.atoms[1];
        EXPECT_EQ(a.x, 6.0);
        EXPECT_EQ(a.y, 8.0);
        EXPECT_EQ(a.occupancy, c.occupancy) << c.length;
        EXPECT_EQ(a.b_factor, c.b_factor) << c.length;
        // The radius is built from the B that was actually read, so a line cut before B gets the
        // bare nitrogen radius.
        EXPECT_NEAR(a.radius, 1.55 + std::sqrt(c.b_factor / B_ONE_ANGSTROM), 1e-12) << c.length;
        EXPECT_EQ(a.atom_no, 18);
        EXPECT_STREQ(a.res_name, "ARG");
    }
}

TEST(PdbFields, CoordinatesThatAreNoFiniteNumberSkipTheAtom) {
    // "1e999" overflows to infinity, and "infinity" exactly fills the eight columns. Each is tried
    // in the x, y and z columns.
    const char* bad[] = {"     nan", "     NaN", "     inf", "    -inf", "   1e999", "infinity"};
    const std::string good = atom_line(" CA ", 3, 4, 0);
    for (const char* field : bad) {
        for (size_t column : {31, 39, 47}) {
            const std::string text = good + put(good, column, field) + good;
            EXPECT_EQ(read_text(text).out, "") << field;
            const Read r = read_text(text, nullptr, 1);
            EXPECT_EQ(r.count, 2) << field << " at " << column;
            EXPECT_EQ(r.out,
                      "Warning! ATOM line 2 has coordinates that are not finite numbers, skipped\n");
            // A skipped atom never reaches the ranges, so no infinity leaks into R or the angles.
            EXPECT_TRUE(std::isfinite(r.limits.R_high) && std::isfinite(r.limits.theta_low));
        }
    }
}

TEST(PdbFields, LineEndsAndOddBytes) {
    const std::string good = atom_line(" CA ", 3, 4, 0, 20.0);
    std::string crlf = good;
    crlf.insert(crlf.size() - 1, "\r");
    std::string no_end = good.substr(0, good.size() - 1);

    // A line longer than any buffer: the next record starts only after its
    // end of line, however far away, so the embedded text is no atom.
    std::string long_line = good.substr(0, good.size() - 1) + std::string(300, ' ');
    long_line += good.substr(0, good.size() - 1) + std::string(100000, 'x') + "\n";

    std::string nul_in_coordinates = good;
    // Index 40 is column 41, inside y. The line ends there and is too short, so only the following
    // atom is kept.
    nul_in_coordinates[40] = '\0';
    std::string nul_after_coordinates = good;
    // Index 60 is column 61, the first column of B. The line keeps its coordinates and occupancy
    // but has no B.
    nul_after_coordinates[60] = '\0';
    std::string binary;
    // 131 is odd, so the 256 steps of i*131+7 give every byte value once and the 4096 bytes repeat
    // that cycle 16 times.
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131 + 7) & 0xff));

    struct Case {
        const char* what;
        std::string text;
        int count;  // -1: the reading stops
        int code = 0;
    } cases[] = {
        {"CR LF", crlf + crlf, 2},
        {"CR LF is no column: 53 columns stay too short", good.substr(0, 53) + "\r\n" + good, 1},
        {"last line without an end", good + no_end, 2},
        {"long line", long_line + good, 2},
        {"NUL inside the coordinates ends the line", nul_in_coordinates + good, 1},
        {"NUL after the coordinates", nul_after_coordinates, 1},
        {"binary", binary + "\n" + good + binary, 1},
        // Garbage after ATOM names no element: the reading stops there.
        {"ATOM of a binary line", "ATOM" + binary + "\n", -1, 15},
        {"only other records", "HEADER    VIRUS\nREMARK 350\nEND\n", 0},
        {"empty", "", 0},
        {"record name only", "ATOM\n", 0},
    };
    for (const Case& c : cases) {
        const Read r = read_text(c.text);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
        // When the reading stops, count is -1 and no atom may be left behind.
        EXPECT_EQ(r.atoms.size(), static_cast<size_t>(std::max(r.count, 0))) << c.what;
        for (const PdbAtom& a : r.atoms) {
            EXPECT_EQ(a.x, 3.0) << c.what;
            EXPECT_EQ(a.y, 4.0) << c.what;
            EXPECT_STREQ(a.atom_name, " CA ") << c.what;
        }
        // The NUL-after case has no B, so it is checked on its own below.
        if (c.text != nul_after_coordinates && r.count > 0) {
            EXPECT_EQ(r.atoms.back().b_factor, 20.0) << c.what;
        }
    }
    // A NUL in column 61 ends the line there: no B-factor.
    const Read r = read_text(nul_after_coordinates);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.atoms[0].b_factor, 0.0);
    EXPECT_EQ(r.atoms[0].occupancy, 1.0);
}

// ---------------------------------------------------------------------------
// Which atoms are kept

TEST(PdbSelection, BoxAndShellBoundsAreInclusive) {
    struct Case {
        const char* what;
        std::function<void(RunOptions&)> setup;
        bool kept;
    } cases[] = {
        {"R at r_max", [](RunOptions& p) { p.atom_r_max = 5.0; }, true},
        {"R past r_max", [](RunOptions& p) { p.atom_r_max = 4.999; }, false},
        {"R at r_min", [](RunOptions& p) { p.atom_r_min = 5.0; }, true},
        {"R below r_min", [](RunOptions& p) { p.atom_r_min = 5.001; }, false},
        {"x at x_min", [](RunOptions& p) { p.atom_x_min = 3.0; }, true},
        {"x at x_max", [](RunOptions& p) { p.atom_x_max = 3.0; }, true},
        {"x below x_min", [](RunOptions& p) { p.atom_x_min = 3.001; }, false},
        {"x past x_max", [](RunOptions& p) { p.atom_x_max = 2.999; }, false},
        {"y at both bounds", [](RunOptions& p) { p.atom_y_min = p.atom_y_max = -4.0; }, true},
        {"y past y_max", [](RunOptions& p) { p.atom_y_max = -4.001; }, false},
        {"y below y_min", [](RunOptions& p) { p.atom_y_min = -3.999; }, false},
        {"z at both bounds", [](RunOptions& p) { p.atom_z_min = p.atom_z_max = 0.0; }, true},
        {"z past z_max", [](RunOptions& p) { p.atom_z_max = -0.001; }, false},
        {"z below z_min", [](RunOptions& p) { p.atom_z_min = 0.001; }, false},
    };
    for (const Case& c : cases) {
        // (3, -4, 0) lies at R = 5 exactly.
        const Read r = read_text(atom_line(" CA ", 3, -4, 0), c.setup);
        EXPECT_EQ(r.count, c.kept ? 1 : 0) << c.what;
        // With no atom kept, x_low keeps its start value UNSET and R_high keeps 0.
        EXPECT_EQ(r.limits.x_low, c.kept ? 3.0 : UNSET) << c.what;
        EXPECT_EQ(r.limits.R_high, c.kept ? 5.0 : 0.0) << c.what;
    }
}

TEST(PdbSelection, RejectedAndNonAtomRecordsLeaveNoTrace) {
    // FE lies at R 50, past the shell of 30. It is rejected before its element is looked at, so
    // the unknown element does not stop the run. The HETATM and ANISOU records are not kept
    // either.
    const std::string text =
        atom_line("FE  ", 50, 0, 0, 0, 1) +                        // outside the shell: element not looked at
        atom_line(" O  ", 20, 0, 0, 0, 2, "HOH", 'W', 301, 1.0, "HETATM") +  // water
        atom_line("1HB ", 20, 0, 0, 0, 3, "ALA", 'A', 5, 1.0, "HETATM") +    // unlisted, but HETATM
        "ANISOU    4  N   HIS A  33     5102   4890   6321   -410   -523    281       N\n" +
        atom_line(" N  ", 20, 0, 0, 0, 5);
    const Read r = read_text(text, [](RunOptions& p) { p.atom_r_max = 30.0; });
    EXPECT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.atoms[0].atom_no, 5);
    EXPECT_EQ(r.limits.x_high, 20.0);
    // Only the nitrogen is kept, with B 0, so the highest radius is the bare 1.55.
    EXPECT_EQ(r.limits.radius_high, 1.55);
}

TEST(PdbSelection, AtomMaxCountsKeptAtomsOnly) {
    const std::string kept = atom_line(" CA ", 10, 1, 1);
    const std::string rejected = atom_line(" CA ", 90, 1, 1);
    const std::string odd = atom_line("1HB ", 10, 1, 1);
    struct Case {
        const char* what;
        std::string text;
        int count;
        int code;
    } cases[] = {
        {"three kept", kept + kept + kept, 3, 0},
        {"three kept among rejected", rejected + kept + rejected + kept + rejected + kept + rejected, 3, 0},
        {"four kept", kept + kept + kept + rejected + kept, -1, 999},
        // The element is looked at before the atom is counted.
        {"fourth kept with an unknown element", kept + kept + kept + odd, -1, 15},
    };
    for (const Case& c : cases) {
        const Read r = read_text(c.text, [](RunOptions& p) {
            p.atom_max = 3;
            p.atom_x_max = 50.0;
        });
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
        EXPECT_LE(r.atoms.size(), 3u) << c.what;
        if (c.code == 999) {
            EXPECT_EQ(r.out,
                      "Exceed the maximum atom number of 3, Aborting!!!!\n"
                      "You can use -a to increase the maximum atom number. \n"
                      "error code 999\n");
        }
        if (c.code == 15) {
            // "3th" is the count of atoms already stored when the unknown element is met.
            EXPECT_EQ(r.out, "Could not understand the 3th's atom name 1HB \nAborting!!!\nerror code 15\n");
        }
    }
}

// ---------------------------------------------------------------------------
// Atom ranges

TEST(PdbLimits, RangesOfTheKeptAtoms) {
    // Directions under the default convention: theta from +X, phi from +Y
    // toward +Z.
    const std::string text = atom_line(" CA ", 3, 4, 0) +             // theta 53.13, phi 0
                             atom_line(" N  ", -2, 0, 0) +            // theta 180
                             atom_line(" O  ", 0, -5, -0.001) +       // phi just above 180
                             atom_line(" SG ", 1, 0, 2, 78.957) +     // phi 90
                             atom_line(" H  ", 0, 5, -0.001);         // phi just below 360
    const Read r = read_text(text);
    ASSERT_EQ(r.count, 5);
    const AtomRanges& l = r.limits;
    // R_low is 2 from (-2, 0, 0), since (1, 0, 2) lies at sqrt 5. radius_high is 1.85 + 1.0 from
    // the sulphur with B 78.957, and radius_low is the bare hydrogen 1.2.
    EXPECT_EQ(l.x_low, -2.0);
    EXPECT_EQ(l.x_high, 3.0);
    EXPECT_EQ(l.y_low, -5.0);
    EXPECT_EQ(l.y_high, 5.0);
    EXPECT_EQ(l.z_low, -0.001);
    EXPECT_EQ(l.z_high, 2.0);
    EXPECT_EQ(l.radius_low, 1.2);
    EXPECT_NEAR(l.radius_high, 2.85, 1e-4);
    EXPECT_EQ(l.R_low, 2.0);
    EXPECT_NEAR(l.R_high, 5.0, 1e-6);
    EXPECT_NEAR(l.theta_low, std::acos(0.6) * 180 / PI, 1e-12);
    EXPECT_EQ(l.theta_high, 180.0);
    // (3, 4, 0) and (-2, 0, 0) both have y and z of 0, and their phi is 0.
    EXPECT_EQ(l.phi_low, 0.0);
    EXPECT_LT(l.phi_high, 360.0);
    EXPECT_NEAR(l.phi_high, 360.0 - std::atan2(0.001, 5.0) * 180 / PI, 1e-9);

    // The limits are widened, never reset: a second file adds its range.
    const Read more = read_text(atom_line(" CA ", 30, 0, 0), nullptr, 0, &l);
    EXPECT_EQ(more.limits.x_low, -2.0);
    EXPECT_EQ(more.limits.x_high, 30.0);
    EXPECT_EQ(more.limits.R_high, 30.0);

    // Under the second polar convention theta is measured from +Y.
    const Read polar2 =
        read_text(atom_line(" CA ", 0, 7, 0), [](RunOptions& p) { p.polar = PolarConvention::FROM_Y; });
    EXPECT_EQ(polar2.limits.theta_low, 0.0);
}

// ---------------------------------------------------------------------------
// Reports

TEST(PdbReports, RecordDumpsAndRadiusTrace) {
    const std::string line = atom_line(" CA ", 3, 4, 0, 0.0, 7, "HIS", 'A', 33);
    // Verbosity 3 echoes the running count and the line from column 7 on, then dumps the fields.
    // 99 adds the radius trace, and 2 prints nothing.
    const Read r3 = read_text(line, nullptr, 3);
    EXPECT_EQ(r3.out, "1 " + line.substr(6) +
                          "ATOM #: 7\nATOM NAME:  CA \nRESIDUE #: 33\nRESIDUE NAME: HIS\n"
                          "X: 3.000000\nY: 4.000000\nZ: 0.000000\n");
    const Read r99 = read_text(line, nullptr, 99);
    EXPECT_EQ(r99.out, r3.out + "Atom name:  CA  B_factor 0.000000 Radius 1.700000\n");
    // The echo counts stored atoms, so a rejected atom and the next share a number.
    const Read two = read_text(atom_line(" CA ", 90, 0, 0) + line, [](RunOptions& p) { p.atom_x_max = 50; }, 3);
    // The rejected atom at x 90 and the kept one are both echoed as "1 ": one at the start of the
    // output and one after a newline.
    EXPECT_EQ(talvex_test::count_of(two.out, "\n1 "), 1);
    EXPECT_EQ(two.out.rfind("1 ", 0), 0u);
    EXPECT_EQ(read_text(line, nullptr, 2).out, "");
}

// ---------------------------------------------------------------------------
// A real capsid: PDB entry 3R0R, one subunit in the particle frame

struct Expected {
    // The ranges start at UNSET or -UNSET so the first atom sets both ends, except R_high, which
    // starts at 0 like the reader's.
    int atoms = 0;
    double radius_low = UNSET, radius_high = -UNSET;
    double R_low = UNSET, R_high = 0;
    double x_low = UNSET, x_high = -UNSET;
};

// The ranges worked out from the columns of the file, with the standard
// library's own number conversions.
Expected expected_ranges(const std::string& path, double move) {
    Expected e;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "ATOM  ") != 0) continue;
        ++e.atoms;
        // The offsets count from 0, so substr(30, 8) is columns 31-38 and substr(60, 6) is B in
        // columns 61-66.
        const double x = std::stod(line.substr(30, 8));
        const double y = std::stod(line.substr(38, 8));
        const double z = std::stod(line.substr(46, 8));
        const double b = std::stod(line.substr(60, 6));
        const char element = line[12] == ' ' ? line[13] : line[12];
        const double r0 = element == 'C' ? 1.7 : element == 'N' ? 1.55 : element == 'O' ? 1.4 : 1.85;
        // The max mirrors the reader's rule that a negative extra move never goes below the bare
        // radius.
        const double radius = std::max(r0, r0 + std::sqrt(b / B_ONE_ANGSTROM) + move);
        const double R = std::sqrt(x * x + y * y + z * z);
        e.radius_low = std::min(e.radius_low, radius);
        e.radius_high = std::max(e.radius_high, radius);
        e.R_low = std::min(e.R_low, R);
        e.R_high = std::max(e.R_high, R);
        e.x_low = std::min(e.x_low, x);
        e.x_high = std::max(e.x_high, x);
    }
    return e;
}

TEST(PdbRealCapsid, Circovirus3r0r) {
    const std::string path = std::string(TALVEX_TEST_DATA) + "/3r0r.pdb";
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());

    // The moves are none, a widening one and one of -5 that pulls every radius back to its bare
    // value.
    for (double move : {0.0, 0.4, -5.0}) {
        const Expected e = expected_ranges(path, move);
        const Read r = read_text(text, [&](RunOptions& p) { p.add_atom_move = move; });
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.count, 1594);
        EXPECT_EQ(e.atoms, 1594);
        ASSERT_EQ(r.atoms.size(), 1594u);
        // The radii are compared within 1e-12, while coordinates and R must match exactly.
        EXPECT_NEAR(r.limits.radius_low, e.radius_low, 1e-12) << move;
        EXPECT_NEAR(r.limits.radius_high, e.radius_high, 1e-12) << move;
        EXPECT_EQ(r.limits.R_low, e.R_low);
        EXPECT_EQ(r.limits.R_high, e.R_high);
        EXPECT_EQ(r.limits.x_low, e.x_low);
        EXPECT_EQ(r.limits.x_high, e.x_high);
        // The particle centre lies on the origin within 0.01 A, so the
        // subunit spans the radii of the whole capsid.
        EXPECT_NEAR(r.limits.R_low, 59.0, 0.06);
        EXPECT_NEAR(r.limits.R_high, 102.6, 0.06);
        EXPECT_GE(r.limits.phi_low, 0.0);
        EXPECT_LT(r.limits.phi_high, 360.0);
        if (move == -5.0) {
            EXPECT_EQ(r.limits.radius_low, 1.4);    // bare oxygen
            EXPECT_EQ(r.limits.radius_high, 1.85);  // bare sulphur
        }
    }

    const Read r = read_text(text);
    const PdbAtom& first = r.atoms.front();
    EXPECT_EQ(first.atom_no, 1);
    EXPECT_STREQ(first.atom_name, " N  ");
    EXPECT_STREQ(first.res_name, "HIS");
    EXPECT_STREQ(first.chain, "A");
    EXPECT_EQ(first.res_no, 33);
    EXPECT_EQ(first.b_factor, 107.76);
    EXPECT_TRUE(std::all_of(r.atoms.begin(), r.atoms.end(), [](const PdbAtom& a) {
        return std::string(a.chain) == "A" && std::string(a.res_name) != "HOH";
    }));

    // The array never takes room for more than atom_max atoms.
    const Read tight = read_text(text, [](RunOptions& p) { p.atom_max = 1600; });
    EXPECT_EQ(tight.count, 1594);
    EXPECT_LE(tight.capacity, 1600u);

    // An outer shell keeps fewer atoms, all of them inside it.
    const Read shell = read_text(text, [](RunOptions& p) { p.atom_r_min = 90.0; });
    EXPECT_GT(shell.count, 0);
    EXPECT_LT(shell.count, 1594);
    EXPECT_GE(shell.limits.R_low, 90.0);
    // The outermost atom lies beyond 90, so the inner shell bound leaves R_high as it was.
    EXPECT_EQ(shell.limits.R_high, r.limits.R_high);
}

// ---------------------------------------------------------------------------
// Inputs kept from fuzzing: each is read or refused (codes 15, 999), never
// crashes, and keeps no atom without finite coordinates and radius. A name
// that starts with "element_refused" stops at an unknown element; one that
// starts with "read" gives atoms.

TEST(PdbFuzzInputs, ReadOrRefused) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TALVEX_TEST_DATA) / "fuzz" / "pdb";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Verbosity 99 runs every report path on the fuzz bytes, and atom_max 1000 makes large
        // inputs stop with 999.
        const Read r = read_text(text, [](RunOptions& p) { p.atom_max = 1000; }, 99);
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(r.code == 0 || r.code == 15 || r.code == 999) << name << " " << r.code;
        if (name.rfind("element_refused", 0) == 0) {
            EXPECT_EQ(r.code, 15) << name;
        }
        if (name.rfind("read", 0) == 0) {
            EXPECT_GT(r.count, 0) << name;
        }
        EXPECT_LE(r.atoms.size(), 1000u) << name;
        for (const PdbAtom& a : r.atoms) {
            EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z)) << name;
            EXPECT_TRUE(std::isfinite(a.radius)) << name;
        }
        ++files;
    }
    // At least two files must be read, so an empty folder does not pass with no checks.
    EXPECT_GE(files, 2) << folder;
}

}  // namespace
