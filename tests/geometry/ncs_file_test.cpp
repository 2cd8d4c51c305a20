/*
 * Tests `read_matrices`, which scans a keyed text file for skew, NCS operator, main map and
 * additional map blocks. It fills a `Matrices` table of slots in file order: the skew first, then
 * the operators, then the main map and any additional maps. When axes are plotted, the product of
 * skew and each operator is also printed under the last slot number. Inputs are built by small
 * string helpers, read through `fmemopen` with stdout captured, and a fatal exit is caught as
 * `ProcessExit`, so both the code and the message are checked. Later tests cover `search_str`,
 * `rotation_fold`, `add_axis` and `symmetry_axes`, including real icosahedral operator files.
 */
#include "geometry/ncs_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "geometry/polar.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;

namespace {

// Folder of the data files, taken from the `TALVEX_TEST_DATA` macro.
const std::string DATA = TALVEX_TEST_DATA;

constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

// What the reader gave back (nothing when it ended the run) and printed.
struct Outcome {
    // Exit code from a caught `ProcessExit`. It stays 0 when the reader returned normally.
    int code = 0;
    std::string out;
    Matrices m;
    // Starts from `run_options_template()`, so each test changes only the options it cares about.
    RunOptions options = run_options_template();
};

// Reads text as if it were a file named ncs.def. setup may change the options first, and verbosity
// is held at the given level for the read only. On a fatal exit, m stays default and code holds
// the exit code.
Outcome read_text(const std::string& text, const std::function<void(RunOptions&)>& setup = nullptr,
                  int verbosity = QUIET) {
    Outcome o;
    o.options.matrix_file = "ncs.def";
    if (setup) setup(o.options);
    // `fmemopen` reads straight from the string's buffer, so text must stay alive until `fclose`.
    // Mode "r" opens it for reading only.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    {
        // The inner scope restores the previous verbosity before the stream is closed and the
        // outcome returned.
        ScopedVerbosity level(verbosity);
        o.out = capture_stdout([&] {
            try {
                o.m = read_matrices(f, o.options);
            } catch (const ProcessExit& e) {
                o.code = e.code;
            }
        });
    }
    std::fclose(f);
    return o;
}

// Opens a file from the data folder with the chosen convention and plot_axis 2. Unlike `read_text`
// it does not catch `ProcessExit`, and a missing file records a failure and returns an empty
// outcome.
Outcome read_file(const std::string& name, PolarConvention polar) {
    Outcome o;
    std::FILE* f = std::fopen((DATA + "/" + name).c_str(), "r");
    EXPECT_NE(f, nullptr) << name;
    if (f == nullptr) return o;
    o.options.polar = polar;
    o.options.plot_axis = 2;
    ScopedVerbosity quiet(QUIET);
    o.m = read_matrices(f, o.options);
    std::fclose(f);
    return o;
}

// One matrix block: the key line with the first row in parentheses, then two continuation rows,
// the last ending in ';'. The default rows give the identity.
std::string matrix(const std::string& key, const std::string& r0 = "1 0 0", const std::string& r1 = "0 1 0",
                   const std::string& r2 = "0 0 1") {
    return "{===>} " + key + "=( " + r0 + " )\n                  ( " + r1 + " )\n                  ( " + r2 + " );\n";
}

std::string vector(const std::string& key, const std::string& v = "0 0 0") {
    return "{===>} " + key + "=( " + v + " );\n";
}

// An operator block: a comment header, ncs_op_N=use; and then its matrix and its vector, all keyed
// with the number n.
std::string op(int n, const std::string& use = "true", const std::string& vec = "0 0 0") {
    const std::string k = std::to_string(n);
    return "{* NCS operator " + k + " *}\n{===>} ncs_op_" + k + "=" + use + ";\n" + matrix("ncs_matrix_" + k) +
           vector("ncs_vector_" + k, vec);
}

// A comment line between a skew matrix and its vector, as CNS files often
// have; the vector may also follow the third row directly.
std::string skew(const std::string& r0 = "1 0 0", const std::string& r1 = "0 1 0", const std::string& r2 = "0 0 1") {
    return "{===>} skew_use=true;\n" + matrix("skew_matrix", r0, r1, r2) + "{* skew vector *}\n" +
           vector("skew_vector");
}

// Turns the skew off. Operator search then begins after this line.
std::string skew_false() { return "{===>} skew_use=false;\n"; }

std::string map(const std::string& use = "true", const std::string& vec = "0 0 0") {
    // Unlike op, a blank line separates the map matrix from its vector.
    return "{===>} map_use=" + use + ";\n" + matrix("map_matrix") + "\n" + vector("map_vector", vec);
}

std::string add_map(int n, const std::string& use = "true", const std::string& vec = "0 0 0") {
    const std::string k = std::to_string(n);
    // The same block keyed map0, map1 and so on. The number of such blocks the reader looks for
    // comes from the options.
    return "{===>} map" + k + "_use=" + use + ";\n" + matrix("map" + k + "_matrix") + "\n" +
           vector("map" + k + "_vector", vec);
}

// Asks the reader for n additional maps, map0 to map(n-1), by sizing `add_maps`.
void with_additional_maps(RunOptions& p, int n) { p.add_maps.assign(static_cast<size_t>(n), MapOptions{}); }

