#include "geometry/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "control/fatal.h"
#include "control/verbose.h"
#include "geometry/polar.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_file;
using talvex_test::capture_stdout;
using talvex_test::fatal_code;

namespace {

struct Rot {
    double r[3][3];
};

MatrixSet set_with(const Rot& rot, size_t size = 3) {
    MatrixSet set(size);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) set[0].rot[i][j] = rot.r[i][j];
    return set;
}

// A rotation given by its axis angles under polar, as a file with six
// decimals would hold it.
MatrixSet six_decimals(int polar, double theta, double phi, double kappa) {
    MatrixSet set(3);
    set[0].theta = theta;
    set[0].phi = phi;
    set[0].kappa = kappa;
    polar_rot2std_mat(set, polar, 0);
    for (auto& row : set[0].rot)
        for (double& v : row) v = std::round(v * 1e6) / 1e6;
    return set;
}

TEST(MatrixAngles, RotationsOfKnownAxisAndAngle) {
    struct Case {
        const char* what;
        int polar;
        Rot rot;
        double theta, phi, kappa;
    } cases[] = {
        {"identity", 1, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0, 0, 0},
        {"identity", 2, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0, 0, 0},
        {"90 about +Z", 1, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, 90, 90, 90},
        {"90 about +Z", 2, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, 90, 270, 90},
        {"90 about -Z", 1, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, 90, 270, 90},
        {"90 about +Y", 1, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, 90, 0, 90},
        {"120 about (1,1,1)", 1, {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}, std::acos(1 / std::sqrt(3.0)) * 180 / M_PI, 45,
         120},
        // about the pole of the convention
        {"72 about X", 1, {{{1, 0, 0}, {0, std::cos(1.2566370614359172), -std::sin(1.2566370614359172)},
                            {0, std::sin(1.2566370614359172), std::cos(1.2566370614359172)}}}, 0, 90, 72},
        {"90 about Y", 2, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, 0, 270, 90},
        {"two-fold about Y", 1, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, 90, 0, 180},
        {"two-fold about Z", 1, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, 90, 90, 180},
        {"two-fold about X", 2, {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, 90, 0, 180},
        {"two-fold about (1,0,-1)", 2, {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}}, 90, 45, 180},
        // a two-fold off the pole: the side of the pole is the one given
        {"two-fold about (1,1,0)", 1, {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, 45, 0, 180},
        {"two-fold about (-1,1,0)", 1, {{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}}, 45, 180, 180},
        {"two-fold about (1,1,0)", 2, {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, 45, 0, 180},
        {"two-fold about (0,1,1)", 2, {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}}, 45, 270, 180},
    };
    for (const Case& c : cases) {
        MatrixSet set = set_with(c.rot);
        std_mat2polar_rot(set, c.polar, 0);
        EXPECT_NEAR(set[0].theta, c.theta, 1e-9) << c.what << " polar " << c.polar;
        EXPECT_NEAR(set[0].phi, c.phi, 1e-9) << c.what << " polar " << c.polar;
        EXPECT_NEAR(set[0].kappa, c.kappa, 1e-9) << c.what << " polar " << c.polar;
    }
}

TEST(MatrixAngles, AnglesToMatrixAndBackForOrdinaryRotations) {
    for (int polar : {1, 2}) {
        for (double theta : {10.0, 45.0, 90.0, 135.0, 170.0}) {
            for (double phi : {0.0, 30.0, 100.0, 200.0, 350.0}) {
                for (double kappa : {1.0, 72.0, 120.0, 144.0, 179.0}) {
                    MatrixSet set(2);
                    set[0].theta = theta;
                    set[0].phi = phi;
                    set[0].kappa = kappa;
                    polar_rot2std_mat(set, polar, 0);
                    set[0].theta = set[0].phi = set[0].kappa = -1;
                    std_mat2polar_rot(set, polar, 0);
                    EXPECT_NEAR(set[0].theta, theta, 1e-9) << polar << " " << theta << " " << phi << " " << kappa;
                    EXPECT_NEAR(set[0].phi, phi, 1e-9) << polar << " " << theta << " " << phi << " " << kappa;
                    EXPECT_NEAR(set[0].kappa, kappa, 1e-9) << polar << " " << theta << " " << phi << " " << kappa;
                }
            }
        }
    }
}

// Six decimals lose the axis where the formulas lean on a small element:
// the trace near 180 degrees, acos near the pole, a two-fold's pole row when
// the axis is nearly perpendicular to the pole.
TEST(MatrixAngles, SixDecimalMatricesKeepAngleAndAxisToAThousandthDegree) {
    struct Case {
        const char* what;
        int polar;
        double theta, phi, kappa;
    } cases[] = {
        {"two-fold", 1, 66.61, 149.15, 180},
        {"two-fold nearly perpendicular to the pole", 1, 89.99, 37, 180},
        {"two-fold nearly perpendicular to the pole", 2, 89.99, 37, 180},
        {"two-fold read as perpendicular to the pole", 1, 90, 0.0125, 180},
        {"two-fold read as perpendicular to the pole", 2, 90, 0.0125, 180},
        {"five-fold close to the pole", 1, 0.1, 77, 72},
        {"five-fold close to the pole", 2, 0.1, 77, 144},
        {"three-fold close to the far pole", 1, 179.9, 10, 120},
    };
    for (const Case& c : cases) {
        MatrixSet set = six_decimals(c.polar, c.theta, c.phi, c.kappa);
        std_mat2polar_rot(set, c.polar, 0);
        const MatrixEntry& m = set[0];
        EXPECT_NEAR(m.kappa, c.kappa, ANGLE_PRECISION) << c.what << " polar " << c.polar;
        double off = angle_btween(c.polar, m.theta, m.phi, c.theta, c.phi);
        if (c.kappa == 180) off = std::min(off, 180 - off);  // either direction of a two-fold
        EXPECT_LT(off, ANGLE_PRECISION) << c.what << " polar " << c.polar << ": " << m.theta << " " << m.phi;
        EXPECT_FALSE(std::isnan(m.theta) || std::isnan(m.phi) || std::isnan(m.kappa)) << c.what;
    }
    // (trace - 1) / 2 just below -1 is still a rotation by 180 degrees.
    MatrixSet set = set_with({{{-1.0000005, 0, 0}, {0, -1.0000005, 0}, {0, 0, 1}}});
    std_mat2polar_rot(set, 1, 0);
    EXPECT_EQ(set[0].kappa, 180.0);
    EXPECT_FALSE(std::isnan(set[0].theta) || std::isnan(set[0].phi));
}

// The second operator of the manual's example file: its trace is 0, so it
// turns by 120 degrees (a three-fold) about (1.618034, 0, 0.618034) / sqrt(3).
// Three turns come back to the start, and the inverse is the transpose.
TEST(MatrixAngles, OperatorOfTheManualComposesAndInverts) {
    const Rot fivefold{{{0.809016994375, -0.309016994375, 0.500000000000},
                        {0.309016994375, -0.500000000000, -0.809016994375},
                        {0.500000000000, 0.809016994375, -0.309016994375}}};
    MatrixSet set = set_with(fivefold, 4);
    std_mat2polar_rot(set, 1, 0);
    EXPECT_NEAR(set[0].kappa, 120.0, 1e-9);
    EXPECT_NEAR(set[0].theta, std::acos(1.618034 / std::sqrt(3.0)) * 180 / std::acos(-1.0), 1e-5);
    EXPECT_NEAR(set[0].phi, 90.0, 1e-9);

    // R^3 = I, built up through the scratch entry.
    set[1] = set[0];
    for (int turn = 2; turn <= 3; ++turn) {
        multiplymtrix(set, 1, 0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) set[1].rot[i][j] = set.back().rot[i][j];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(set[1].rot[i][j], i == j ? 1.0 : 0.0, 1e-11);

    matrixinv(set, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(set.back().rot[i][j], fivefold.r[j][i], 1e-11);
}

TEST(MatrixTransform, ModesForwardRotationAndInverse) {
    // 90 degrees about +Z, then a shift.
    MatrixSet set = set_with({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, 4);
    set[0].vec[0] = 1;
    set[0].vec[1] = 2;
    set[0].vec[2] = 3;
    MatrixEntry& scratch = set[3];
    scratch.use = 7;
    scratch.theta = 1;
    scratch.phi = 2;
    scratch.kappa = 3;
    struct Case {
        int mode;
        Vec3 in, out;
    } cases[] = {
        {TRANSFORM_FORWARD, {1, 0, 0}, {1, 3, 3}},
        {4, {1, 0, 0}, {1, 3, 3}},
        {-1, {1, 0, 0}, {1, 3, 3}},
        {TRANSFORM_ROTATE, {1, 0, 0}, {0, 1, 0}},
        {TRANSFORM_INVERSE, {1, 3, 3}, {1, 0, 0}},
        {TRANSFORM_INVERSE_ROTATE, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        double x = c.in.x, y = c.in.y, z = c.in.z;
        transformation(x, y, z, set, 0, c.mode);
        EXPECT_NEAR(x, c.out.x, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(y, c.out.y, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(z, c.out.z, 1e-12) << "mode " << c.mode;
    }
    // The inverse stays in the scratch entry; its use and angles do not change.
    const double inverse[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(scratch.rot[i][j], inverse[i][j], 1e-12);
    EXPECT_NEAR(scratch.vec[0], -2, 1e-12);
    EXPECT_NEAR(scratch.vec[1], 1, 1e-12);
    EXPECT_NEAR(scratch.vec[2], -3, 1e-12);
    EXPECT_EQ(scratch.use, 7);
    EXPECT_EQ(scratch.theta, 1);
    EXPECT_EQ(scratch.phi, 2);
    EXPECT_EQ(scratch.kappa, 3);
}

TEST(MatrixTransform, InverseThenForwardReturnsThePoint) {
    MatrixSet set = six_decimals(1, 37, 250, 144);
    set[0].vec[0] = 72.2;
    set[0].vec[1] = -0.02;
    set[0].vec[2] = 72.6;
    double x = 10, y = -20, z = 30;
    transformation(x, y, z, set, 0, TRANSFORM_INVERSE);
    transformation(x, y, z, set, 0, TRANSFORM_FORWARD);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, -20, 1e-9);
    EXPECT_NEAR(z, 30, 1e-9);
}

TEST(MatrixTransform, MapMatrixFollowsItsUse) {
    struct Case {
        int index;
        int use;
        Vec3 out;
    } cases[] = {
        {-1, 1, {1, 0, 0}},  // no matrix
        {0, 1, {1, 3, 3}},   // forward
        {0, 2, {-2, 0, -3}}, // inverted: rot^-1 (p - vec)
        {0, 0, {1, 0, 0}},   // not used
        {0, 3, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        MatrixSet set = set_with({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
        set[0].vec[0] = 1;
        set[0].vec[1] = 2;
        set[0].vec[2] = 3;
        set[0].use = c.use;
        MapRecord map;
        map.matrix_index = c.index;
        double x = 1, y = 0, z = 0;
        apply_map_matrix(x, y, z, set, map);
        EXPECT_NEAR(x, c.out.x, 1e-12) << c.index << " use " << c.use;
        EXPECT_NEAR(y, c.out.y, 1e-12) << c.index << " use " << c.use;
        EXPECT_NEAR(z, c.out.z, 1e-12) << c.index << " use " << c.use;
    }
}

TEST(MatrixTransform, ProductIsFirstTimesSecondIntoScratch) {
    MatrixSet set(3);
    const Rot about_z = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    const Rot about_x = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            set[0].rot[i][j] = about_z.r[i][j];
            set[1].rot[i][j] = about_x.r[i][j];
        }
    set[2].vec[0] = 5;
    multiplymtrix(set, 0, 1);
    const double z_times_x[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(set[2].rot[i][j], z_times_x[i][j]) << i << j;
    EXPECT_EQ(set[2].vec[0], 5);
}

TEST(MatrixTransform, EntryOutsideTheSetIsRefused) {
    MatrixSet set(3);
    double x = 0, y = 0, z = 0;
    EXPECT_THROW(transformation(x, y, z, set, 3, TRANSFORM_FORWARD), std::out_of_range);
    EXPECT_THROW(std_mat2polar_rot(set, 1, -1), std::out_of_range);
    MatrixSet none;
    EXPECT_THROW(multiplymtrix(none, 0, 0), std::out_of_range);
}

TEST(MatrixLu, InverseOfAMatrixThatNeedsPivoting) {
    const SquareMatrix a = {{0, 2, 1, 0}, {1, 0, 0, 3}, {0, 0, 4, 1}, {2, 1, 0, 0}};
    SquareMatrix y;
    invmatrix(a, y);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[i][k] * y[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;
        }
}

TEST(MatrixLu, ZeroRowEndsTheRunOtherSingularMatricesGoThrough) {
    verbose = 0;
    SquareMatrix zero_row = {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
    std::vector<int> indx;
    double d;
    std::string out;
    EXPECT_EQ(fatal_code([&] { ludcmp(zero_row, indx, d); }, &out), 55);
    EXPECT_EQ(out, "Singular matrix in routine ludcmp\nerror code 55\n");

    // Inverting an entry that was never filled is the same fault.
    MatrixSet set(2);
    double x = 1, y = 2, z = 3;
    EXPECT_EQ(fatal_code([&] { transformation(x, y, z, set, 0, TRANSFORM_INVERSE); }, &out), 55);

    SquareMatrix rank_two = {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}};
    EXPECT_EQ(fatal_code([&] { ludcmp(rank_two, indx, d); }, &out), 0);
    EXPECT_EQ(out, "");
    for (const auto& row : rank_two)
        for (double v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST(MatrixPrint, Layout) {
    MatrixSet set(3);
    MatrixEntry& m = set[1];
    const double rot[3][3] = {{1, 0, 0}, {0, 0.5, -0.866025403784}, {0, 0.866025403784, 0.5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.rot[i][j] = rot[i][j];
    m.vec[0] = 144.34027;
    m.vec[1] = -69.17376;
    m.vec[2] = 0.25;
    m.theta = 0;
    m.phi = 90;
    m.kappa = 60;
    const std::string out = capture_file([&](std::FILE* f) { printmatrix(f, set, 1); });
    EXPECT_EQ(out,
              "Matrix No. 1\n"
              "Rotation: \n"
              "   1.000000000000  0.000000000000  0.000000000000\n"
              "   0.000000000000  0.500000000000 -0.866025403784\n"
              "   0.000000000000  0.866025403784  0.500000000000\n"
              "Translation: \n"
              "  144.340270000000 -69.173760000000  0.250000000000\n"
              "Polar angles (Theta, Phi, Kapa):\n"
              "   0.000000000000 90.000000000000 60.000000000000\n");
}

}  // namespace
