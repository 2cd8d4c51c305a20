// The radial projection run end to end: analytic maps written here, sampled
// by the program, and the -v 2 table compared with values worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

const double PI = std::acos(-1.0);


struct Row {
    double theta, phi, value;
};

// The density table of -v 2 without a PDB: heading, then one row per direction.
std::vector<Row> density_table(const std::string& out) {
    std::vector<Row> rows;
    const size_t at = out.find("   Theta     Phi     Density\n");
    if (at == std::string::npos) return rows;
    std::istringstream in(out.substr(at));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        Row r;
        if (std::sscanf(line.c_str(), " %lf %lf %lf", &r.theta, &r.phi, &r.value) != 3) break;
        rows.push_back(r);
    }
    return rows;
}

// The direction of (theta, phi) with theta from +X and phi from +Y toward +Z.
void direction(double theta, double phi, double u[3]) {
    const double t = theta * PI / 180, p = phi * PI / 180;
    u[0] = std::cos(t);
    u[1] = std::sin(t) * std::cos(p);
    u[2] = std::sin(t) * std::sin(p);
}

double ramp(double x, double y, double z) {
    return 2.0 + 0.5 * x - 0.25 * y + 0.1 * z;
}

TEST(Radial, RampMapGivesTheMeanOfTheSampledRadii) {
    TempDir dir;
    write_file(dir.file("ramp.mrc"), mrc_cube(41, -20, 1.0f, ramp));
    // Radii 3, 4, ..., 9: 10 is not sampled.
    const RunResult r = run_talvex({"-v", "2", "-D", "15", "-Rbeg", "3", "-Rend", "10", "-Rstep", "1", "-Rmod", "1",
                                    "-C", "0", "8", "0.5", "1", "0", "ramp.mrc", "out.ps"},
                                   dir.path());
    ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
    const std::vector<Row> rows = density_table(r.out);
    ASSERT_EQ(rows.size(), 13u * 13u);
    for (const Row& row : rows) {
        double u[3];
        direction(row.theta, row.phi, u);
        // Trilinear interpolation reproduces a linear map; the mean of f(R u) is f at the mean radius 6.
        const double expected = ramp(6 * u[0], 6 * u[1], 6 * u[2]);
        EXPECT_NEAR(row.value, expected, 1e-5 * std::fabs(expected) + 1e-6) << row.theta << " " << row.phi;
    }
    EXPECT_NE(r.out.find("*******************     Output     *******************\n"
                         "Output electron density map in the limit range:\n"),
              std::string::npos);
    const std::string ps = read_file(dir.file("out.ps"));
    EXPECT_NE(ps.find("%% Drawing the Coutour of Map\n"), std::string::npos);
    EXPECT_GT(count_of(ps, " stroke\n"), 50);
    EXPECT_NE(ps.find(" (Inputted Map:) show\n"), std::string::npos);
    EXPECT_FALSE(has_bad_number(ps));
    std::string log;
    EXPECT_TRUE(gs_renders(dir.file("out.ps"), &log)) << log;
}

// Mean translation of the NCS operators of an ncs.def file.
void mean_translation(const std::string& def, double t[3]) {
    const std::string text = read_file(def);
    t[0] = t[1] = t[2] = 0;
    int n = 0;
    for (size_t at = text.find("ncs_vector_"); at != std::string::npos; at = text.find("ncs_vector_", at + 1)) {
        double v[3];
        const size_t open = text.find('(', at);
        if (std::sscanf(text.c_str() + open + 1, "%lf %lf %lf", &v[0], &v[1], &v[2]) != 3) continue;
        for (int a = 0; a < 3; ++a) t[a] += v[a];
        ++n;
    }
    for (int a = 0; a < 3; ++a) t[a] /= n;
}

// A map whose box starts at grid index 0, with the particle centre in the
// middle of the box, is centred by a map matrix of identity rotation and the
// centre as its vector: the worked example of the README.
TEST(Radial, MapMatrixCentresAMapWhoseParticleIsInTheMiddleOfTheBox) {
    TempDir dir;
    const double c = 20.0;  // 41 voxels of 1 A from index 0: the centre is at 20 A
    write_file(dir.file("boxed.mrc"),
               mrc_cube(41, 0, 1.0f, [c](double x, double y, double z) { return ramp(x - c, y - c, z - c); }));
    write_file(dir.file("centre.def"),
               "{===>} map_use=true;\n"
               "{===>} map_matrix=( 1.0 0.0 0.0 )\n"
               "                  ( 0.0 1.0 0.0 )\n"
               "                  ( 0.0 0.0 1.0 );\n"
               "\n"
               "{===>} map_vector=( 20.0 20.0 20.0 );\n");
    const RunResult r = run_talvex({"-v", "2", "-D", "20", "-m", "centre.def", "-Rbeg", "3", "-Rend", "10", "-Rstep",
                                    "1", "-Rmod", "1", "-C", "0", "8", "0.5", "1", "0", "boxed.mrc", "out.ps"},
                                   dir.path());
    ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
    const std::vector<Row> rows = density_table(r.out);
    ASSERT_EQ(rows.size(), 10u * 10u);
    for (const Row& row : rows) {
        double u[3];
        direction(row.theta, row.phi, u);
        const double expected = ramp(6 * u[0], 6 * u[1], 6 * u[2]);
        EXPECT_NEAR(row.value, expected, 1e-5 * std::fabs(expected) + 1e-6) << row.theta << " " << row.phi;
    }
}

