#include "geometry/polar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/run_options.h"

using namespace talvex;

namespace {

constexpr double EPS = 1e-12;
constexpr PolarConvention ZERO = PolarConvention::ZERO;
constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

struct Direction {
    PolarConvention polar;
    double theta, phi;
    Vec3 cart;     // worked out by hand from the two conventions
    Point2 proj;   // stereographic point along Z
};

const Direction DIRECTIONS[] = {
    // theta from +X, phi from +Y toward +Z
    {FROM_X, 0, 0, {1, 0, 0}, {0, 1}},
    {FROM_X, 90, 0, {0, 1, 0}, {-1, 0}},
    {FROM_X, 90, 90, {0, 0, 1}, {0, 0}},
    {FROM_X, 90, 270, {0, 0, -1}, {0, 0}},
    {FROM_X, 180, 0, {-1, 0, 0}, {0, -1}},
    {FROM_X, 90, 180, {0, -1, 0}, {1, 0}},
    {FROM_X, 60, 90, {0.5, 0, std::sqrt(3.0) / 2}, {0, 0.5 / (1 + std::sqrt(3.0) / 2)}},
    // theta from +Y, phi from +X away from +Z
    {FROM_Y, 0, 0, {0, 1, 0}, {0, 1}},
    {FROM_Y, 90, 0, {1, 0, 0}, {1, 0}},
    {FROM_Y, 90, 90, {0, 0, -1}, {0, 0}},
    {FROM_Y, 90, 270, {0, 0, 1}, {0, 0}},
    {FROM_Y, 180, 0, {0, -1, 0}, {0, -1}},
    // -S 0 places directions as the first convention does
    {ZERO, 90, 0, {0, 1, 0}, {-1, 0}},
    {ZERO, 0, 0, {1, 0, 0}, {0, 1}},
};

TEST(Polar, DirectionsAndTheirProjectionsUnderBothConventions) {
    for (const Direction& d : DIRECTIONS) {
        const Vec3 v = polar2cart(d.polar, d.theta, d.phi);
        EXPECT_NEAR(v.x, d.cart.x, EPS) << static_cast<int>(d.polar) << " " << d.theta << " " << d.phi;
        EXPECT_NEAR(v.y, d.cart.y, EPS) << static_cast<int>(d.polar) << " " << d.theta << " " << d.phi;
        EXPECT_NEAR(v.z, d.cart.z, EPS) << static_cast<int>(d.polar) << " " << d.theta << " " << d.phi;
        const Point2 p = polar2stprj(d.polar, d.theta, d.phi);
        EXPECT_NEAR(p.x, d.proj.x, EPS) << static_cast<int>(d.polar) << " " << d.theta << " " << d.phi;
        EXPECT_NEAR(p.y, d.proj.y, EPS) << static_cast<int>(d.polar) << " " << d.theta << " " << d.phi;
    }
}

TEST(Polar, CartesianBackToAnglesKeepsPhiInZeroTo360) {
    for (PolarConvention polar : {FROM_X, FROM_Y}) {
        for (double theta : {1.0, 30.0, 90.0, 145.5, 179.0}) {
            for (double phi : {0.0, 45.0, 180.0, 270.0, 359.5}) {
                const Vec3 v = polar2cart(polar, theta, phi);
                const Polar back = cart2polar(polar, 3 * v.x, 3 * v.y, 3 * v.z);  // length does not matter
                EXPECT_NEAR(back.theta, theta, 1e-9);
                EXPECT_NEAR(back.phi, phi, 1e-9);
            }
        }
    }
    // A tiny negative z: phi just below 360, never negative.
    const Polar p = cart2polar(FROM_X, 0, 1, -1e-12);
    EXPECT_GT(p.phi, 359.9);
    EXPECT_LT(p.phi, 360.0);
    // An angle so small that adding 360 rounds to 360: it is 0, not 360.
    EXPECT_LT(cart2polar(FROM_X, 0, 1.2e18, -0.001).phi, 360.0);
    // atan2 gives -180 for (y, z) = (-1, -0); it comes back as 180.
    EXPECT_EQ(cart2polar(FROM_X, 0, -1, -0.0).phi, 180.0);
    // The zero vector has no direction; it must not give NaN.
    const Polar zero = cart2polar(FROM_X, 0, 0, 0);
    EXPECT_FALSE(std::isnan(zero.theta) || std::isnan(zero.phi));
}

TEST(Polar, AngleBetweenDirections) {
    EXPECT_NEAR(angle_between(FROM_X, 37, 12, 37, 12), 0.0, 1e-6);
    EXPECT_NEAR(angle_between(FROM_X, 0, 0, 180, 0), 180.0, 1e-9);
    EXPECT_NEAR(angle_between(FROM_Y, 90, 0, 90, 90), 90.0, 1e-9);
    EXPECT_NEAR(angle_between(FROM_X, 30, 0, 60, 0), 30.0, 1e-9);
    // Nearly identical directions never give NaN through rounding.
    for (double theta = 0.5; theta < 180; theta += 7.3)
        EXPECT_FALSE(std::isnan(angle_between(FROM_X, theta, 33.3, theta, 33.3)));
}

TEST(Polar, PagePositionsFollowTheFrame) {
    const PsParams frame{4.25, 6.2, 0.1, -0.2, 2.0, 0, 0, 0, 0};
    const Point2 off = polar2stprj_scale(frame, FROM_X, 90, 0);  // projects to (-1, 0)
    EXPECT_NEAR(off.x, (-1 - 0.1) * 2.0, EPS);
    EXPECT_NEAR(off.y, (0 + 0.2) * 2.0, EPS);
    const Point2 page = polar2ps(frame, FROM_X, 90, 0);
    EXPECT_NEAR(page.x, 4.25 + off.x, EPS);
    EXPECT_NEAR(page.y, 6.2 + off.y, EPS);
}

TEST(Polar, QuadraticRoots) {
    double x1, x2;
    EXPECT_EQ(quadratic_equation(1, -3, 2, x1, x2), 2);  // (t - 1)(t - 2)
    EXPECT_DOUBLE_EQ(x1, 2.0);
    EXPECT_DOUBLE_EQ(x2, 1.0);
    EXPECT_EQ(quadratic_equation(1, -2, 1, x1, x2), 1);
    EXPECT_DOUBLE_EQ(x1, 1.0);
    EXPECT_DOUBLE_EQ(x2, 1.0);
    EXPECT_EQ(quadratic_equation(1, 0, 1, x1, x2), 0);
    EXPECT_EQ(x1, -UNSET);
    EXPECT_EQ(x2, -UNSET);
}

}  // namespace