// The vec[0] of every block is a distinct marker, so each slot can be traced back to the block it
// came from.
TEST(MatrixFile, SlotsInFileOrder) {
    // skew, two operators, the main map, additional maps 0 and 2 (1 is off)
    const Outcome o = read_text(skew("0 -1 0", "1 0 0", "0 0 1") + op(1, "true", "1 0 0") + op(2, "true", "2 0 0") +
                                    map("true", "3 0 0") + add_map(0, "true", "4 0 0") + add_map(1, "false", "5 0 0") +
                                    add_map(2, "T", "6 0 0"),
                                [](RunOptions& p) { with_additional_maps(p, 3); });
    ASSERT_EQ(o.code, 0) << o.out;
    // Expected slots: 0 skew, 1 and 2 operators, 3 main map, 4 map0, 5 map2. map1 is off, so it
    // takes no slot and its index is -1, and slot 6 stays unused with marker 0.
    const Matrices& m = o.m;
    EXPECT_EQ(m.skew_n, 1);
    EXPECT_EQ(m.ncs_n, 2);
    EXPECT_EQ(m.map_matrix, 3);
    ASSERT_EQ(m.add_map_matrix.size(), 3u);
    EXPECT_EQ(m.add_map_matrix[0], 4);
    EXPECT_EQ(m.add_map_matrix[1], -1);
    EXPECT_EQ(m.add_map_matrix[2], 5);
    // With the template options the table always has 100 entries, however few the file fills.
    EXPECT_EQ(m.entries.size(), 100u);
    const MatrixUse use[] = {MatrixUse::FORWARD, MatrixUse::FORWARD, MatrixUse::FORWARD, MatrixUse::FORWARD,
                             MatrixUse::FORWARD, MatrixUse::FORWARD, MatrixUse::UNUSED};
    const double marker[] = {0, 1, 2, 3, 4, 6, 0};
    for (int s = 0; s < 7; ++s) {
        EXPECT_EQ(m.entries[s].use, use[s]) << "slot " << s;
        EXPECT_EQ(m.entries[s].transform.vec[0], marker[s]) << "slot " << s;
    }
    EXPECT_EQ(m.entries[0].transform.rot[0][1], -1);
    // The skew rotation is 90 degrees about Z. Its kappa of 90 shows that the polar angles are set
    // during reading.
    EXPECT_EQ(m.entries[0].kappa, 90);

    // The lookups name the same slots.
    EXPECT_EQ(m.skew(), &m.entries[0]);
    // Operator i sits at slot i + `skew_n`, so with a skew, operator 0 is slot 1.
    EXPECT_EQ(m.operator_slot(0), 1);
    EXPECT_EQ(m.operator_slot(1), 2);
    EXPECT_EQ(&m.ncs_operator(1), &m.entries[2]);
    EXPECT_EQ(m.slot(m.map_matrix), &m.entries[3]);
    EXPECT_EQ(m.slot(-1), nullptr);
    EXPECT_EQ(m.add_map_entry(0), &m.entries[4]);
    // map1 was off, so its entry is nullptr. Indices past the end or below zero also give nullptr
    // rather than throwing.
    EXPECT_EQ(m.add_map_entry(1), nullptr);
    EXPECT_EQ(m.add_map_entry(2), &m.entries[5]);
    EXPECT_EQ(m.add_map_entry(3), nullptr);
    EXPECT_EQ(m.add_map_entry(-1), nullptr);
}

// A slot outside the set is a fault of the caller, never of the input.
TEST(MatrixFile, SlotsOutsideTheSetAreRefused) {
    // An empty table: with no skew, `skew()` is nullptr, `slot(-1)` means no slot, and any real
    // index into empty entries throws `out_of_range`.
    Matrices m;
    EXPECT_EQ(m.skew(), nullptr);
    EXPECT_EQ(m.slot(-1), nullptr);
    EXPECT_THROW(m.slot(0), std::out_of_range);
    EXPECT_THROW(m.ncs_operator(0), std::out_of_range);
    EXPECT_EQ(m.add_map_entry(0), nullptr);

    m.entries.resize(3);
    m.skew_n = 1;
    m.ncs_n = 1;
    // With one skew slot, operator 0 is slot 1 of the three.
    EXPECT_EQ(&m.ncs_operator(0), &m.entries[1]);
    EXPECT_THROW(m.ncs_operator(2), std::out_of_range);
    EXPECT_THROW(m.slot(3), std::out_of_range);
    m.add_map_matrix = {3};
    // A recorded map slot outside the entries throws. A map index that merely has no slot gives
    // nullptr instead.
    EXPECT_THROW(m.add_map_entry(0), std::out_of_range);
}

