/*
 * Checks the rotation helpers. `set_polar_angles` must recover the axis angles theta and phi and
 * the turn kappa from a 3x3 rotation under either polar convention. A `MatrixEntry`'s transform
 * must apply, invert and be chosen by its use, and `print_matrix` must keep its exact layout. Test
 * rotations are built with Rodrigues' formula from known axis angles. Some are rounded to six
 * decimals, as a stored file would hold them. Each is read back through `set_polar_angles` and
 * compared with a tolerance fitted to how exact the input is.
 */
#include "geometry/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Plain 3x3 wrapper, so a rotation can be written as a nested brace literal in case tables and
// returned by value from helpers.
struct Rot {
    double r[3][3];
};

constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

// Copies only the rotation into a default `MatrixEntry`. Translation, angles and use keep whatever
// defaults `MatrixEntry` gives them.
MatrixEntry entry_with(const Rot& rot) {
    MatrixEntry m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.transform.rot[i][j] = rot.r[i][j];
    return m;
}

// The rotation by kappa about the axis (theta, phi) under polar (Rodrigues'
// formula).
Rot about_axis(PolarConvention polar, double theta, double phi, double kappa) {
    // The axis comes from `polar2cart` as a unit vector, so its components go straight into the
    // formula. kappa is in degrees and is turned into radians for cos and sin, with t = 1 - cos
    // kappa.
    const Vec3 n = polar2cart(polar, theta, phi);
    const double c = std::cos(kappa * M_PI / 180), s = std::sin(kappa * M_PI / 180), t = 1 - c;
    // R = cI + s[n]x + t n n^T, written row by row. For example n = (0, 0, 1) and kappa = 90 give
    // c = 0, s = 1, t = 1, so the rows are (0, -1, 0), (1, 0, 0), (0, 0, 1): the +Z case of the
    // table below.
    return {{{c + t * n.x * n.x, t * n.x * n.y - s * n.z, t * n.x * n.z + s * n.y},
             {t * n.x * n.y + s * n.z, c + t * n.y * n.y, t * n.y * n.z - s * n.x},
             {t * n.x * n.z - s * n.y, t * n.y * n.z + s * n.x, c + t * n.z * n.z}}};
}

// A rotation given by its axis angles under polar, as a file with six
// decimals would hold it.
MatrixEntry six_decimals(PolarConvention polar, double theta, double phi, double kappa) {
    // Rounding each element to six decimals leaves the matrix only nearly orthogonal. That is what
    // the precision tests below rely on.
    Rot rot = about_axis(polar, theta, phi, kappa);
    for (auto& row : rot.r)
        for (double& v : row) v = std::round(v * 1e6) / 1e6;
    return entry_with(rot);
}

// Hand-written rotations whose angles are known exactly, so a tolerance of 1e-9 applies.
TEST(MatrixAngles, RotationsOfKnownAxisAndAngle) {
    // The same physical axis has different theta and phi under the two conventions. For example +Z
    // is (90, 90) from X but (90, 270) from Y. Each case states the angles for its own convention.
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
    // A two-fold axis is defined only up to direction. So the exact expectations also fix which of
    // the two opposite directions is reported.
    for (const Case& c : cases) {
        MatrixEntry m = entry_with(c.rot);
        // `set_polar_angles` writes `m.theta`, `m.phi` and `m.kappa` from `m.transform.rot`. The
        // last argument is 0 in every call in this file.
        set_polar_angles(m, c.polar, 0);
        const int polar = static_cast<int>(c.polar);
        EXPECT_NEAR(m.theta, c.theta, 1e-9) << c.what << " polar " << polar;
        EXPECT_NEAR(m.phi, c.phi, 1e-9) << c.what << " polar " << polar;
        EXPECT_NEAR(m.kappa, c.kappa, 1e-9) << c.what << " polar " << polar;
    }
}

