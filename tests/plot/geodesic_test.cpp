#include "plot/geodesic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "plot/plot_fixtures.h"
#include "support/test_support.h"

namespace {

using talvex_test::cross;
using talvex_test::dot;
using talvex_test::unit;

using talvex::Point2;
using talvex::PolarConvention;
using talvex::PsParams;
using talvex::Vec3;
using talvex_test::capture_file;
using talvex_test::count_of;
using talvex_test::has_bad_number;

const PsParams FRAME{4.25, 6.2, 0.0, 0.0, 3.0, -1.0, 1.0, -1.0, 1.0};
constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

struct Arc {
    PolarConvention polar;
    double theta1, phi1, theta2, phi2;
    int n;
};

std::string draw(const Arc& a) {
    return capture_file([&](std::FILE* f) {
        talvex::geodesic_link(f, FRAME, a.polar, a.theta1, a.phi1, a.theta2, a.phi2, a.n);
    });
}

struct Piece {
    Point2 at;
    std::string op;
};

// The path commands of an arc in the order written; anything else is kept
// as a piece with no point (op holds the line).
std::vector<Piece> pieces_of(const std::string& text) {
    std::vector<Piece> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        double x, y;
        char op[16];
        if (std::sscanf(line.c_str(), " %lf inch %lf inch %15s", &x, &y, op) == 3)
            out.push_back({{x, y}, op});
        else
            out.push_back({{0.0, 0.0}, line});
    }
    return out;
}

std::string page_text(Point2 p, const char* op) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %8.4f inch %8.4f inch %s\n", p.x, p.y, op);
    return buf;
}

// The direction on the upper half (z >= 0) that the page point shows.
Vec3 back_to_sphere(PolarConvention polar, Point2 page) {
    const double X = (page.x - FRAME.ps_xcent) / FRAME.scalexy + FRAME.x_cent;
    const double Y = (page.y - FRAME.ps_ycent) / FRAME.scalexy + FRAME.y_cent;
    const double u = polar == FROM_Y ? X : Y;   // x / (1 + z)
    const double v = polar == FROM_Y ? Y : -X;  // y / (1 + z)
    const double r2 = u * u + v * v;
    return {2 * u / (1 + r2), 2 * v / (1 + r2), (1 - r2) / (1 + r2)};
}


// Page points are written to 1e-4 inch; at 3 inches per unit that is a few
// 1e-5 on the sphere.
constexpr double TOL = 2e-4;

// Checks that the arc is one stroked path of n pieces from the first end to
// the second, every point on the great circle through the two directions,
// in order between them. Returns the intermediate points on the sphere.
std::vector<Vec3> check_on_great_circle(const Arc& a) {
    const std::string ps = draw(a);
    EXPECT_FALSE(has_bad_number(ps));
    const std::vector<Piece> p = pieces_of(ps);
    std::vector<Vec3> inner;
    if (p.size() != static_cast<size_t>(a.n) + 2) {
        ADD_FAILURE() << "expected " << a.n + 2 << " lines, got " << p.size() << "\n" << ps;
        return inner;
    }
    EXPECT_EQ(page_text(p.front().at, "moveto"),
              page_text(talvex::polar2ps(FRAME, a.polar, a.theta1, a.phi1), "moveto"));
    EXPECT_EQ(page_text(p[p.size() - 2].at, "lineto"),
              page_text(talvex::polar2ps(FRAME, a.polar, a.theta2, a.phi2), "lineto"));
    EXPECT_EQ(p.back().op, " stroke");
    EXPECT_EQ(count_of(ps, "lineto"), a.n);

    const Vec3 p1 = talvex::polar2cart(a.polar, a.theta1, a.phi1);
    const Vec3 p2 = talvex::polar2cart(a.polar, a.theta2, a.phi2);
    const Vec3 normal = unit(cross(p1, p2));
    const Vec3 toward = unit(cross(normal, p1));
    const double span = std::atan2(dot(cross(p1, p2), normal), dot(p1, p2));
    double reached = 0.0;
    for (size_t k = 1; k + 1 < p.size(); ++k) {
        const Vec3 v = back_to_sphere(a.polar, p[k].at);
        EXPECT_NEAR(dot(v, normal), 0.0, TOL) << "piece " << k << " leaves the great circle";
        const double along = std::atan2(dot(v, toward), dot(v, p1));
        EXPECT_GE(along, reached - TOL) << "piece " << k << " runs backwards";
        EXPECT_LE(along, span + TOL) << "piece " << k << " overshoots the far end";
        reached = along;
        if (k + 2 < p.size()) inner.push_back(v);
    }
    return inner;
}