TEST(MatrixFile, SkewTimesOperatorIsListedAsTheLastSlotWhenAxesArePlotted) {
    // skew: 90 about Z; operator: 90 about X. Their product in that order
    // takes x to y, y to z, z to x: 120 degrees about (1, 1, 1).
    const std::string text = skew("0 -1 0", "1 0 0", "0 0 1") + "{===>} ncs_op_1=true;\n" +
                             matrix("ncs_matrix_1", "1 0 0", "0 0 -1", "0 1 0") + vector("ncs_vector_1");
    // `plot_axis` = 1 turns on the product listing and TABLES verbosity prints it. The second
    // read, without `plot_axis`, shows no slot 99.
    const Outcome o = read_text(text, [](RunOptions& p) { p.plot_axis = 1; }, TABLES);
    ASSERT_EQ(o.code, 0) << o.out;
    // S O with S's rows (0, -1, 0), (1, 0, 0), (0, 0, 1): row 0 is minus O's row 1 = (0, 0, 1),
    // row 1 is O's row 0, row 2 is O's row 2. 99 is the last of the default 100 slots.
    const std::string head = "Matrix No. 99\nRotation: \n"
                             "   0.000000000000  0.000000000000  1.000000000000\n"
                             "   1.000000000000  0.000000000000  0.000000000000\n"
                             "   0.000000000000  1.000000000000  0.000000000000\n"
                             "Translation: \n"
                             "   0.000000000000  0.000000000000  0.000000000000\n"
                             "Polar angles (Theta, Phi, Kapa):\n";
    const size_t at = o.out.find(head);
    ASSERT_NE(at, std::string::npos) << o.out;
    double theta = 0, phi = 0, kappa = 0;
    // The angles are parsed rather than matched as text, because theta comes from an acos and is
    // compared within 1e-9.
    ASSERT_EQ(std::sscanf(o.out.c_str() + at + head.size(), "%lf %lf %lf", &theta, &phi, &kappa), 3);
    // acos(1 / sqrt 3) is the angle between (1, 1, 1) and a coordinate axis, as in the (1, 1, 1)
    // case of the angle tests.
    EXPECT_NEAR(theta, std::acos(1 / std::sqrt(3.0)) * 180 / PI, 1e-9);
    EXPECT_NEAR(phi, 45, 1e-9);
    EXPECT_NEAR(kappa, 120, 1e-9);
    // It is listed only: the operator and the last slot keep what the file gave.
    EXPECT_EQ(o.m.ncs_operator(0).transform.rot[1][2], -1);
    EXPECT_EQ(o.m.entries[99].use, MatrixUse::UNUSED);
    EXPECT_EQ(o.m.entries[99].transform.rot[1][0], 0);

    const Outcome without = read_text(text, nullptr, TABLES);
    ASSERT_EQ(without.code, 0) << without.out;
    EXPECT_EQ(without.out.find("Matrix No. 99"), std::string::npos) << without.out;
}

TEST(MatrixFile, WhichOperatorsAreRead) {
    // These cases follow from the reader's rules. skew_use counts only at the start of a line, and
    // its value may follow blanks and be in capitals. An operator key must be followed directly by
    // '='. Operators are numbered from 1, and reading stops at the first missing number, so an
    // operator after a gap is never counted.
    struct Case {
        const char* what;
        std::string text;
        int skew_n, ncs_n, map_index;
    } cases[] = {
        {"skew false", skew_false() + op(1) + op(2) + op(3), 0, 3, -1},
        {"no skew_use line: the operators are searched from the start", op(1) + op(2) + map(), 0, 2, 2},
        {"operator 3 missing", skew_false() + op(1) + op(2) + op(4), 0, 2, -1},
        {"blank before the equals sign", skew_false() + op(1) + op(2) + "{===>} ncs_op_3 =true;\n" + op(4), 0, 2, -1},
        {"skew_use value not at the start of the line", "  {===>} skew_use=true;\n" + op(1) + op(2), 0, 2, -1},
        {"skew_use value after blanks", "{===>} skew_use=  TRUE\n" + matrix("skew_matrix") + "\n" +
                                            vector("skew_vector") + op(1) + map(),
         1, 1, 2},
    };
    // map_index is the slot after the skew and operators, or -1 when no map is read. For example,
    // a skew and one operator put the map in slot 2.
    for (const Case& c : cases) {
        const Outcome o = read_text(c.text);
        EXPECT_EQ(o.code, 0) << c.what << "\n" << o.out;
        EXPECT_EQ(o.m.skew_n, c.skew_n) << c.what;
        EXPECT_EQ(o.m.ncs_n, c.ncs_n) << c.what;
        EXPECT_EQ(o.m.map_matrix, c.map_index) << c.what;
    }
}

TEST(MatrixFile, UnusedOperatorStillTakesItsSlot) {
    // The use value is matched loosely: "false;;" still reads as off and "t" as on. An operator
    // that is off keeps its slot and its numbers, so later operators do not shift.
    const Outcome o = read_text(skew_false() + op(1) + op(2, "false;", "2 0 0") + op(3, "t", "3 0 0"));
    EXPECT_EQ(o.m.ncs_n, 3);
    EXPECT_EQ(o.m.entries[1].use, MatrixUse::UNUSED);
    EXPECT_EQ(o.m.entries[1].transform.vec[0], 2);
    EXPECT_EQ(o.m.entries[2].use, MatrixUse::FORWARD);
    EXPECT_EQ(o.m.entries[2].transform.vec[0], 3);
}

TEST(MatrixFile, MapUseValues) {
    struct Case {
        const char* value;
        int index;
        MatrixUse use;
    } cases[] = {
        {"invert", 1, MatrixUse::INVERTED}, {"I", 1, MatrixUse::INVERTED}, {"true", 1, MatrixUse::FORWARD},
        {"yes", 1, MatrixUse::FORWARD},     {"false", -1, MatrixUse::UNUSED}, {"F", -1, MatrixUse::UNUSED},
    };
    for (const Case& c : cases) {
        const Outcome o = read_text(skew_false() + op(1) + map(c.value));
        ASSERT_EQ(o.code, 0) << c.value << "\n" << o.out;
        EXPECT_EQ(o.m.map_matrix, c.index) << c.value;
        EXPECT_EQ(o.m.entries[1].use, c.use) << c.value;
    }
    // An additional map takes a matrix only for true.
    for (const char* value : {"invert", "false", "yes"}) {
        // Unlike the main map, "invert" and "yes" leave an additional map without a slot.
        const Outcome o = read_text(add_map(0, value), [](RunOptions& p) { with_additional_maps(p, 1); });
        ASSERT_EQ(o.code, 0) << value << "\n" << o.out;
        ASSERT_EQ(o.m.add_map_matrix.size(), 1u) << value;
        EXPECT_EQ(o.m.add_map_matrix[0], -1) << value;
        EXPECT_EQ(o.m.add_map_entry(0), nullptr) << value;
    }
}

