#include "radial/map_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/polar_grid.h"
#include "core/roadmap.h"
#include "geometry/ncs_file.h"
#include "mapio/map_header.h"
#include "support/test_support.h"

namespace {

using talvex::GridPoint;
using talvex::MapHeader;
using talvex::Matrices;
using talvex::PdbAtom;
using talvex::PolarGrid;
using talvex::RunOptions;
using talvex_test::capture_stdout;
using talvex_test::count_of;

TEST(MapReport, ParameterBlock) {
    struct Case {
        const char* what;
        MapHeader map;
        std::string expect;
    };
    MapHeader xplor;
    xplor.format = 'X';
    xplor.whole = {100, 120, 41};
    xplor.start = {-20, -60, -20};
    xplor.end = {20, 59, 20};
    xplor.actual = {41, 120, 41};
    xplor.voxel_size = 2.5;
    xplor.cell = {102.5, 300.0, 102.5, 90.0, 90.0, 90.0};
    xplor.map_min = -0.12345;
    xplor.map_max = 1234.5678;
    xplor.map_avg = 0.0005;
    xplor.map_std = 12.3456;

    MapHeader unknown;  // a header no reader filled
    unknown.format = 'Q';

    const Case cases[] = {
        {"X-PLOR box from -20 to 20", xplor,
         "    Format :    Xplor \n"
         "Dimensions :    Column   Row   Section\n"
         "     Whole :     100     120      41\n"
         "    Actual :      41     120      41\n"
         "     Start :     -20     -60     -20\n"
         "     End   :      20      59      20\n"
         " Cell      : 102.500 300.000 102.500\n"
         "              90.000  90.000  90.000\n"
         "Voxel Size :     2.500\n"
         "Map Min Max:    -0.123  1234.568\n"
         "Map Avg Std:     0.001    12.346\n"},
        {"unknown format, all zero", unknown,
         "    Format :     \n"
         "Dimensions :    Column   Row   Section\n"
         "     Whole :       0       0       0\n"
         "    Actual :       0       0       0\n"
         "     Start :       0       0       0\n"
         "     End   :       0       0       0\n"
         " Cell      :   0.000   0.000   0.000\n"
         "               0.000   0.000   0.000\n"
         "Voxel Size :     0.000\n"
         "Map Min Max:     0.000     0.000\n"
         "Map Avg Std:     0.000     0.000\n"},
    };
    for (const Case& c : cases) {
        const std::string out = capture_stdout([&] { talvex::print_map_params(c.map); });
        EXPECT_EQ(out, c.expect) << c.what;
    }
}

PdbAtom atom(const char* res, int res_no, const char* name, int no, double x, double y, double z) {
    PdbAtom a{};
    std::strcpy(a.res_name, res);
    std::strcpy(a.atom_name, name);
    a.res_no = res_no;
    a.atom_no = no;
    a.x = x;
    a.y = y;
    a.z = z;
    return a;
}

std::string table(const PolarGrid& grid, const talvex::PerDirection<double>* values, const talvex::Roadmap* roadmap,
                  const std::vector<PdbAtom>& atoms, const Matrices& matrices, const RunOptions& options) {
    return capture_stdout([&] { talvex::ascii_output(grid, values, roadmap, atoms, matrices, options); });
}

const char PDB_HEADING[] =
    "   Theta     Phi     Radius  Residue/No.  Atom / No.     X        Y        Z     SYMM    "
    "Density  \n";

TEST(DensityTable, WithoutPdbOneLinePerGridPoint) {
    RunOptions options;
    PolarGrid grid(2, 3);
    const talvex::PerDirection<double> values{1.5, -0.000123456, 0.0, 98765.4321, 2.0, -7.25};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) grid.at(i, j) = {10.0 + 5 * j, 20.0 + 0.5 * i};
    const Matrices none;
    EXPECT_EQ(table(grid, &values, nullptr, {}, none, options),
              "   Theta     Phi     Density\n"
              "   10.00    20.00   1.50000E+00\n"
              "   15.00    20.00  -1.23456E-04\n"
              "   20.00    20.00   0.00000E+00\n"
              "   10.00    20.50   9.87654E+04\n"
              "   15.00    20.50   2.00000E+00\n"
              "   20.00    20.50  -7.25000E+00\n");
}

