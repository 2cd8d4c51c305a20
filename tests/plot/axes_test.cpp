#include "plot/axes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "plot/grid.h"
#include "plot/plot_fixtures.h"
#include "support/test_support.h"

namespace {

using talvex::AxisRecord;
using talvex::Point2;
using talvex::PolarConvention;
using talvex::PsParams;
using talvex::RunOptions;
using talvex::Vec3;
using talvex_test::capture_file;
using talvex_test::count_of;
using talvex_test::has_bad_number;

const PsParams FRAME{4.25, 6.2, 0.0, 0.0, 3.0, -1.0, 1.0, -1.0, 1.0};
constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

AxisRecord axis(int fold, double theta, double phi) { return AxisRecord{fold, 0, 0, theta, phi, 360.0 / fold}; }

std::string draw(std::vector<AxisRecord>& axes, const RunOptions& p) {
    const std::vector<Point2> outline = talvex::region_outline(talvex_test::region_grid(p), FRAME, p);
    return capture_file([&](std::FILE* f) { talvex::ps_axes(f, FRAME, axes, p, outline); });
}

std::string at_page(Point2 q, const char* op) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %10.4f inch %10.4f inch %s\n", q.x, q.y, op);
    return buf;
}

std::string at(double theta, double phi, const char* op, PolarConvention polar = FROM_X) {
    const Point2 q = talvex::polar2ps(FRAME, polar, theta, phi);
    char buf[64];
    std::snprintf(buf, sizeof buf, " %8.4f inch %8.4f inch %s\n", q.x, q.y, op);
    return buf;
}

// The axes of an icosahedral particle with its 2-folds along x, y and z:
// the twelve 5-folds (0, +-1, +-g) and their cyclic permutations, a 2-fold
// midway between each pair of neighbouring 5-folds and a 3-fold at the
// centre of each triangle of neighbours; sorted as the axis table is.
std::vector<AxisRecord> icosahedron(PolarConvention polar) {
    const double g = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<Vec3> five;
    for (double s1 : {1.0, -1.0})
        for (double s2 : {1.0, -1.0}) {
            five.push_back({0.0, s1, s2 * g});
            five.push_back({s2 * g, 0.0, s1});
            five.push_back({s1, s2 * g, 0.0});
        }
    const auto neighbours = [](const Vec3& a, const Vec3& b) {
        const double g = (1.0 + std::sqrt(5.0)) / 2.0;  // a . b of neighbours
        return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z - g) < 1e-9;
    };
    std::vector<AxisRecord> axes;
    const auto add = [&](int fold, const Vec3& v) {
        const talvex::Polar p = talvex::cart2polar(polar, v.x, v.y, v.z);
        axes.push_back(axis(fold, p.theta, p.phi));
    };
    for (size_t i = 0; i < five.size(); ++i) {
        add(5, five[i]);
        for (size_t j = i + 1; j < five.size(); ++j) {
            if (!neighbours(five[i], five[j])) continue;
            add(2, {five[i].x + five[j].x, five[i].y + five[j].y, five[i].z + five[j].z});
            for (size_t k = j + 1; k < five.size(); ++k)
                if (neighbours(five[i], five[k]) && neighbours(five[j], five[k]))
                    add(3, {five[i].x + five[j].x + five[k].x, five[i].y + five[j].y + five[k].y,
                            five[i].z + five[j].z + five[k].z});
        }
    }
    std::sort(axes.begin(), axes.end(), [](const AxisRecord& a, const AxisRecord& b) {
        if (a.fold != b.fold) return a.fold > b.fold;
        if (a.theta != b.theta) return a.theta < b.theta;
        return a.phi < b.phi;
    });
    return axes;
}

const char* const OPENING =
    "%% Draw the symmetry axes\n"
    "%% Put the axes symbols\n"
    " gsave\n"
    "   0.0000   0.0000   0.0000 setrgbcolor";
const char* const CLOSING = "%% End of Drawing the Symmetry Axes\n";

TEST(PsAxes, MarksEveryAxisInTheRegionBoundsIncludedAndNoBordersWithPlotAxis1) {
    RunOptions p;
    p.plot_axis = 1;
    p.begTheta = 20;
    std::vector<AxisRecord> axes{axis(5, 20, 0),     // on the theta and phi bounds
                                 axis(3, 40, 200),   // beyond endPhi
                                 axis(3, 19.9, 60),  // before begTheta
                                 axis(2, 180, 180),  // on the far bounds
                                 axis(2, 90, 90)};   // the last record of the table
    const std::string ps = draw(axes, p);
    EXPECT_EQ(ps, std::string(OPENING) + at(20, 0, "moveto") + " symbl5_6\n" + at(180, 180, "moveto") +
                      " symbl2_6\n" + at(90, 90, "moveto") + " symbl2_6\n grestore\n" + CLOSING);
}