// The unit vectors of a grid's points, their sines worked out per column
// and row, are polar2cart's to the bit; a point moved off its column and row
// (as the roadmap's tests place them) gets its own.
TEST(Polar, GridDirectionsAreThoseOfEveryPointAlone) {
    for (PolarConvention polar : {PolarConvention::FROM_X, PolarConvention::FROM_Y}) {
        PolarGrid grid(23, 37);
        for (int i = 0; i < grid.num_phi(); ++i)
            for (int j = 0; j < grid.num_theta(); ++j) {
                grid.at(i, j).theta = 3.3 + j * 4.7;
                grid.at(i, j).phi = -20.0 + i * 17.3;
            }
        grid.at(5, 6).theta = 61.25;
        grid.at(7, 2).phi = 300.5;
        const GridDirections directions(grid, polar);
        for (int i = 0; i < grid.num_phi(); ++i)
            for (int j = 0; j < grid.num_theta(); ++j) {
                const GridPoint& g = grid.at(i, j);
                const Vec3 alone = polar2cart(polar, g.theta, g.phi);
                const Vec3 shared = directions.at(i, j, g);
                ASSERT_EQ(shared.x, alone.x) << i << " " << j;
                ASSERT_EQ(shared.y, alone.y) << i << " " << j;
                ASSERT_EQ(shared.z, alone.z) << i << " " << j;
                const Point2 p = polar2stprj(polar, g.theta, g.phi);
                ASSERT_EQ(stereographic(polar, shared).x, p.x);
                ASSERT_EQ(stereographic(polar, shared).y, p.y);
            }
        if (polar == PolarConvention::FROM_X) {
            EXPECT_EQ(directions.at(5, 6, grid.at(5, 6)).x, std::cos(61.25 * DEG2RAD));
        }
    }
}