TEST(MatrixFile, VectorRightAfterTheThirdRow) {
    // CNS writes the vector keyword on the line after the third row; the
    // reader reads that line to be sure the file goes on, and finds it there.
    const std::string tight_skew =
        "{===>} skew_use=true;\n" + matrix("skew_matrix", "0 -1 0", "1 0 0", "0 0 1") + vector("skew_vector", "1 2 3");
    const std::string tight_map = "{===>} map_use=true;\n" + matrix("map_matrix") + vector("map_vector", "4 5 6");
    const std::string tight_map0 = "{===>} map0_use=true;\n" + matrix("map0_matrix") + vector("map0_vector", "7 8 9");
    // Slots: skew 0, operators 1 and 2, map 3, map0 4. The vector values show that each vector
    // came from its own block, not from the next one.
    const Outcome o = read_text(tight_skew + op(1, "true", "0 0 1") + op(2) + tight_map + tight_map0,
                                [](RunOptions& p) { with_additional_maps(p, 1); });
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.m.skew_n, 1);
    EXPECT_EQ(o.m.ncs_n, 2);
    EXPECT_EQ(o.m.entries[0].transform.rot[0][1], -1);
    EXPECT_EQ(o.m.entries[0].transform.vec[2], 3);
    EXPECT_EQ(o.m.entries[1].transform.vec[2], 1);
    ASSERT_EQ(o.m.map_matrix, 3);
    EXPECT_EQ(o.m.entries[3].transform.vec[0], 4);
    ASSERT_EQ(o.m.add_map_matrix[0], 4);
    EXPECT_EQ(o.m.entries[4].transform.vec[2], 9);
    // Another keyword on that line is not taken for the vector: the search
    // goes on below it.
    const Outcome later = read_text("{===>} skew_use=true;\n" + matrix("skew_matrix") + "{===>} skew_note=( 9 9 9 );\n" +
                                    vector("skew_vector", "1 1 1") + op(1));
    // skew_note on the line after the third row is passed over, and skew_vector below it supplies
    // (1, 1, 1).
    ASSERT_EQ(later.code, 0) << later.out;
    EXPECT_EQ(later.m.entries[0].transform.vec[0], 1);
}