TEST(PsAxes, AmbiguousPhiIsMovedOntoTheRegion) {
    struct Case {
        double begPhi, endPhi, theta, phi;
        double phi_after;
        bool marked;
    } cases[] = {
        {0, 360, 50, 0, 360, true},     // phi 0 is also 360
        {0, 180, 50, 0, 0, true},       // already inside
        {90, 360, 50, 0, 360, true},    // only 360 lies in the region
        {0, 180, 0, 270, 90, true},     // the +X pole has every phi
        {10, 180, 0, 270, 270, false},  // not moved when the region starts elsewhere
        {90, 180, 180, 270, 90, true},  // the -X pole
        {90, 200, 180, 270, 270, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.begPhi << ".." << c.endPhi << " axis " << c.theta << "," << c.phi);
        RunOptions p;
        p.plot_axis = 1;
        p.begPhi = c.begPhi;
        p.endPhi = c.endPhi;
        std::vector<AxisRecord> axes{axis(3, c.theta, c.phi)};
        const std::string ps = draw(axes, p);
        EXPECT_EQ(axes[0].phi, c.phi_after);
        EXPECT_EQ(count_of(ps, " symbl3_6\n"), c.marked ? 1 : 0);
        if (c.marked) {
            EXPECT_NE(ps.find(at(c.theta, c.phi_after, "moveto")), std::string::npos);
        }
    }
}

TEST(PsAxes, BorderSectionIsEmptyWithoutFiveOrTwoFoldsInTheRegion) {
    RunOptions p;
    p.plot_axis = 2;
    p.asu_border_linetype = 5;
    p.asu_border_color = 1;
    std::vector<AxisRecord> axes{axis(5, 50, 200), axis(3, 60, 30), axis(3, 70, 40), axis(2, 65, 190)};
    const std::string ps = draw(axes, p);
    EXPECT_EQ(ps, std::string(OPENING) + at(60, 30, "moveto") + " symbl3_6\n" + at(70, 40, "moveto") +
                      " symbl3_6\n grestore\n"
                      "%% Draw the asymetric unit borders\n"
                      " gsave\n"
                      " 0.5 setlinewidth [1] 0 setdash\n"
                      "   1.0000   0.0000   0.0000 setrgbcolor grestore\n" +
                      CLOSING);
}

TEST(PsAxes, JoinsFiveFoldsWithin40AndTwoFoldsWithin22DegreesOfAThreeFold) {
    // All on the meridian phi 40, so the angles are the theta differences.
    RunOptions p;
    p.plot_axis = 2;
    std::vector<AxisRecord> axes{axis(5, 50, 40),  axis(3, 9, 40),    // 41 degrees apart
                                 axis(3, 89, 40),                     // 39 from the 5-fold
                                 axis(3, 97, 40),                     // 23 from the 2-fold
                                 axis(3, 141, 40), axis(2, 120, 40)}; // 21 from the 2-fold
    const std::string ps = draw(axes, p);
    const std::string borders = ps.substr(ps.find("%% Draw the asymetric unit borders\n"));
    EXPECT_EQ(count_of(borders, " stroke\n"), 2);
    EXPECT_EQ(count_of(borders, "lineto"), 400);
    const std::string first = borders.substr(borders.find("setrgbcolor") + 11);
    EXPECT_EQ(first.find(at(50, 40, "moveto")), 0u);
    EXPECT_NE(borders.find(at(89, 40, "lineto") + " stroke\n" + at(120, 40, "moveto")), std::string::npos);
    EXPECT_NE(borders.find(at(141, 40, "lineto") + " stroke\n grestore\n"), std::string::npos);
}

// Every border arc is one path: moveto, 199 intermediate lineto, the
// lineto to its 3-fold, stroke. An arc whose plane holds the projection
// axis projects onto a line through the centre of the plot and is that
// straight line.
void expect_paths_of_200_pieces(const std::string& borders, int straight) {
    std::istringstream in(borders);
    int pieces = -1, straight_seen = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (std::string line; std::getline(in, line);) {
        const char* text = line.c_str();
        if (const char* s = std::strstr(text, "setrgbcolor")) text = s + 11;
        if (line.find("moveto") != std::string::npos) {
            EXPECT_EQ(pieces, -1) << "path not stroked";
            ASSERT_EQ(std::sscanf(text, " %lf inch %lf inch", &x0, &y0), 2) << line;
            pieces = 0;
        } else if (line.find("lineto") != std::string::npos) {
            ASSERT_EQ(std::sscanf(text, " %lf inch %lf inch", &x1, &y1), 2) << line;
            ++pieces;
        } else if (line == " stroke") {
            if (pieces == 1) {
                ++straight_seen;
                const double ax = x0 - FRAME.ps_xcent, ay = y0 - FRAME.ps_ycent;
                const double bx = x1 - FRAME.ps_xcent, by = y1 - FRAME.ps_ycent;
                EXPECT_NEAR(ax * by - ay * bx, 0.0, 1e-3) << "straight border off the centre line";
            } else {
                EXPECT_EQ(pieces, 200);
            }
            pieces = -1;
        }
    }
    EXPECT_EQ(pieces, -1) << "path not stroked";
    EXPECT_EQ(straight_seen, straight);
}

