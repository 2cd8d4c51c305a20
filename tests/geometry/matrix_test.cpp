#include "geometry/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/fatal.h"
#include "core/verbosity.h"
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

constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

MatrixEntry entry_with(const Rot& rot) {
    MatrixEntry m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.rot[i][j] = rot.r[i][j];
    return m;
}

// The rotation by kappa about the axis (theta, phi) under polar (Rodrigues'
// formula).
Rot about_axis(PolarConvention polar, double theta, double phi, double kappa) {
    const Vec3 n = polar2cart(polar, theta, phi);
    const double c = std::cos(kappa * M_PI / 180), s = std::sin(kappa * M_PI / 180), t = 1 - c;
    return {{{c + t * n.x * n.x, t * n.x * n.y - s * n.z, t * n.x * n.z + s * n.y},
             {t * n.x * n.y + s * n.z, c + t * n.y * n.y, t * n.y * n.z - s * n.x},
             {t * n.x * n.z - s * n.y, t * n.y * n.z + s * n.x, c + t * n.z * n.z}}};
}

// A rotation given by its axis angles under polar, as a file with six
// decimals would hold it.
MatrixEntry six_decimals(PolarConvention polar, double theta, double phi, double kappa) {
    Rot rot = about_axis(polar, theta, phi, kappa);
    for (auto& row : rot.r)
        for (double& v : row) v = std::round(v * 1e6) / 1e6;
    return entry_with(rot);
}