TEST(MatrixFile, ShortRowsReadAsZeros) {
    // Row one has one number, row two none, and row three four. The vector has only one number.
    const std::string text = skew_false() + "{===>} ncs_op_1=true;\n" +
                             matrix("ncs_matrix_1", "0.5", "", "1 2 3 4") + vector("ncs_vector_1", "9");
    const Outcome o = read_text(text);
    ASSERT_EQ(o.code, 0) << o.out;
    // Missing numbers read as 0 and a fourth number is dropped, so "1 2 3 4" keeps 1, 2, 3.
    // Likewise the vector "9" gives vec[0] = 9 and vec[1] = 0.
    const double expected[3][3] = {{0.5, 0, 0}, {0, 0, 0}, {1, 2, 3}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(o.m.entries[0].transform.rot[i][j], expected[i][j]);
    EXPECT_EQ(o.m.entries[0].transform.vec[0], 9);
    EXPECT_EQ(o.m.entries[0].transform.vec[1], 0);
}

TEST(MatrixFile, NotEnoughSlots) {
    const char* ncs_space = "Not enough matrix space to read-in the matrix\nAborting!!!\n"
                            "Please use -M to increase the matrix_max!!!\nerror code 111\n";
    const char* map_space = "Not enough matrix space to read-in the map matrix\nAborting!!!\n"
                            "Please use -M to increase the matrix_max!!!\nerror code 111\n";
    const char* add_space = "Not enough matrix space to read-in the matrix for additional maps\nAborting!!!\n"
                            "Please use -M to increase the matrix_max!!!\nerror code 111\n";
    // Each case gives a `matrix_max` and the message expected, empty when the file fits. The
    // reader keeps room beyond the slots a file fills. For example, a skew and one operator fit in
    // 4 slots but not 3, two operators alone fit in 5, and a skew alone fits in 1.
    struct Case {
        int matrix_max;
        std::string text;
        const char* out;
    } cases[] = {
        {5, skew_false() + op(1) + op(2) + op(3), ncs_space},
        {5, skew_false() + op(1) + op(2), ""},
        {1, skew() + op(1), ncs_space},
        {2, skew() + op(1), ncs_space},
        {3, skew() + op(1), ncs_space},
        {4, skew() + op(1), ""},
        {4, skew() + op(1) + op(2), ncs_space},
        {1, skew(), ""},
        {3, skew() + map(), map_space},
        {2, map(), map_space},
        {3, map() + add_map(0), add_space},
        {4, map() + add_map(0), ""},
        {1, skew_false() + add_map(0), add_space},
    };
    for (const Case& c : cases) {
        const Outcome o = read_text(c.text, [&](RunOptions& p) {
            p.matrix_max = c.matrix_max;
            p.plot_axis = 1;
            with_additional_maps(p, 1);
        });
        // The whole printed text is compared. A refusal prints its message and code 111 and
        // nothing else at QUIET.
        EXPECT_EQ(o.out, c.out) << "matrix_max " << c.matrix_max << "\n" << c.text;
        // A refused file gives back nothing; a read one its matrix_max slots.
        EXPECT_EQ(o.code, o.out.empty() ? 0 : 111) << "matrix_max " << c.matrix_max << "\n" << c.text;
        if (o.code == 0) {
            EXPECT_EQ(o.m.entries.size(), static_cast<size_t>(c.matrix_max));
        }
    }
}

TEST(MatrixFile, UnreadableFiles) {
    const std::string skew_rows = "{===>} skew_use=true;\n{===>} skew_matrix=( 1 0 0 )\n( 0 1 0 )\n";
    const std::string op_head = skew_false() + "{===>} ncs_op_1=true;\n";
    const std::string map_head = "{===>} map_use=true;\n";
    const std::string map0_head = "{===>} map0_use=true;\n";
    // Each input is cut where the reader is looking for a particular part. 116 means a skew, map
    // or additional map matrix key, or a skew, operator or map vector, is missing. 117 means an
    // operator's matrix is missing, and 115 means rows run short or are malformed. 119 and 120
    // mean an additional map's rows or vector are missing. Three complete rows with nothing after
    // them still count as short.
    struct Case {
        std::string text;
        std::string out;
    } cases[] = {
        {"{===>} skew_use=true;\n", "EOF, cannot find strew matrix!!! Aborting!!!\nerror code 116\n"},
        {skew_rows, "EOF, cannot find lines for strew matrix!!! Aborting!!!\nerror code 115\n"},
        {skew_rows + "( 0 0 1 )\n", "EOF, cannot find lines for strew matrix!!! Aborting!!!\nerror code 115\n"},
        {skew_rows + "( 0 0 1 )\n\n", "EOF, cannot find lines for strew vector!!! Aborting!!!\nerror code 116\n"},
        {op_head + vector("ncs_vector_1"), "EOF, cannot find the No. 1 matrix!!! Aborting!!!\nerror code 117\n"},
        {skew_false() + op(1) + "{===>} ncs_op_2=true;\n{===>} ncs_matrix_2=( 1 0 0 )",
         "EOF, cannot find lines for matrix 2!!! Aborting!!!\nerror code 115\n"},
        {op_head + "{===>} ncs_matrix_1=( 1 0 0 )\n( 0 1 0 )",
         "EOF, cannot find lines for matrix 1!!! Aborting!!!\nerror code 115\n"},
        {op_head + matrix("ncs_matrix_1"),
         "EOF, cannot find lines for vector of matrix 1!!! Aborting!!!\nerror code 116\n"},
        {map_head, "EOF, cannot find Map matrix!!! Aborting!!!\nerror code 116\n"},
        {map_head + "{===>} map_matrix=( 1 0 0 )\n( 0 1 0 )\n( 0 0 1 )",
         "EOF, cannot find lines for map matrix!!! Aborting!!!\nerror code 115\n"},
        {map_head + matrix("map_matrix") + "\n",
         "EOF, cannot find lines for map vector!!! Aborting!!!\nerror code 116\n"},
        {map0_head, "EOF, cannot find Map 0 matrix!!! Aborting!!!\nerror code 116\n"},
        {map0_head + "{===>} map0_matrix=( 1 0 0 )\n",
         "EOF, cannot find lines for additional map matrix!!! Aborting!!!\nerror code 119\n"},
        {map0_head + matrix("map0_matrix") + "\n",
         "EOF, cannot find lines for additional map 0 vector!!! Aborting!!!\nerror code 120\n"},
        // every row line carries its parentheses
        {op_head + "{===>} ncs_matrix_1= 1 0 0\n( 0 1 0 )\n( 0 0 1 )\n",
         "Matrix row without parentheses: {===>} ncs_matrix_1= 1 0 0\nAborting!!!\nerror code 115\n"},
        {op_head + "{===>} ncs_matrix_1=( 1 0 0 )\n  0 1 0\n( 0 0 1 )\n",
         "Matrix row without parentheses:   0 1 0\nAborting!!!\nerror code 115\n"},
        {op_head + matrix("ncs_matrix_1") + "{===>} ncs_vector_1=( 0 0 0;\n",
         "Matrix row without parentheses: {===>} ncs_vector_1=( 0 0 0;\nAborting!!!\nerror code 115\n"},
        {op_head + "{===>} ncs_matrix_1=) 1 0 0 (\n",
         "Matrix row without parentheses: {===>} ncs_matrix_1=) 1 0 0 (\nAborting!!!\nerror code 115\n"},
        // numbers that are no numbers (fuzzing: they reached the fold test)
        {op_head + "{===>} ncs_matrix_1=( nan 0 0 )\n( 0 1 0 )\n( 0 0 1 )\n",
         "Matrix row with a number that is not finite: {===>} ncs_matrix_1=( nan 0 0 )\nAborting!!!\nerror code 115\n"},
        {op_head + matrix("ncs_matrix_1") + "{===>} ncs_vector_1=( 0 -inf 0 );\n",
         "Matrix row with a number that is not finite: {===>} ncs_vector_1=( 0 -inf 0 );\nAborting!!!\nerror code "
         "115\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = read_text(c.text, [](RunOptions& p) { with_additional_maps(p, 1); });
        EXPECT_EQ(o.out, c.out) << c.text;
        // Only a non-zero code is checked here, since the expected message already ends with the
        // code.
        EXPECT_NE(o.code, 0) << c.text;
    }
}

// Inputs kept from fuzzing the matrix file: each is read or refused with a
// message, never crashes.
TEST(MatrixFile, FuzzInputsReadOrRefused) {
    namespace fs = std::filesystem;
    // Every file in this folder is read, whatever its name.
    const fs::path folder = fs::path(TALVEX_TEST_DATA) / "fuzz" / "ncs";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // `plot_axis` 2, as in `read_file`, so axis plotting is on for what is read.
        Outcome o = read_text(text, [](RunOptions& p) { p.plot_axis = 2; });
        // Either the read returns normally, or it refuses through the fatal path, whose message
        // ends with an "error code" line.
        EXPECT_TRUE(o.code == 0 || o.out.find("error code") != std::string::npos) << entry.path();
        if (o.code == 0) {
            // The axes of what was read, as a page with -s would draw them.
            std::string out;
            // `fatal_code` catches a fatal exit, such as the axis limit, so only a crash inside
            // `symmetry_axes` would fail the test.
            talvex_test::fatal_code([&] { symmetry_axes(o.m); }, &out);
        }
        ++files;
    }
    // At least two files must be found, so an empty or misnamed folder cannot pass silently.
    EXPECT_GE(files, 2) << folder;
}

TEST(MatrixFile, LongLinesAndBinaryGarbage) {
    // A key past the 255th character and a row longer than that are whole.
    const std::string long_row = "( 0.5" + std::string(400, ' ') + "0.25 0.125 )";
    // 100000 '#' characters make one long line before the operator, and 250 blanks precede its
    // key. The first row has 400 blanks between its numbers, and all three values must still be
    // read.
    const std::string text = skew_false() + std::string(100000, '#') + "\n" + std::string(250, ' ') +
                             "{===>} ncs_op_1=true;\n{===>} ncs_matrix_1=" + long_row + "\n( 0 1 0 )\n( 0 0 1 )\n" +
                             vector("ncs_vector_1");
    const Outcome o = read_text(text);
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.m.ncs_n, 1);
    EXPECT_EQ(o.m.entries[0].use, MatrixUse::FORWARD);
    EXPECT_EQ(o.m.entries[0].transform.rot[0][1], 0.25);
    EXPECT_EQ(o.m.entries[0].transform.rot[0][2], 0.125);

    // Keys among random bytes, NULs included: the reader ends one way or
    // another, but never reads or writes out of bounds.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 50; ++trial) {
        std::string junk = skew_false();
        for (int k = 0; k < 40; ++k) {
            // Random bytes from the whole 0 to 255 range, NUL included, so the text is not a C
            // string.
            for (int b = 0; b < 30; ++b) junk.push_back(static_cast<char>(rng() % 256));
            const char* keys[] = {"{===>} ncs_op_1=t", "{===>} ncs_matrix_1=(", "{===>} ncs_vector_1=(",
                                  "{===>} map_use=t", "{===>} map_matrix=(", "\n", ")", "("};
            junk += keys[rng() % 8];
        }
        // A `matrix_max` of 3 makes running out of slots (111) a possible outcome as well.
        const Outcome g = read_text(junk, [](RunOptions& p) { p.matrix_max = 3; });
        // Allowed outcomes: normal return, no room, bad rows, a missing key, or a missing operator
        // matrix.
        EXPECT_TRUE(g.code == 0 || g.code == 111 || g.code == 115 || g.code == 116 || g.code == 117)
            << g.code;
    }
}

