// Symmetry axes from a real capsid's NCS operators, the asymmetric-unit
// borders and the user's own marks, drawn by the built program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

void expect_renders(const std::string& path) {
    std::string log;
    EXPECT_TRUE(gs_renders(path, &log)) << path << "\n" << log;
}

// Symbols placed on the page, per fold, for symbol size 6.
int placed(const std::string& ps, int fold) {
    return count_of(ps, " symbl" + std::to_string(fold) + "_6\n");
}

TEST(Symmetry, WholeSphereShowsEveryIcosahedralAxisOfRealOperators) {
    for (const char* file : {"3r0r_ncs.def", "3r0r_ncs_ideal.def", "1f2n_ncs.def", "1f2n_ncs_ideal.def"}) {
        for (const char* polar : {"1", "2"}) {
            TempDir dir;
            const RunResult r = run_talvex({"-v", "0", "-S", polar, "-Pbeg", "0", "-Pend", "360", "-m",
                                            data_path(file), "-s", "2", "-O", "out.ps"},
                                           dir.path());
            ASSERT_EQ(r.status, 1) << file << "\n" << r.out;
            const std::string ps = read_file(dir.file("out.ps"));
            EXPECT_EQ(placed(ps, 5), 12) << file << " polar " << polar;
            EXPECT_EQ(placed(ps, 3), 20) << file << " polar " << polar;
            EXPECT_EQ(placed(ps, 2), 30) << file << " polar " << polar;
            EXPECT_NE(ps.find("%% Draw the asymetric unit borders\n"), std::string::npos);
            EXPECT_FALSE(has_bad_number(ps)) << file;
            expect_renders(dir.file("out.ps"));
        }
    }
}

// The demo's region holds one 5-fold of the real operators and none of the
// 3-folds its borders run to: the five sides of its units go from the symbol
// to the frame, cut there by the region's clip path.
TEST(Symmetry, ARegionAroundOneFiveFoldShowsItsUnitsToTheFrame) {
    TempDir dir;
    const RunResult r = run_talvex({"-v", "0", "-m", data_path("3r0r_ncs.def"), "-s", "2", "-D", "1", "-Pbeg", "35",
                                    "-Pend", "80", "-Tbeg", "60", "-Tend", "105", "-O", "out.ps"},
                                   dir.path());
    ASSERT_EQ(r.status, 1) << r.out;
    const std::string ps = read_file(dir.file("out.ps"));
    EXPECT_EQ(placed(ps, 5), 1);
    EXPECT_EQ(placed(ps, 3) + placed(ps, 2), 0);
    const std::string marker = "%% Draw the asymetric unit borders that leave the region, cut at its frame\n";
    const size_t across = ps.find(marker);
    ASSERT_NE(across, std::string::npos);
    const std::string section = ps.substr(across, ps.find("%% End of Drawing the Symmetry Axes") - across);
    EXPECT_EQ(count_of(section, " closepath clip newpath\n"), 1);
    EXPECT_EQ(count_of(section, " stroke\n"), 5);
    EXPECT_FALSE(has_bad_number(ps));
    expect_renders(dir.file("out.ps"));
}