TEST(DensityTable, WithPdbAtomsAndEmptyDirections) {
    const std::vector<PdbAtom> atoms = {atom("GLY", 7, "N", 51, 0, 0, 0),
                                        atom("LYS", 42, "CA", 317, 1, 2, 3)};
    PolarGrid grid(1, 4);
    for (int j = 0; j < 4; ++j) grid[static_cast<size_t>(j)] = {static_cast<double>(j), 5.0};
    talvex::Roadmap roadmap(4, 0.0);
    roadmap.radius[1] = talvex::UNSET;  // no atom: 0 for roadmap mode 1, +UNSET for the others
    roadmap.atom[2] = 1;                // an atom, no operators
    roadmap.radius[2] = 123.456;
    roadmap.atom[3] = 1;                // the same atom in copy 2
    roadmap.copy[3] = 2;
    roadmap.radius[3] = 99.5;
    const talvex::PerDirection<double> values{0.25, -1.0, -2.5, 0.125};
    RunOptions options;
    options.pdb_given = true;
    const Matrices none;
    const std::string no_matrix =
        std::string(PDB_HEADING) +
        "    0.00     5.00     0.000      N/A         N/A        N/A      N/A      N/A     N/A "
        " 2.50000E-01\n"
        "    1.00     5.00  340282346638528859811704183484516925440.000      N/A         N/A "
        "       N/A      N/A      N/A     N/A -1.00000E+00\n"
        "    2.00     5.00   123.456   LYS /  42   CA /  317    1.000    2.000    3.000    0  "
        "-2.50000E+00\n"
        "    3.00     5.00    99.500   LYS /  42   CA /  317    1.000    2.000    3.000    2  "
        " 1.25000E-01\n";
    EXPECT_EQ(table(grid, &values, &roadmap, atoms, none, options), no_matrix);

    // With a matrix file the atom is shown where it was found: moved by the
    // operator of its copy, then by the skew matrix.
    Matrices m;
    m.entries.resize(6);
    std::vector<talvex::MatrixEntry>& set = m.entries;
    set[0].transform.rot[0][0] = set[0].transform.rot[1][1] = set[0].transform.rot[2][2] = 1.0;  // skew: shift by 10 in x
    set[0].transform.vec[0] = 10.0;
    set[1].transform.rot[0][0] = set[1].transform.rot[1][1] = set[1].transform.rot[2][2] = 1.0;  // operator 1: identity
    set[2].transform.rot[0][1] = -1.0;                                      // operator 2: 90 about z
    set[2].transform.rot[1][0] = 1.0;
    set[2].transform.rot[2][2] = 1.0;
    set[2].transform.vec[2] = 100.0;
    m.skew_n = 1;
    m.ncs_n = 2;
    // Without -m (matrix_given) the atoms are listed as read.
    EXPECT_EQ(table(grid, &values, &roadmap, atoms, m, options), no_matrix);
    options.matrix_given = true;
    const std::string out = table(grid, &values, &roadmap, atoms, m, options);
    // (1, 2, 3) -> operator 2: (-2, 1, 103) -> skew: (8, 1, 103)
    EXPECT_NE(out.find("    3.00     5.00    99.500   LYS /  42   CA /  317    8.000    1.000  "
                       "103.000    2   1.25000E-01\n"),
              std::string::npos)
        << out;
    // Copy 0 (no operator): only the skew matrix.
    EXPECT_NE(out.find("    2.00     5.00   123.456   LYS /  42   CA /  317   11.000    2.000  "
                       "  3.000    0  -2.50000E+00\n"),
              std::string::npos)
        << out;
}

TEST(DensityTable, ExactlyOneLinePerGridPointEveryValue0WithoutValues) {
    const PolarGrid grid(4, 7);
    const talvex::Roadmap roadmap(grid.size(), 0.0);
    for (bool pdb : {false, true}) {
        RunOptions options;
        options.pdb_given = pdb;
        const Matrices none;
        const std::string out = table(grid, nullptr, pdb ? &roadmap : nullptr, {}, none, options);
        EXPECT_EQ(count_of(out, "\n"), 1 + 28) << pdb;
        EXPECT_EQ(count_of(out, " 0.00000E+00\n"), 28) << pdb;
    }
}

}  // namespace