TEST(MatrixFile, VerboseListing) {
    const std::string text = skew("0 -1 0", "1 0 0", "0 0 1") + op(1, "true", "1.5 -2 0") + op(2, "false") +
                             map("invert");
    // `matrix_max` 6 makes 5 the last slot, which the skew product listing uses.
    const Outcome o = read_text(text, [](RunOptions& p) { p.plot_axis = 1; p.matrix_max = 6; }, TABLES);
    ASSERT_EQ(o.code, 0);
    const std::string identity_rows = "   1.000000000000  0.000000000000  0.000000000000\n"
                                      "   0.000000000000  1.000000000000  0.000000000000\n"
                                      "   0.000000000000  0.000000000000  1.000000000000\n";
    const std::string zero_row = "   0.000000000000  0.000000000000  0.000000000000\n";
    const std::string skew_rows = "   0.000000000000 -1.000000000000  0.000000000000\n"
                                  "   1.000000000000  0.000000000000  0.000000000000\n"
                                  "   0.000000000000  0.000000000000  1.000000000000\n";
    const std::string skew_angles = "  90.000000000000 90.000000000000 90.000000000000\n";
    auto slot = [&](int i, const std::string& rows, const std::string& vec, const std::string& angles) {
        return "Matrix No. " + std::to_string(i) + "\nRotation: \n" + rows + "Translation: \n" + vec +
               "Polar angles (Theta, Phi, Kapa):\n" + angles;
    };
    // After each operator, used or not, skew times operator is printed as "Matrix No. 5". Both
    // operators are the identity, so that product equals the skew and carries its angles 90, 90,
    // 90. The operators' own angles print as zeros. The inverted map is printed as stored, in slot
    // 3.
    const std::string expected = "Read matrices from ncs.def\n"
                                 "Skew Matrix is used:\n"
                                 "Roation:\n" +
                                 slot(0, skew_rows, zero_row, skew_angles) +
                                 "Transformation matrix 1 is used\n" +
                                 slot(1, identity_rows, "   1.500000000000 -2.000000000000  0.000000000000\n",
                                      zero_row) +
                                 slot(5, skew_rows, zero_row, skew_angles) +
                                 "Transformation matrix 2 is not used\n" + slot(2, identity_rows, zero_row, zero_row) +
                                 slot(5, skew_rows, zero_row, skew_angles) +
                                 "Map Matrix is used (invert):\n"
                                 "Map Roation:\n" +
                                 slot(3, identity_rows, zero_row, zero_row);
    EXPECT_EQ(o.out, expected);
}