TEST(MatrixAngles, RotationsOfKnownAxisAndAngle) {
    struct Case {
        const char* what;
        PolarConvention polar;
        Rot rot;
        double theta, phi, kappa;
    } cases[] = {
        {"identity", FROM_X, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0, 0, 0},
        {"identity", FROM_Y, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0, 0, 0},
        {"90 about +Z", FROM_X, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, 90, 90, 90},
        {"90 about +Z", FROM_Y, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, 90, 270, 90},
        {"90 about -Z", FROM_X, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, 90, 270, 90},
        {"90 about +Y", FROM_X, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, 90, 0, 90},
        {"120 about (1,1,1)", FROM_X, {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
         std::acos(1 / std::sqrt(3.0)) * 180 / M_PI, 45, 120},
        // about the pole of the convention
        {"72 about X", FROM_X, {{{1, 0, 0}, {0, std::cos(1.2566370614359172), -std::sin(1.2566370614359172)},
                                 {0, std::sin(1.2566370614359172), std::cos(1.2566370614359172)}}}, 0, 90, 72},
        {"90 about Y", FROM_Y, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, 0, 270, 90},
        {"two-fold about Y", FROM_X, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, 90, 0, 180},
        {"two-fold about Z", FROM_X, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, 90, 90, 180},
        {"two-fold about X", FROM_Y, {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, 90, 0, 180},
        {"two-fold about (1,0,-1)", FROM_Y, {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}}, 90, 45, 180},
        // a two-fold off the pole: the side of the pole is the one given
        {"two-fold about (1,1,0)", FROM_X, {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, 45, 0, 180},
        {"two-fold about (-1,1,0)", FROM_X, {{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}}, 45, 180, 180},
        {"two-fold about (1,1,0)", FROM_Y, {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, 45, 0, 180},
        {"two-fold about (0,1,1)", FROM_Y, {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}}, 45, 270, 180},
    };
    for (const Case& c : cases) {
        MatrixEntry m = entry_with(c.rot);
        set_polar_angles(m, c.polar, 0);
        const int polar = static_cast<int>(c.polar);
        EXPECT_NEAR(m.theta, c.theta, 1e-9) << c.what << " polar " << polar;
        EXPECT_NEAR(m.phi, c.phi, 1e-9) << c.what << " polar " << polar;
        EXPECT_NEAR(m.kappa, c.kappa, 1e-9) << c.what << " polar " << polar;
    }
}

TEST(MatrixAngles, AnglesOfOrdinaryRotationsFromTheirMatrices) {
    for (PolarConvention polar : {FROM_X, FROM_Y}) {
        for (double theta : {10.0, 45.0, 90.0, 135.0, 170.0}) {
            for (double phi : {0.0, 30.0, 100.0, 200.0, 350.0}) {
                for (double kappa : {1.0, 72.0, 120.0, 144.0, 179.0}) {
                    MatrixEntry m = entry_with(about_axis(polar, theta, phi, kappa));
                    m.theta = m.phi = m.kappa = -1;
                    set_polar_angles(m, polar, 0);
                    const int p = static_cast<int>(polar);
                    EXPECT_NEAR(m.theta, theta, 1e-9) << p << " " << theta << " " << phi << " " << kappa;
                    EXPECT_NEAR(m.phi, phi, 1e-9) << p << " " << theta << " " << phi << " " << kappa;
                    EXPECT_NEAR(m.kappa, kappa, 1e-9) << p << " " << theta << " " << phi << " " << kappa;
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
        PolarConvention polar;
        double theta, phi, kappa;
    } cases[] = {
        {"two-fold", FROM_X, 66.61, 149.15, 180},
        {"two-fold nearly perpendicular to the pole", FROM_X, 89.99, 37, 180},
        {"two-fold nearly perpendicular to the pole", FROM_Y, 89.99, 37, 180},
        {"two-fold read as perpendicular to the pole", FROM_X, 90, 0.0125, 180},
        {"two-fold read as perpendicular to the pole", FROM_Y, 90, 0.0125, 180},
        {"five-fold close to the pole", FROM_X, 0.1, 77, 72},
        {"five-fold close to the pole", FROM_Y, 0.1, 77, 144},
        {"three-fold close to the far pole", FROM_X, 179.9, 10, 120},
    };
    for (const Case& c : cases) {
        MatrixEntry m = six_decimals(c.polar, c.theta, c.phi, c.kappa);
        set_polar_angles(m, c.polar, 0);
        const int polar = static_cast<int>(c.polar);
        EXPECT_NEAR(m.kappa, c.kappa, ANGLE_PRECISION) << c.what << " polar " << polar;
        double off = angle_between(c.polar, m.theta, m.phi, c.theta, c.phi);
        if (c.kappa == 180) off = std::min(off, 180 - off);  // either direction of a two-fold
        EXPECT_LT(off, ANGLE_PRECISION) << c.what << " polar " << polar << ": " << m.theta << " " << m.phi;
        EXPECT_FALSE(std::isnan(m.theta) || std::isnan(m.phi) || std::isnan(m.kappa)) << c.what;
    }
    // (trace - 1) / 2 just below -1 is still a rotation by 180 degrees.
    MatrixEntry m = entry_with({{{-1.0000005, 0, 0}, {0, -1.0000005, 0}, {0, 0, 1}}});
    set_polar_angles(m, FROM_X, 0);
    EXPECT_EQ(m.kappa, 180.0);
    EXPECT_FALSE(std::isnan(m.theta) || std::isnan(m.phi));
}

// The second operator of the manual's example file: its trace is 0, so it
// turns by 120 degrees (a three-fold) about (1.618034, 0, 0.618034) / sqrt(3).
// Three turns come back to the start, and the inverse is the transpose.
TEST(MatrixAngles, OperatorOfTheManualComposesAndInverts) {
    const Rot fivefold{{{0.809016994375, -0.309016994375, 0.500000000000},
                        {0.309016994375, -0.500000000000, -0.809016994375},
                        {0.500000000000, 0.809016994375, -0.309016994375}}};
    MatrixEntry m = entry_with(fivefold);
    set_polar_angles(m, FROM_X, 0);
    EXPECT_NEAR(m.kappa, 120.0, 1e-9);
    EXPECT_NEAR(m.theta, std::acos(1.618034 / std::sqrt(3.0)) * 180 / std::acos(-1.0), 1e-5);
    EXPECT_NEAR(m.phi, 90.0, 1e-9);

    // R^3 = I: three turns of each unit vector bring it back (column j of R^3).
    for (int j = 0; j < 3; ++j) {
        double p[3] = {0, 0, 0};
        p[j] = 1;
        for (int turn = 1; turn <= 3; ++turn) rotate_point(m, p[0], p[1], p[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], i == j ? 1.0 : 0.0, 1e-11) << i << " " << j;
    }

    const MatrixEntry inv = inverse_of(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv.rot[i][j], fivefold.r[j][i], 1e-11);
}

TEST(MatrixTransform, ForwardRotationAndInverse) {
    // 90 degrees about +Z, then a shift.
    MatrixEntry m = entry_with({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
    m.vec[0] = 1;
    m.vec[1] = 2;
    m.vec[2] = 3;
    m.use = MatrixUse::INVERTED;
    m.theta = 1;
    m.phi = 2;
    m.kappa = 3;
    const MatrixEntry inv = inverse_of(m);
    using Apply = std::function<void(double&, double&, double&)>;
    struct Case {
        const char* what;
        Apply apply;
        Vec3 in, out;
    } cases[] = {
        {"forward", [&](double& x, double& y, double& z) { move_point(m, x, y, z); }, {1, 0, 0}, {1, 3, 3}},
        {"rotation", [&](double& x, double& y, double& z) { rotate_point(m, x, y, z); }, {1, 0, 0}, {0, 1, 0}},
        {"inverse", [&](double& x, double& y, double& z) { move_point(inv, x, y, z); }, {1, 3, 3}, {1, 0, 0}},
        {"inverse rotation", [&](double& x, double& y, double& z) { rotate_point(inv, x, y, z); }, {0, 1, 0},
         {1, 0, 0}},
    };
    for (const Case& c : cases) {
        double x = c.in.x, y = c.in.y, z = c.in.z;
        c.apply(x, y, z);
        EXPECT_NEAR(x, c.out.x, 1e-12) << c.what;
        EXPECT_NEAR(y, c.out.y, 1e-12) << c.what;
        EXPECT_NEAR(z, c.out.z, 1e-12) << c.what;
    }
    // The inverse is a forward entry of its own, rot^-1 and -rot^-1 vec,
    // without angles; the entry it came from is left as it was.
    const double inverse[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv.rot[i][j], inverse[i][j], 1e-12);
    EXPECT_NEAR(inv.vec[0], -2, 1e-12);
    EXPECT_NEAR(inv.vec[1], 1, 1e-12);
    EXPECT_NEAR(inv.vec[2], -3, 1e-12);
    EXPECT_EQ(inv.use, MatrixUse::FORWARD);
    EXPECT_EQ(inv.theta, 0);
    EXPECT_EQ(inv.phi, 0);
    EXPECT_EQ(inv.kappa, 0);
    EXPECT_EQ(m.rot[0][1], -1);
    EXPECT_EQ(m.vec[0], 1);
    EXPECT_EQ(m.use, MatrixUse::INVERTED);
}

TEST(MatrixTransform, InverseThenForwardReturnsThePoint) {
    MatrixEntry m = six_decimals(FROM_X, 37, 250, 144);
    m.vec[0] = 72.2;
    m.vec[1] = -0.02;
    m.vec[2] = 72.6;
    double x = 10, y = -20, z = 30;
    move_point(inverse_of(m), x, y, z);
    move_point(m, x, y, z);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, -20, 1e-9);
    EXPECT_NEAR(z, 30, 1e-9);
}

TEST(MatrixTransform, MapMatrixFollowsItsUse) {
    struct Case {
        bool given;
        MatrixUse use;
        Vec3 out;
    } cases[] = {
        {false, MatrixUse::FORWARD, {1, 0, 0}},    // no matrix
        {true, MatrixUse::FORWARD, {1, 3, 3}},     // forward
        {true, MatrixUse::INVERTED, {-2, 0, -3}},  // inverted: rot^-1 (p - vec)
        {true, MatrixUse::UNUSED, {1, 0, 0}},      // not used
    };
    for (const Case& c : cases) {
        MatrixEntry m = entry_with({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
        m.vec[0] = 1;
        m.vec[1] = 2;
        m.vec[2] = 3;
        m.use = c.use;
        double x = 1, y = 0, z = 0;
        apply_map_matrix(x, y, z, c.given ? &m : nullptr);
        const int use = static_cast<int>(c.use);
        EXPECT_NEAR(x, c.out.x, 1e-12) << c.given << " use " << use;
        EXPECT_NEAR(y, c.out.y, 1e-12) << c.given << " use " << use;
        EXPECT_NEAR(z, c.out.z, 1e-12) << c.given << " use " << use;
    }
}

// Turning by one rotation and then by another is turning by their product;
// the translations take no part.
TEST(MatrixTransform, RotationsComposeAsTheirProduct) {
    MatrixEntry about_z = entry_with({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
    MatrixEntry about_x = entry_with({{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}});
    about_z.vec[0] = 5;
    about_x.vec[2] = -7;
    const double z_times_x[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int j = 0; j < 3; ++j) {
        double p[3] = {0, 0, 0};
        p[j] = 1;
        rotate_point(about_x, p[0], p[1], p[2]);
        rotate_point(about_z, p[0], p[1], p[2]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], z_times_x[i][j]) << i << j;
    }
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
    ScopedVerbosity quiet(QUIET);
    SquareMatrix zero_row = {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
    std::vector<int> indx;
    double d;
    std::string out;
    EXPECT_EQ(fatal_code([&] { ludcmp(zero_row, indx, d); }, &out), 55);
    EXPECT_EQ(out, "Singular matrix in routine ludcmp\nerror code 55\n");

    // Inverting an entry that was never filled is the same fault.
    const MatrixEntry unfilled;
    EXPECT_EQ(fatal_code([&] { inverse_of(unfilled); }, &out), 55);
    EXPECT_EQ(out, "Singular matrix in routine ludcmp\nerror code 55\n");

    SquareMatrix rank_two = {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}};
    EXPECT_EQ(fatal_code([&] { ludcmp(rank_two, indx, d); }, &out), 0);
    EXPECT_EQ(out, "");
    for (const auto& row : rank_two)
        for (double v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST(MatrixPrint, Layout) {
    MatrixEntry m;
    const double rot[3][3] = {{1, 0, 0}, {0, 0.5, -0.866025403784}, {0, 0.866025403784, 0.5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.rot[i][j] = rot[i][j];
    m.vec[0] = 144.34027;
    m.vec[1] = -69.17376;
    m.vec[2] = 0.25;
    m.theta = 0;
    m.phi = 90;
    m.kappa = 60;
    const std::string out = capture_file([&](std::FILE* f) { print_matrix(f, m, 1); });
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