TEST(GeodesicLink, OrdinaryArcsStepTheFasterCoordinateEvenlyAlongTheGreatCircle) {
    const Arc arcs[] = {
        {FROM_X, 40, 30, 120, 100, 10},   // x changes most
        {FROM_X, 80, 20, 85, 160, 200},   // y changes most, over the top of the page
        {FROM_X, 60, 10, 70, 40, 1},      // one piece: moveto, lineto, stroke
        {FROM_Y, 60, 200, 80, 250, 50},  // second convention, upper half at phi 180..360
        {FROM_Y, 100, 190, 95, 350, 7},
    };
    for (const Arc& a : arcs) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(a.polar) << ": " << a.theta1 << "," << a.phi1 << " -> "
                                        << a.theta2 << "," << a.phi2 << " n " << a.n);
        const std::vector<Vec3> inner = check_on_great_circle(a);
        const Vec3 p1 = talvex::polar2cart(a.polar, a.theta1, a.phi1);
        const Vec3 p2 = talvex::polar2cart(a.polar, a.theta2, a.phi2);
        const bool step_y = std::fabs(p2.y - p1.y) > std::fabs(p2.x - p1.x);
        for (size_t i = 0; i < inner.size(); ++i) {
            const double k = static_cast<double>(i + 1);
            if (step_y)
                EXPECT_NEAR(inner[i].y, p1.y + k * (p2.y - p1.y) / a.n, TOL) << "piece " << i + 1;
            else
                EXPECT_NEAR(inner[i].x, p1.x + k * (p2.x - p1.x) / a.n, TOL) << "piece " << i + 1;
        }
    }
}

TEST(GeodesicLink, ArcsWhoseSteppedCoordinateTurnsStayOnTheArc) {
    // Stepping evenly in x or y and taking the crossing nearer the previous
    // point would leave these arcs: from near the +X pole the circle first
    // climbs toward the pole and then falls away, so x turns inside the arc;
    // other arcs start next to where the stepping line only touches their
    // circle, and the nearer crossing lies on the wrong side.
    const Arc arcs[] = {
        {FROM_X, 5, 5, 25, 90, 50},
        {FROM_X, 5, 5, 90, 95, 200},
        {FROM_X, 108.5952500258, 1.9506100351, 105.3734783944, 22.1929911160, 6},
        {FROM_Y, 30, 200, 100, 300, 50},
    };
    for (const Arc& a : arcs) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(a.polar) << ": " << a.theta1 << "," << a.phi1 << " -> "
                                        << a.theta2 << "," << a.phi2);
        check_on_great_circle(a);
    }
}

TEST(GeodesicLink, ArcsWithoutADefinedPlaneOrThroughTheProjectionAxisAreStraight) {
    const Arc arcs[] = {
        {FROM_X, 90, 30, 90, 60, 200},     // x = 0 at both ends: the plane holds Z
        {FROM_X, 90, 30, 90.000001, 60, 200},  // all but holds it
        {FROM_Y, 30, 90, 70, 90, 200},     // x = 0 under the second convention
        {FROM_X, 40, 50, 40, 50, 200},     // the ends coincide
        {FROM_X, 30, 10, 150, 190, 200},   // the ends are opposite
        {FROM_X, 0, 0, 180, 0, 200},       // the poles
        {FROM_X, 40, 30, 120, 100, 0},     // no pieces asked for
        {FROM_X, 40, 30, 120, 100, -3},
    };
    for (const Arc& a : arcs) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(a.polar) << ": " << a.theta1 << "," << a.phi1 << " -> "
                                        << a.theta2 << "," << a.phi2 << " n " << a.n);
        const std::string expected = page_text(talvex::polar2ps(FRAME, a.polar, a.theta1, a.phi1), "moveto") +
                                     page_text(talvex::polar2ps(FRAME, a.polar, a.theta2, a.phi2), "lineto") +
                                     " stroke\n";
        const std::string ps = draw(a);
        EXPECT_EQ(ps, expected);
        EXPECT_FALSE(has_bad_number(ps));
    }
}

TEST(GeodesicLink, DiscriminantBelowZeroOnlyByRoundingTouchesTheCircle) {
    // The first end sits at the top of its circle in y on a nearly upright
    // plane: some steps give a discriminant a few ulps below zero.
    const Arc a{FROM_X, 130.9764466467941, 0.0017414091497086183, 130.97643464435708, 359.94482854478781, 942};
    std::string ps;
    EXPECT_NO_THROW(ps = draw(a));
    EXPECT_FALSE(has_bad_number(ps));
    EXPECT_EQ(count_of(ps, "lineto"), a.n);
    EXPECT_EQ(count_of(ps, " stroke\n"), 1);
}

TEST(GeodesicLink, EndWithoutAPlaceOnThePageDrawsNothing) {
    EXPECT_EQ(draw({FROM_X, NAN, 30, 120, 100, 20}), "");
    EXPECT_EQ(draw({FROM_X, 40, 30, 120, INFINITY, 20}), "");
}

TEST(GeodesicLink, TraceDescribesEveryStepAndLeavesThePageAlone) {
    const Arc a{FROM_X, 40, 30, 120, 100, 10};
    const std::string quiet = draw(a);
    std::string traced;
    std::string out;
    {
        talvex::ScopedVerbosity trace(talvex::TRACE);
        out = talvex_test::capture_stdout([&] { traced = draw(a); });
    }
    EXPECT_EQ(traced, quiet);
    EXPECT_EQ(out.rfind("Theta1 Phi1 40.000000 30.000000 XYZ: ", 0), 0u) << out;
    EXPECT_NE(out.find("\nTheta2 Phi2 120.000000 100.000000 XYZ: "), std::string::npos);
    EXPECT_EQ(count_of(out, "test1 a "), 1);
    EXPECT_EQ(count_of(out, "start: "), 1);
    for (const char* per_step : {"ya ", "\nz ", " stero x y ", " plot x y "})
        EXPECT_EQ(count_of(out, per_step), a.n - 1) << per_step;
}

}  // namespace