TEST(MatrixFile, SearchNeverRewinds) {
    const std::string text = "a key\nb\nkey again\n";
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    std::string line;
    // The match may fall anywhere in the line. The line found is returned without its newline.
    EXPECT_TRUE(search_str(f, line, "key"));
    EXPECT_EQ(line, "a key");
    EXPECT_TRUE(search_str(f, line, "key"));
    EXPECT_EQ(line, "key again");
    // "a key" lies behind the current position and the search does not go back, so it fails at end
    // of file.
    EXPECT_FALSE(search_str(f, line, "a key"));
    std::fclose(f);
}

TEST(SymmetryAxes, FoldOfARotationAngle) {
    // Folds 2 to 6 are recognised, with 144 counting as five-fold. An angle 0.0005 off a fold
    // angle still counts and one 0.002 off does not. Zero, tiny, non-finite or huge angles give 0.
    struct Case {
        double kappa;
        int fold;
    } cases[] = {
        {180, 2}, {120, 3}, {90, 4}, {72, 5}, {144, 5}, {60, 6}, {0, 0}, {100, 0},
        {179.9995, 2}, {71.9995, 5}, {72.002, 0}, {119.9, 0},
        {0.0004, 0},  // a rotation by almost nothing is no two-fold
        {std::nan(""), 0}, {HUGE_VAL, 0}, {1e300, 0},  // no angle at all
    };
    for (const Case& c : cases) EXPECT_EQ(rotation_fold(c.kappa), c.fold) << c.kappa;
}

// Sets only the angles and a forward use, leaving the default rotation. The test below shows that
// `symmetry_axes` works from these stored angles.
MatrixEntry rotation(double theta, double phi, double kappa) {
    MatrixEntry e;
    e.use = MatrixUse::FORWARD;
    e.theta = theta;
    e.phi = phi;
    e.kappa = kappa;
    return e;
}

TEST(SymmetryAxes, BothDirectionsOfEachAxisSorted) {
    Matrices m;
    m.skew_n = 1;
    m.ncs_n = 6;
    m.entries = {rotation(5, 5, 90),  // skew slot: not an operator
                 rotation(0, 0, 0),     rotation(30, 10, 180),  rotation(50, 20, 120),
                 rotation(60, 200, 72), rotation(60, 200, 144), rotation(120, 20, 72),
                 rotation(70, 70, 90)};  // map slot: not an operator
    // Operators are slots 1 to 6. The identity has no fold. 72 and 144 about (60, 200), with 72
    // about its opposite (120, 20), make one five-fold axis. Each axis is listed in both
    // directions, as theta and phi and as 180 - theta and phi + 180 mod 360. The list is sorted by
    // fold descending, then theta ascending, and angle = 360 / fold.
    const std::vector<AxisRecord> axes = symmetry_axes(m);
    const int n = static_cast<int>(axes.size());
    struct Expected {
        int fold;
        double theta, phi, angle;
    } expected[] = {
        {5, 60, 200, 72}, {5, 120, 20, 72}, {3, 50, 20, 120}, {3, 130, 200, 120}, {2, 30, 10, 180}, {2, 150, 190, 180},
    };
    ASSERT_EQ(n, 6);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(axes[i].fold, expected[i].fold) << i;
        EXPECT_NEAR(axes[i].theta, expected[i].theta, 1e-12) << i;
        EXPECT_NEAR(axes[i].phi, expected[i].phi, 1e-12) << i;
        EXPECT_EQ(axes[i].angle, expected[i].angle) << i;
    }
}

TEST(SymmetryAxes, SameAxisReadWithFewDecimalsIsOneAxis) {
    // Two operators share an axis when the folds match and theta and phi agree to about a
    // thousandth of a degree. phi may wrap across 0, and near either pole phi is ignored. Each
    // distinct axis gives two records, one per direction, and the identity gives none.
    struct Case {
        const char* what;
        MatrixEntry a, b;
        int count;
    } cases[] = {
        {"identity", rotation(0, 0, 0), rotation(0, 0, 0), 0},
        {"theta and phi within the precision", rotation(40, 100, 72), rotation(40.0004, 100.0004, 144), 2},
        {"phi on either side of 0", rotation(40, 359.9998, 72), rotation(40, 0.0002, 144), 2},
        {"near the pole phi is anything", rotation(0.0002, 10, 72), rotation(0.0003, 200, 144), 2},
        {"near the far pole", rotation(179.9998, 10, 72), rotation(179.9997, 200, 144), 2},
        {"axes apart", rotation(40, 100, 72), rotation(40.002, 100, 144), 4},
        {"folds differ", rotation(40, 100, 72), rotation(40, 100, 120), 4},
    };
    for (const Case& c : cases) {
        Matrices m;
        m.ncs_n = 2;
        // The two operators come first with no skew, and one more default slot follows them.
        m.entries = {c.a, c.b, MatrixEntry{}};
        EXPECT_EQ(symmetry_axes(m).size(), static_cast<size_t>(c.count)) << c.what;
    }
}