// Every border lies on a mirror plane of the particle. Two mirror planes
// hold the Z axis, the 2-fold the projection looks along (x = 0 and y = 0);
// each carries four 5-3 and four 2-3 borders around the sphere, half of them
// on the upper half that the default region shows.
constexpr int STRAIGHT_ON_SPHERE = 16;
constexpr int STRAIGHT_ON_HALF = 8;

TEST(PsAxes, WholeIcosahedralSphereHas60FiveToThreeAnd60TwoToThreeBorders) {
    for (PolarConvention polar : {FROM_X, FROM_Y}) {
        SCOPED_TRACE(static_cast<int>(polar));
        RunOptions p;
        p.plot_axis = 2;
        p.polar = polar;
        p.endPhi = 360;
        std::vector<AxisRecord> axes = icosahedron(polar);
        ASSERT_EQ(axes.size(), 62u);
        const std::string ps = draw(axes, p);
        EXPECT_FALSE(has_bad_number(ps));
        EXPECT_EQ(count_of(ps, " symbl5_6\n"), 12);
        EXPECT_EQ(count_of(ps, " symbl3_6\n"), 20);
        EXPECT_EQ(count_of(ps, " symbl2_6\n"), 30);
        const std::string borders = ps.substr(ps.find("%% Draw the asymetric unit borders\n"));
        EXPECT_EQ(count_of(borders, " stroke\n"), 120);
        expect_paths_of_200_pieces(borders, STRAIGHT_ON_SPHERE);
    }
}

TEST(PsAxes, HalfIcosahedronRendersWithBorders) {
    RunOptions p;
    p.plot_axis = 2;
    std::vector<AxisRecord> axes = icosahedron(FROM_X);
    const std::string body = draw(axes, p);
    EXPECT_FALSE(has_bad_number(body));
    EXPECT_GT(count_of(body, " stroke\n"), 0);
    expect_paths_of_200_pieces(body.substr(body.find("%% Draw the asymetric unit borders\n")), STRAIGHT_ON_HALF);

    talvex_test::TempDir dir;
    const std::string file = dir.file("axes.ps");
    talvex_test::write_file(file,
                            "%!PS-Adobe-2.0\n"
                            "/inch {72 mul} def\n"
                            "/symbl2_6 {gsave currentpoint 2 0 360 arc fill grestore} def\n"
                            "/symbl3_6 {gsave currentpoint 3 0 360 arc fill grestore} def\n"
                            "/symbl5_6 {gsave currentpoint 4 0 360 arc fill grestore} def\n" +
                                body + " showpage\n");
    std::string log;
    EXPECT_TRUE(talvex_test::gs_renders(file, &log)) << log;
}

// The pieces of border drawn across the frame: each path's first and last
// point, on the page.
struct Piece {
    Point2 from, to;
    int lines;
};

const char* const ACROSS = "%% Draw the asymetric unit borders that leave the region, cut at its frame\n";

std::vector<Piece> pieces_across(const std::string& ps) {
    std::vector<Piece> pieces;
    const size_t at_section = ps.find(ACROSS);
    if (at_section == std::string::npos) return pieces;
    std::istringstream in(ps.substr(ps.find("closepath clip newpath\n", at_section)));
    Piece piece{};
    for (std::string line; std::getline(in, line);) {
        const char* text = line.c_str();
        if (const char* s = std::strstr(text, "setrgbcolor")) text = s + 11;
        Point2 q;
        if (std::sscanf(text, " %lf inch %lf inch", &q.x, &q.y) != 2) {
            if (line == " stroke") pieces.push_back(piece);
            continue;
        }
        if (line.find("moveto") != std::string::npos) piece = Piece{q, q, 0};
        piece.to = q;
        ++piece.lines;
    }
    return pieces;
}

bool same_point(Point2 a, Point2 b) { return std::fabs(a.x - b.x) < 2e-4 && std::fabs(a.y - b.y) < 2e-4; }