TEST(Symmetry, MatrixReportsAndTheDefaultHemisphere) {
    TempDir dir;
    const std::string def = data_path("3r0r_ncs.def");
    RunResult r = run_talvex({"-m", def, "-s", "2", "-O", "out.ps"}, dir.path());
    ASSERT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("******************  Matrix Input   *******************\nInput Matrix file: " + def +
                         "\nNumber of Matrices: 60\n"),
              std::string::npos)
        << r.out;
    const std::string ps = read_file(dir.file("out.ps"));
    EXPECT_NE(ps.find("%% Symmetry symbols\n"), std::string::npos);
    for (const char* proc : {" /symbl2_6 ", " /symbl3_6 ", " /symbl5_6 "}) EXPECT_NE(ps.find(proc), std::string::npos);
    EXPECT_NE(ps.find(" ( Number of Matrices: 60) show\n"), std::string::npos);
    // Half the sphere, boundaries included: some of every fold, fewer than all.
    for (int fold : {2, 3, 5}) {
        EXPECT_GT(placed(ps, fold), 0) << fold;
    }
    EXPECT_LT(placed(ps, 5), 12);
    expect_renders(dir.file("out.ps"));

    // Verbose 2 prints every operator in the matrix layout.
    r = run_talvex({"-v", "2", "-m", def, "-O", "v2.ps"}, dir.path());
    ASSERT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Read matrices from " + def + "\n"), std::string::npos);
    EXPECT_EQ(count_of(r.out, "Rotation: \n"), 60);
    EXPECT_NE(r.out.find("Matrix No. 59\nRotation: \n"), std::string::npos);

    // -s 1 draws the symbols but no borders; no -s draws neither.
    r = run_talvex({"-v", "0", "-m", def, "-s", "1", "-O", "s1.ps"}, dir.path());
    ASSERT_EQ(r.status, 1);
    std::string s1 = read_file(dir.file("s1.ps"));
    EXPECT_GT(placed(s1, 5), 0);
    EXPECT_EQ(s1.find("asymetric unit borders"), std::string::npos);
    r = run_talvex({"-v", "0", "-m", def, "-O", "s0.ps"}, dir.path());
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir.file("s0.ps")).find("symmetry axes"), std::string::npos);
}

TEST(Symmetry, MatrixFileErrorsEndTheRunWithTheirCodes) {
    TempDir dir;
    RunResult r = run_talvex({"-v", "0", "-m", "nothere.def", "-O", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.out.find("Can not open the matrix file of nothere.def\nerror code 4\n"), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists(dir.file("out.ps")));

    write_file(dir.file("short.def"), "{===>} skew_use=false;\n{===>} ncs_op_1=true;\n");
    r = run_talvex({"-v", "0", "-m", "short.def", "-O", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 117);
    EXPECT_NE(r.out.find("EOF, cannot find the No. 1 matrix!!! Aborting!!!\nerror code 117\n"), std::string::npos);

    // Too many operators for -M.
    r = run_talvex({"-v", "0", "-M", "5", "-m", data_path("3r0r_ncs.def"), "-O", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 111);
    EXPECT_NE(r.out.find("Please use -M to increase the matrix_max!!!\n"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("out.ps")));
}

TEST(Symmetry, UserMarksAreDrawnOnTop) {
    TempDir dir;
    const RunResult r =
        run_talvex({"-v", "0", "-Pbeg", "50", "-Pend", "130", "-Tbeg", "50", "-Tend", "130", "-N", "2", "60.0", "70.0",
                    "4", "12", "16", "80.0", "115.0", "6", "10", "5", "-L", "2", "60.0", "70.0", "80.0", "115.0", "0",
                    "3", "90", "90", "90", "90", "1", "1", "-F", "2", "115.0", "70.0", "20", "0",
                    "Happy (New) Year\\", "50", "70", "10", "0", "on-the-edge", "-O", "marks.ps"},
                   dir.path());
    ASSERT_EQ(r.status, 1) << r.out;
    const std::string ps = read_file(dir.file("marks.ps"));
    const size_t axes = ps.find("%% Add customer Axes\n");
    const size_t lines = ps.find("%% Add customer Lines\n");
    const size_t labels = ps.find("%% Add customer Labels\n");
    ASSERT_NE(axes, std::string::npos);
    ASSERT_NE(lines, std::string::npos);
    ASSERT_NE(labels, std::string::npos);
    EXPECT_LT(ps.find("%% End of Drawing the Grids"), axes);
    EXPECT_LT(axes, lines);
    EXPECT_LT(lines, labels);
    EXPECT_NE(ps.find(" symbl4_12\n"), std::string::npos);
    EXPECT_NE(ps.find(" symbl6_10\n"), std::string::npos);
    EXPECT_NE(ps.find(" (Happy \\(New\\) Year\\\\) show\n"), std::string::npos);
    EXPECT_EQ(ps.find("on-the-edge"), std::string::npos);  // theta on the region's edge is not labelled
    EXPECT_FALSE(has_bad_number(ps));
    expect_renders(dir.file("marks.ps"));
}

}  // namespace