// Unit three-fold axes (both senses) of the operators of an ncs.def file: the
// rotations by 120 degrees, whose trace is 0.
std::vector<std::array<double, 3>> threefold_axes(const std::string& def) {
    const std::string text = read_file(def);
    std::vector<std::array<double, 3>> axes;
    for (size_t at = text.find("ncs_matrix_"); at != std::string::npos; at = text.find("ncs_matrix_", at + 1)) {
        double r[3][3];
        size_t pos = at;
        for (auto& row : r) {
            pos = text.find('(', pos) + 1;
            std::sscanf(text.c_str() + pos, "%lf %lf %lf", &row[0], &row[1], &row[2]);
        }
        if (std::fabs(r[0][0] + r[1][1] + r[2][2]) > 1e-6) continue;
        std::array<double, 3> n = {r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& v : n) v /= len;
        axes.push_back(n);
        axes.push_back({-n[0], -n[1], -n[2]});
    }
    return axes;
}

// On the icosahedral shell the fixed radius is that of the vertices; every
// direction meets the face around its nearest three-fold axis at
// R * inradius / circumradius / cos(angle to that axis).
TEST(Radial, IcosahedralShellFollowsTheNearestFace) {
    TempDir dir;
    write_file(dir.file("ramp.mrc"), mrc_cube(41, -20, 1.0f, ramp));
    const std::string def = data_path("3r0r_ncs_ideal.def");
    const auto axes = threefold_axes(def);
    ASSERT_EQ(axes.size(), 40u);
    const RunResult r = run_talvex({"-v", "2", "-D", "15", "-m", def, "-I", "-Rfix", "12", "-Rmod", "2", "-C", "0",
                                    "8", "1", "1", "0", "ramp.mrc", "out.ps"},
                                   dir.path());
    ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
    const std::vector<Row> rows = density_table(r.out);
    ASSERT_EQ(rows.size(), 13u * 13u);
    const double in_over_circum = (3 + std::sqrt(5.0)) / (std::sqrt(3.0) * std::sqrt(10 + 2 * std::sqrt(5.0)));
    for (const Row& row : rows) {
        double u[3];
        direction(row.theta, row.phi, u);
        double best = -2;
        for (const auto& a : axes) best = std::max(best, a[0] * u[0] + a[1] * u[1] + a[2] * u[2]);
        const double R = 12 * in_over_circum / best;
        const double expected = ramp(R * u[0], R * u[1], R * u[2]);
        EXPECT_NEAR(row.value, expected, 1e-4) << row.theta << " " << row.phi;
    }
}