// On the page, the distance of q from the frame's line (a closed polygon).
double off_outline(Point2 q, const std::vector<Point2>& outline) {
    double best = 1e300;
    for (size_t k = 0; k < outline.size(); ++k) {
        const Point2 a = outline[k], b = outline[(k + 1) % outline.size()];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0;
        t = std::max(0.0, std::min(1.0, t));
        best = std::min(best, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
    }
    return best;
}

TEST(PsAxes, ARegionAroundOneFiveFoldShowsTheBordersOfItsUnitsToTheFrame) {
    // The 5-fold (0, 1, g) at theta 90, phi 58.3, 20 degrees of margin each
    // way: its five 3-folds (37.4 degrees off) and 2-folds (31.7) are all
    // outside, so no border has both ends in the region.
    RunOptions p;
    p.plot_axis = 2;
    p.begTheta = 70, p.endTheta = 110;
    const double phi5 = std::atan2((1.0 + std::sqrt(5.0)) / 2.0, 1.0) * 180.0 / talvex::PI;
    p.begPhi = phi5 - 20, p.endPhi = phi5 + 20;
    p.delta_angle = 0.5;
    std::vector<AxisRecord> axes = icosahedron(FROM_X);
    const std::string ps = draw(axes, p);
    EXPECT_FALSE(has_bad_number(ps));
    EXPECT_EQ(count_of(ps, " symbl"), 1);
    const std::string whole = ps.substr(ps.find("%% Draw the asymetric unit borders\n"));
    ASSERT_NE(whole.find(ACROSS), std::string::npos);
    EXPECT_GT(whole.find(" stroke\n"), whole.find(ACROSS));  // nothing drawn whole

    const std::vector<Point2> outline = talvex::region_outline(talvex_test::region_grid(p), FRAME, p);
    const std::vector<Piece> pieces = pieces_across(ps);
    ASSERT_EQ(pieces.size(), 5u);
    const Point2 centre = talvex::polar2ps(FRAME, FROM_X, 90, phi5);
    for (const Piece& piece : pieces) {
        EXPECT_TRUE(same_point(piece.from, centre));
        EXPECT_LT(off_outline(piece.to, outline), 1e-3);  // on the frame, to the width of a hair
        // 200 pieces after the moveto, or a straight line where the arc's
        // plane holds the projection axis.
        EXPECT_TRUE(piece.lines == 201 || piece.lines == 2) << piece.lines;
    }
    // The clip path is the frame's line, and it closes the section.
    std::string clip = " gsave\n newpath\n";
    for (size_t k = 0; k < outline.size(); ++k) clip += at_page(outline[k], k == 0 ? "moveto" : "lineto");
    clip += " closepath clip newpath\n";
    EXPECT_NE(ps.find(std::string(ACROSS) + clip + " 1.0 setlinewidth\n"), std::string::npos);
    EXPECT_NE(ps.find(" stroke\n grestore\n" + std::string(CLOSING)), std::string::npos);
}

TEST(PsAxes, BordersThatCrossTheRegionAreCutAtBothEdges) {
    // The equator theta 90 is a great circle: a border along it from phi 40
    // to 75 crosses a region of phi 50 to 60 from edge to edge. Phi may be
    // given past a whole turn: the region -300 to -290 is the same one.
    for (double turn : {0.0, -360.0}) {
        RunOptions p;
        p.plot_axis = 2;
        p.begTheta = 80, p.endTheta = 100;
        p.begPhi = 50 + turn, p.endPhi = 60 + turn;
        std::vector<AxisRecord> axes{axis(5, 90, 40), axis(3, 90, 75), axis(2, 90, 45.5)};
        const std::string ps = draw(axes, p);
        EXPECT_EQ(count_of(ps, " symbl"), 0);
        const std::vector<Piece> pieces = pieces_across(ps);
        ASSERT_EQ(pieces.size(), 1u) << turn;  // the 2-fold is 29.5 degrees off
        EXPECT_TRUE(same_point(pieces[0].from, talvex::polar2ps(FRAME, FROM_X, 90, 50)));
        EXPECT_TRUE(same_point(pieces[0].to, talvex::polar2ps(FRAME, FROM_X, 90, 60)));
    }
}

TEST(PsAxes, BordersWithBothEndsInTheRegionAreDrawnAsBeforeAndAloneGetNoClip) {
    // Every axis inside: the sphere's 120 borders, no section across the frame.
    RunOptions p;
    p.plot_axis = 2;
    p.endPhi = 360;
    std::vector<AxisRecord> axes = icosahedron(FROM_X);
    EXPECT_EQ(draw(axes, p).find(ACROSS), std::string::npos);
    // An axis on the region's edge whose border runs outside draws no dot
    // there; the border that goes in is drawn from it.
    p.endPhi = 180;
    p.begTheta = 60;
    std::vector<AxisRecord> edge{axis(5, 60, 90), axis(3, 40, 90), axis(3, 80, 90)};
    const std::string ps = draw(edge, p);
    EXPECT_EQ(ps.find(ACROSS), std::string::npos);
    EXPECT_EQ(count_of(ps, " stroke\n"), 1);
}

}  // namespace