// Sweeps 2 conventions x 5 theta x 5 phi x 5 kappa = 250 rotations. theta stays inside (0, 180)
// and kappa below 180, so each rotation has one axis direction and one angle, and all three must
// come back to 1e-9.
TEST(MatrixAngles, AnglesOfOrdinaryRotationsFromTheirMatrices) {
    for (PolarConvention polar : {FROM_X, FROM_Y}) {
        for (double theta : {10.0, 45.0, 90.0, 135.0, 170.0}) {
            for (double phi : {0.0, 30.0, 100.0, 200.0, 350.0}) {
                for (double kappa : {1.0, 72.0, 120.0, 144.0, 179.0}) {
                    MatrixEntry m = entry_with(about_axis(polar, theta, phi, kappa));
                    // Setting the angles to -1 first shows that the checked values were written by
                    // `set_polar_angles`, not left from defaults.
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
    // Axis angles and turn of each rounded rotation. The turn is compared directly; the axis is
    // compared by its angular distance from the intended one.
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
        // The axes are compared by the angle between them rather than by theta and phi. Near a
        // pole, phi can differ by a lot for almost the same axis, as in the 0.1 and 179.9 cases.
        double off = angle_between(c.polar, m.theta, m.phi, c.theta, c.phi);
        if (c.kappa == 180) off = std::min(off, 180 - off);  // either direction of a two-fold
        EXPECT_LT(off, ANGLE_PRECISION) << c.what << " polar " << polar << ": " << m.theta << " " << m.phi;
        EXPECT_FALSE(std::isnan(m.theta) || std::isnan(m.phi) || std::isnan(m.kappa)) << c.what;
    }
    // (trace - 1) / 2 just below -1 is still a rotation by 180 degrees.
    MatrixEntry m = entry_with({{{-1.0000005, 0, 0}, {0, -1.0000005, 0}, {0, 0, 1}}});
    // Here the trace is 2 x (-1.0000005) + 1 = -1.000001, so (trace - 1) / 2 = -1.0000005, outside
    // the domain of acos. kappa must still come out as exactly 180, with finite axis angles.
    set_polar_angles(m, FROM_X, 0);
    EXPECT_EQ(m.kappa, 180.0);
    EXPECT_FALSE(std::isnan(m.theta) || std::isnan(m.phi));
}

// The second operator of the manual's example file: its trace is 0, so it
// turns by 120 degrees (a three-fold) about (1.618034, 0, 0.618034) / sqrt(3).
// Three turns come back to the start, and the inverse is the transpose.
TEST(MatrixAngles, OperatorOfTheManualComposesAndInverts) {
    // The trace is 0.809016994375 - 0.5 - 0.309016994375 = 0, so cos kappa = (0 - 1) / 2 = -0.5
    // and kappa = 120.
    const Rot fivefold{{{0.809016994375, -0.309016994375, 0.500000000000},
                        {0.309016994375, -0.500000000000, -0.809016994375},
                        {0.500000000000, 0.809016994375, -0.309016994375}}};
    MatrixEntry m = entry_with(fivefold);
    set_polar_angles(m, FROM_X, 0);
    EXPECT_NEAR(m.kappa, 120.0, 1e-9);
    // The axis (1.618034, 0, 0.618034) has length sqrt(2.618 + 0.382) = sqrt(3). Its angle from
    // the x pole is therefore acos(1.618034 / sqrt(3)); `std::acos(-1.0)` is pi. The 1e-5
    // tolerance allows for the axis given to six decimals.
    EXPECT_NEAR(m.theta, std::acos(1.618034 / std::sqrt(3.0)) * 180 / std::acos(-1.0), 1e-5);
    // The axis has y = 0 and z > 0. Under FROM_X that puts it at phi 90, as +Z is in the first
    // test.
    EXPECT_NEAR(m.phi, 90.0, 1e-9);

    // R^3 = I: three turns of each unit vector bring it back (column j of R^3).
    for (int j = 0; j < 3; ++j) {
        double p[3] = {0, 0, 0};
        p[j] = 1;
        // Starts from the unit vector e_j. After three turns it must be column j of the identity.
        Vec3 v{p[0], p[1], p[2]};
        for (int turn = 1; turn <= 3; ++turn) v = m.transform.rotate(v);
        const double q[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], i == j ? 1.0 : 0.0, 1e-11) << i << " " << j;
    }

    // A rotation is orthogonal, so its inverse rotation is its transpose: `inv.rot[i][j]` must
    // equal `r[j][i]`.
    const RigidTransform inv = m.transform.inverse();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv.rot[i][j], fivefold.r[j][i], 1e-11);
}

TEST(MatrixTransform, InverseThenForwardReturnsThePoint) {
    // This rotation is rounded to six decimals, so it is only nearly orthogonal. A 1e-9 round trip
    // therefore needs an inverse of the stored matrix itself, not its transpose. The unfilled case
    // below shows that inversion goes through an LU routine.
    MatrixEntry m = six_decimals(FROM_X, 37, 250, 144);
    m.transform.vec[0] = 72.2;
    m.transform.vec[1] = -0.02;
    m.transform.vec[2] = 72.6;
    const Vec3 back = m.transform.apply(m.transform.inverse().apply({10, -20, 30}));
    EXPECT_NEAR(back.x, 10, 1e-9);
    EXPECT_NEAR(back.y, -20, 1e-9);
    EXPECT_NEAR(back.z, 30, 1e-9);
}

// An entry moves a point as its use says; the entry itself is left as read.
TEST(MatrixTransform, EntryActsAsItsUseSays) {
    // With rot = 90 degrees about Z and vec = (1, 2, 3), the point (1, 0, 0) gives three results.
    // Forward gives (0, 1, 0) + (1, 2, 3) = (1, 3, 3). Inverted gives rot^T (0, -2, -3) = (-2, 0,
    // -3). Unused leaves the point as it is.
    struct Case {
        MatrixUse use;
        Vec3 out;
    } cases[] = {
        {MatrixUse::FORWARD, {1, 3, 3}},
        {MatrixUse::INVERTED, {-2, 0, -3}},  // rot^-1 (p - vec)
        {MatrixUse::UNUSED, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        MatrixEntry m = entry_with({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
        m.transform.vec[0] = 1;
        m.transform.vec[1] = 2;
        m.transform.vec[2] = 3;
        m.use = c.use;
        // `as_used` builds the transform that the use calls for. The two checks after the
        // comparisons show that the entry's own rotation and translation stay untouched.
        const Vec3 p = as_used(m).apply({1, 0, 0});
        const int use = static_cast<int>(c.use);
        EXPECT_NEAR(p.x, c.out.x, 1e-12) << "use " << use;
        EXPECT_NEAR(p.y, c.out.y, 1e-12) << "use " << use;
        EXPECT_NEAR(p.z, c.out.z, 1e-12) << "use " << use;
        EXPECT_EQ(m.transform.rot[0][1], -1);
        EXPECT_EQ(m.transform.vec[0], 1);
    }
    // Inverting an entry that was never filled ends the run.
    ScopedVerbosity quiet(QUIET);
    // A default entry has no rotation filled in, so inverting it cannot succeed. The fatal exit
    // carries code 55, and its message is printed even at QUIET verbosity.
    MatrixEntry unfilled;
    unfilled.use = MatrixUse::INVERTED;
    std::string out;
    EXPECT_EQ(fatal_code([&] { as_used(unfilled); }, &out), 55);
    EXPECT_EQ(out, "Singular matrix in routine ludcmp\nerror code 55\n");
}

// Fixes the exact text of `print_matrix`, with twelve decimals for every number and the number
// after "Matrix No." taken from the last argument.
TEST(MatrixPrint, Layout) {
    MatrixEntry m;
    const double rot[3][3] = {{1, 0, 0}, {0, 0.5, -0.866025403784}, {0, 0.866025403784, 0.5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.transform.rot[i][j] = rot[i][j];
    m.transform.vec[0] = 144.34027;
    m.transform.vec[1] = -69.17376;
    m.transform.vec[2] = 0.25;
    m.theta = 0;
    m.phi = 90;
    // The angles are printed as stored, not recomputed from the rotation.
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