TEST(SymmetryAxes, TableHoldsFiveHundred) {
    std::vector<AxisRecord> axes;
    AxisRecord axis;
    axis.fold = 5;
    // The thetas 0, 0.3, 0.6 and so on are all distinct, so each call adds one record and returns
    // the new count.
    for (int i = 0; i < MAX_AXES; ++i) {
        axis.theta = i * 0.3;
        EXPECT_EQ(add_axis(axes, axis), i + 1);
    }
    axis.theta = 0.3;  // a duplicate still fits
    // A duplicate is found before the limit is checked, so it returns the count without adding.
    EXPECT_EQ(add_axis(axes, axis), MAX_AXES);
    axis.theta = 179.9;
    int code = 0;
    const std::string out = capture_stdout([&] {
        try {
            add_axis(axes, axis);
        } catch (const ProcessExit& e) {
            code = e.code;
        }
    });
    // A new axis at the limit ends the run with code 500 and leaves the table at `MAX_AXES`
    // records.
    EXPECT_EQ(code, 500);
    EXPECT_EQ(out, "Axis number exceed 500!!!\nAborting!!!\nerror code 500\n");
    EXPECT_EQ(axes.size(), static_cast<size_t>(MAX_AXES));
}

// The BIOMT operators of two icosahedral viruses, as printed in the PDB
// (six decimals) and snapped to the exact group.
TEST(SymmetryAxes, IcosahedralParticlesFromRealFiles) {
    for (PolarConvention polar : {FROM_X, FROM_Y}) {
        for (const char* entry : {"3r0r", "1f2n"}) {
            std::vector<AxisRecord> raw_axes, ideal_axes;
            for (bool ideal : {false, true}) {
                const std::string name = std::string(entry) + (ideal ? "_ncs_ideal.def" : "_ncs.def");
                const Outcome o = read_file(name, polar);
                ASSERT_EQ(o.m.skew_n, 0) << name;
                ASSERT_EQ(o.m.ncs_n, 60) << name;
                for (int i = 0; i < 60; ++i) {
                    double nearest = 360;
                    // 0 is the identity. 72 and 144 are five-folds, 120 three-folds and 180
                    // two-folds.
                    for (double k : {0.0, 72.0, 120.0, 144.0, 180.0})
                        nearest = std::min(nearest, std::fabs(o.m.ncs_operator(i).kappa - k));
                    EXPECT_LT(nearest, 1e-4) << name << " operator " << i + 1;
                }
                std::vector<AxisRecord>& axes = ideal ? ideal_axes : raw_axes;
                axes = symmetry_axes(o.m);
                // 62 = 12 + 20 + 30: each of the 6 five-fold, 10 three-fold and 15 two-fold lines
                // of the icosahedral group appears in both directions.
                ASSERT_EQ(axes.size(), 62u) << name << " polar " << static_cast<int>(polar);
                // Indexed by fold, so 7 counters cover folds up to 6.
                int count[7] = {};
                for (const AxisRecord& a : axes) ++count[a.fold];
                EXPECT_EQ(count[5], 12) << name;
                EXPECT_EQ(count[3], 20) << name;
                EXPECT_EQ(count[2], 30) << name;
                for (size_t i = 1; i < axes.size(); ++i) {
                    const AxisRecord& a = axes[i - 1];
                    const AxisRecord& b = axes[i];
                    EXPECT_TRUE(a.fold > b.fold || (a.fold == b.fold && a.theta <= b.theta))
                        << name << " axis " << i;
                }
            }
            // For both files, the six-decimal operators must give the same axes, in the same
            // order, as the snapped ones to 0.01 degree. So rounding neither reorders nor splits
            // an axis.
            for (size_t i = 0; i < raw_axes.size(); ++i) {
                EXPECT_EQ(raw_axes[i].fold, ideal_axes[i].fold) << entry << " axis " << i;
                EXPECT_NEAR(raw_axes[i].theta, ideal_axes[i].theta, 1e-2) << entry << " axis " << i;
                EXPECT_NEAR(raw_axes[i].phi, ideal_axes[i].phi, 1e-2) << entry << " axis " << i;
            }
        }
    }
}

TEST(MatrixFile, RealFileSlots) {
    // The file has no skew, so its 60 operators fill slots 0 to 59 and slot 60 stays unused. It
    // has no map lines, and the template options ask for no additional maps.
    const Outcome o = read_file("3r0r_ncs.def", FROM_X);
    // The exact equality shows that six-decimal values are parsed to the same double as the
    // literal.
    EXPECT_EQ(o.m.entries[1].transform.rot[0][1], -0.741830);
    EXPECT_EQ(o.m.entries[1].transform.vec[2], 0.001910);
    EXPECT_EQ(o.m.entries[59].use, MatrixUse::FORWARD);
    EXPECT_EQ(o.m.entries[60].use, MatrixUse::UNUSED);
    EXPECT_EQ(o.m.map_matrix, -1);
    EXPECT_TRUE(o.m.add_map_matrix.empty());
}

}  // namespace