TEST(Radial, ModesSumFixedRadiusAndNcsAverage) {
    TempDir dir;
    write_file(dir.file("ramp.mrc"), mrc_cube(41, -20, 1.0f, ramp));
    struct Case {
        std::vector<std::string> args;
        std::function<double(const double u[3])> expected;
    };
    const std::string def = data_path("3r0r_ncs_ideal.def");
    double t[3];
    mean_translation(def, t);
    const double ncs_mean = ramp(t[0], t[1], t[2]);
    const Case cases[] = {
        // Sum over the radii 3..9: seven times the value at the mean radius.
        {{"-Rbeg", "3", "-Rend", "10", "-Rstep", "1", "-Rmod", "0"},
         [](const double u[3]) { return 7 * ramp(6 * u[0], 6 * u[1], 6 * u[2]); }},
        // One radius.
        {{"-Rfix", "7.5", "-Rmod", "2"}, [](const double u[3]) { return ramp(7.5 * u[0], 7.5 * u[1], 7.5 * u[2]); }},
        // The mean of the 60 rotations of the group is zero: only the map at the operators' mean
        // translation survives.
        {{"-m", def, "-A", "1", "-Rbeg", "3", "-Rend", "10", "-Rstep", "1", "-Rmod", "1"},
         [ncs_mean](const double*) { return ncs_mean; }},
        // No roadmap atoms: nothing to sample at their radius.
        {{"-Rmod", "3"}, [](const double*) { return 0.0; }},
        // The radial range is empty.
        {{"-Rbeg", "10", "-Rend", "5"}, [](const double*) { return 0.0; }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-v", "2", "-D", "20"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("ramp.mrc");
        args.push_back("out.ps");
        const RunResult r = run_talvex(args, dir.path());
        ASSERT_EQ(r.status, 1) << c.args[0] << "\n" << r.out.substr(0, 2000);
        const std::vector<Row> rows = density_table(r.out);
        ASSERT_EQ(rows.size(), 10u * 10u) << c.args[0];
        for (const Row& row : rows) {
            double u[3];
            direction(row.theta, row.phi, u);
            const double e = c.expected(u);
            EXPECT_NEAR(row.value, e, 1e-5 * std::fabs(e) + 1e-5) << c.args[0] << " " << row.theta << " " << row.phi;
        }
    }
}

TEST(Radial, AdditionalMapsAreSampledAndContouredInTurn) {
    TempDir dir;
    write_file(dir.file("ramp.mrc"), mrc_cube(41, -20, 1.0f, ramp));
    write_file(dir.file("flat.mrc"), mrc_cube(21, -10, 1.0f, [](double, double, double) { return 3.0; }));
    const RunResult r = run_talvex({"-v", "1", "-E", "1", "-e0", "flat.mrc", "-R0beg", "2", "-R0end", "8", "-C0", "1",
                                    "5", "1", "3", "1", "-Rbeg", "3", "-Rend", "10", "-C", "0", "8", "1", "2", "0",
                                    "ramp.mrc", "out.ps"},
                                   dir.path());
    ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
    // A constant map: every direction 3, so the rmsd is exactly 0 (never NaN).
    EXPECT_NE(r.out.find("***************  Output additional map 0 ***************\n"
                         "Output electron density map in the limit range:\n"
                         "Density Range:    3.000 -    3.000\n"
                         "Density Averge:    3.000\n"
                         "Density R.M.S.D.:    0.000\n"),
              std::string::npos)
        << r.out;
    const std::string ps = read_file(dir.file("out.ps"));
    EXPECT_EQ(count_of(ps, "%% Drawing the Coutour of Map\n"), 2);
    std::string log;
    EXPECT_TRUE(gs_renders(dir.file("out.ps"), &log)) << log;
}

TEST(Radial, RefusalsOfSamplingThatCannotRun) {
    TempDir dir;
    write_file(dir.file("ramp.mrc"), mrc_cube(21, -10, 1.0f, ramp));
    RunResult r = run_talvex({"-v", "0", "-Rstep", "0", "ramp.mrc", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("The radial range of map ramp.mrc cannot be sampled"), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists(dir.file("out.ps")));

    // -I needs symmetry axes. The refusal comes with the page open: the
    // unfinished page goes, and the earlier page is back under its name.
    write_file(dir.file("out.ps"), "earlier\n");
    r = run_talvex({"-v", "0", "-I", "-C", "0", "1", "0.5", "1", "0", "ramp.mrc", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("axis_n: 0\n"), std::string::npos);
    EXPECT_NE(r.out.find("Do not have any axes to search!!! Aborting!!!\n"
                         "-I option requires axes to be calculated from the matrix file!!!\nerror code 3\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir.file("out.ps")), "earlier\n");
    EXPECT_FALSE(file_exists(dir.file("out.ps.1")));
}

TEST(Radial, OnePagePerNcsOperatorWithQ) {
    TempDir dir;
    write_file(dir.file("ramp.mrc"), mrc_cube(41, -20, 1.0f, ramp));
    const RunResult r = run_talvex({"-v", "0", "-Q", "-D", "20", "-m", data_path("3r0r_ncs_ideal.def"), "-Rbeg", "3",
                                    "-Rend", "10", "-C", "-2", "8", "1", "1", "0", "ramp.mrc", "out.ps"},
                                   dir.path());
    ASSERT_EQ(r.status, 1) << r.out.substr(0, 2000);
    EXPECT_TRUE(file_exists(dir.file("out.ps")));
    for (int k = 1; k <= 60; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "out.ps_%03d", k);
        EXPECT_TRUE(file_exists(dir.file(name))) << name;
    }
    EXPECT_FALSE(file_exists(dir.file("out.ps_061")));
    // The identity operator's page samples the map as it is; another operator's page differs.
    std::string first = read_file(dir.file("out.ps"));
    std::string identity = read_file(dir.file("out.ps_001"));
    std::string other = read_file(dir.file("out.ps_002"));
    auto body = [](const std::string& ps) { return ps.substr(ps.find("%% Drawing the Coutour of Map")); };
    EXPECT_EQ(body(first), body(identity));
    EXPECT_NE(body(first), body(other));
    for (const char* name : {"out.ps_002", "out.ps_060"}) {
        std::string log;
        EXPECT_TRUE(gs_renders(dir.file(name), &log)) << log;
    }
}

}  // namespace
