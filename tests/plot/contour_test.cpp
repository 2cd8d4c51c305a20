#include "plot/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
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
using talvex_test::frame_for;
using talvex_test::region_grid;
using talvex_test::unit;

using talvex::ContourSet;
using talvex::MapOptions;
using talvex::Point2;
using talvex::Polar;
using talvex::PolarConvention;
using talvex::PolarGrid;
using talvex::PsParams;
using talvex::RunOptions;
using talvex::Vec3;
using talvex_test::capture_file;
using talvex_test::capture_stdout;
using talvex_test::count_of;
using talvex_test::has_bad_number;
using talvex::PI;

const double DEG = PI / 180.0;

constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

struct Region {
    double begTheta, endTheta, begPhi, endPhi, delta;
    PolarConvention polar;
};

// A lattice with its values, the run options that describe it and the
// page frame of the main program for it.
struct Plot {
    RunOptions options;
    PolarGrid grid;
    talvex::PerDirection<double> values;
    PsParams frame;
};


Plot plot_of(const Region& r, const std::function<double(double theta, double phi)>& value) {
    Plot p;
    p.options.begTheta = r.begTheta;
    p.options.endTheta = r.endTheta;
    p.options.begPhi = r.begPhi;
    p.options.endPhi = r.endPhi;
    p.options.delta_angle = r.delta;
    p.options.polar = r.polar;
    p.grid = region_grid(p.options);
    for (const talvex::GridPoint& g : p.grid) p.values.push_back(value(g.theta, g.phi));
    p.frame = frame_for(p.grid, r.polar);
    return p;
}

ContourSet set_of(double start, double end, double step, int line_type = 1, int color = 16) {
    ContourSet s;
    s.contour_start = start;
    s.contour_end = end;
    s.contour_step = step;
    s.line_type = line_type;
    s.color = color;
    return s;
}

MapOptions map_with(const std::vector<ContourSet>& sets) {
    MapOptions m;
    for (size_t k = 0; k < sets.size(); ++k) m.contours[k] = sets[k];
    return m;
}

std::string draw(const Plot& p, const MapOptions& map) {
    return capture_file([&](std::FILE* f) {
        EXPECT_EQ(talvex::ps_contour(f, p.grid, p.values, p.frame, map, p.options.polar), 1);
    });
}

const std::string OPEN = "%% Drawing the Coutour of Map\n";
const std::string CLOSE = "%% End of Drawing the Contour of Map\n";

// The stroked paths of the page in order, as page points. The first path of
// a set starts on the line of its colour.
std::vector<std::vector<Point2>> paths_of(const std::string& ps) {
    std::vector<std::vector<Point2>> paths;
    std::istringstream in(ps);
    for (std::string line; std::getline(in, line);) {
        const size_t colour = line.find("setrgbcolor");
        if (colour != std::string::npos) line = line.substr(colour + std::strlen("setrgbcolor"));
        double x, y;
        char op[16];
        if (std::sscanf(line.c_str(), " %lf inch %lf inch %15s", &x, &y, op) != 3) continue;
        if (std::strcmp(op, "moveto") == 0) paths.emplace_back();
        if (paths.empty()) {
            ADD_FAILURE() << "lineto before any moveto";
            continue;
        }
        paths.back().push_back({x, y});
    }
    return paths;
}

// The direction on the upper half (z >= 0) that a page point shows.
Vec3 back_to_sphere(const PsParams& frame, PolarConvention polar, Point2 page) {
    const double X = (page.x - frame.ps_xcent) / frame.scalexy + frame.x_cent;
    const double Y = (page.y - frame.ps_ycent) / frame.scalexy + frame.y_cent;
    const double u = polar == FROM_Y ? X : Y;   // x / (1 + z)
    const double v = polar == FROM_Y ? Y : -X;  // y / (1 + z)
    const double r2 = u * u + v * v;
    return {2 * u / (1 + r2), 2 * v / (1 + r2), (1 - r2) / (1 + r2)};
}

// Page-point text as the contour writer formats it.
std::string point_text(Point2 p, const char* op) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %8.4f inch %8.4f inch %s\n", p.x, p.y, op);
    return buf;
}

std::string straight(const PsParams& frame, PolarConvention polar, Polar a, Polar b) {
    return point_text(talvex::polar2ps(frame, polar, a.theta, a.phi), "moveto") +
           point_text(talvex::polar2ps(frame, polar, b.theta, b.phi), "lineto") + " stroke\n";
}

// Runs ps_contour expecting it to end the run; returns the exit code (0 when
// it returned) and what it printed.
int refused_code(const Plot& p, const MapOptions& map, std::string* printed) {
    int code = 0;
    *printed = capture_stdout([&] {
        std::FILE* f = std::tmpfile();
        try {
            talvex::ps_contour(f, p.grid, p.values, p.frame, map, p.options.polar);
        } catch (const talvex::ProcessExit& e) {
            code = e.code;
        }
        std::fclose(f);
    });
    return code;
}

double ramp(double theta, double) { return theta; }

const Region RAMP{20, 80, 0, 40, 2.0, FROM_X};

TEST(BlankContour, OnlyTheClearedStateIsBlank) {
    struct Case {
        const char* what;
        ContourSet set;
        int index;
        int blank;
    };
    ContourSet colour_only;
    colour_only.color = 3;
    ContourSet type_only;
    type_only.line_type = 2;
    const Case cases[] = {
        {"cleared", ContourSet{}, 0, 1},
        {"in use", set_of(25, 70, 5), 0, 0},
        {"start zero, all else set", set_of(0, 10, 1), 0, 0},
        {"only the colour set", colour_only, 0, 0},
        {"only the line type set", type_only, 0, 0},
        {"index past the last set", set_of(25, 70, 5), 7, 1},
        {"negative index", set_of(25, 70, 5), -1, 1},
    };
    for (const Case& c : cases) {
        MapOptions m;
        for (auto& s : m.contours) s = c.set;
        EXPECT_EQ(talvex::blank_contour(m, c.index), c.blank) << c.what;
    }
}

TEST(PsContour, OnlySetsBeforeTheFirstBlankOneAreDrawn) {
    const Plot p = plot_of(RAMP, ramp);
    const ContourSet blank;
    struct Case {
        const char* what;
        std::vector<ContourSet> sets;
        std::vector<const char*> colours;  // of the groups drawn, in order
    };
    const Case cases[] = {
        {"first set blank", {blank, set_of(30, 40, 5, 1, 1)}, {}},
        {"third set after a blank second",
         {set_of(30, 40, 5, 1, 0), blank, set_of(50, 60, 5, 1, 1)},
         {"   0.0000   0.0000   1.0000 setrgbcolor"}},
        {"all seven",
         {set_of(22, 22, 1, 1, 0), set_of(24, 24, 1, 1, 1), set_of(26, 26, 1, 1, 2), set_of(28, 28, 1, 1, 3),
          set_of(30, 30, 1, 1, 4), set_of(32, 32, 1, 1, 5), set_of(34, 34, 1, 1, 6)},
         {"   0.0000   0.0000   1.0000 setrgbcolor", "   1.0000   0.0000   0.0000 setrgbcolor",
          "   0.3500   0.3500   0.3500 setrgbcolor", "   1.0000   0.5000   0.0000 setrgbcolor",
          "   1.0000   1.0000   0.0000 setrgbcolor", "   0.5000   0.5000   0.2000 setrgbcolor",
          "   0.6000   0.6000   0.6000 setrgbcolor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ps = draw(p, map_with(c.sets));
        if (c.colours.empty()) {
            EXPECT_EQ(ps, OPEN + CLOSE);
            continue;
        }
        EXPECT_EQ(count_of(ps, " gsave\n"), static_cast<int>(c.colours.size()));
        EXPECT_EQ(count_of(ps, " grestore\n"), static_cast<int>(c.colours.size()));
        size_t at = 0;
        for (const char* colour : c.colours) {
            at = ps.find(colour, at);
            ASSERT_NE(at, std::string::npos) << colour << " missing or out of order";
        }
        EXPECT_EQ(count_of(ps, "setrgbcolor"), static_cast<int>(c.colours.size()));
    }
}

TEST(PsContour, EachSetIsOneStyledGroupWhoseColourLineTheFirstSegmentContinues) {
    const Plot p = plot_of(RAMP, ramp);
    const std::string ps =
        draw(p, map_with({set_of(25, 25, 1, 5, 1), set_of(500, 600, 50, 7, 0), set_of(35, 35, 1, 2, 16)}));
    ASSERT_EQ(ps.rfind(OPEN, 0), 0u);
    ASSERT_GE(ps.size(), CLOSE.size());
    EXPECT_EQ(ps.substr(ps.size() - CLOSE.size()), CLOSE);

    const std::string first = " gsave\n 0.5 setlinewidth [1] 0 setdash\n   1.0000   0.0000   0.0000 setrgbcolor ";
    ASSERT_EQ(ps.compare(OPEN.size(), first.size(), first), 0) << ps.substr(0, 200);
    double x, y;
    EXPECT_EQ(std::sscanf(ps.c_str() + OPEN.size() + first.size(), "%lf inch %lf inch moveto", &x, &y), 2);

    // A set whose levels miss every value is an empty group; the next one
    // opens after the stroke of the last segment.
    EXPECT_NE(ps.find(" stroke\n grestore\n gsave\n 0.5 setlinewidth [1 2] 0 setdash\n"
                      "   0.0000   0.0000   1.0000 setrgbcolor grestore\n"
                      " gsave\n 0.5 setlinewidth\n   0.0000   0.0000   0.0000 setrgbcolor "),
              std::string::npos);
    EXPECT_NE(ps.find(" stroke\n grestore\n" + CLOSE), std::string::npos);
}

TEST(PsContour, LevelsRunFromTheStartUpToTheFirstNotBelowTheEnd) {
    struct Case {
        double start, end, step;
        std::vector<double> levels;
    };
    const Case cases[] = {
        {25, 70, 5, {25, 30, 35, 40, 45, 50, 55, 60, 65, 70}},
        {25, 72, 5, {25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75}},
        {25, 10, 5, {25}},      // end below start
        {25, -100, 5, {25}},    // far below: the counted room is not positive
        {0, 0.3, 0.1, {0, 0.1, 0.2, 0.30000000000000004}},  // 3 * 0.1 lies above 0.3
        {40, 40, 7, {40}},
    };
    const Plot p = plot_of(RAMP, ramp);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.step);
        talvex::ScopedVerbosity trace(talvex::TRACE);
        const std::string out = capture_stdout([&] { draw(p, map_with({set_of(c.start, c.end, c.step)})); });
        std::vector<double> levels;
        int used = -2;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            int k;
            double level;
            if (std::sscanf(line.c_str(), "contour_levels %d %lf", &k, &level) == 2) {
                EXPECT_EQ(k, static_cast<int>(levels.size()));
                levels.push_back(level);
            }
            std::sscanf(line.c_str(), "n_contour_level used %d", &used);
        }
        ASSERT_EQ(levels.size(), c.levels.size());
        for (size_t k = 0; k < levels.size(); ++k) EXPECT_NEAR(levels[k], c.levels[k], 1e-6) << k;
        EXPECT_EQ(used, static_cast<int>(c.levels.size()) - 1);
    }
}

TEST(PsContour, RampContoursLieAtTheirLevelAcrossTheWholeRegion) {
    // value = scale * theta: level L is the circle theta = L / scale. Odd
    // levels cross cells, even ones run along grid columns; with scale 10 a
    // cell spans four levels.
    struct Case {
        double scale, start, end, step;
        double first, last, spacing;  // expected contour thetas
    };
    const Case cases[] = {
        {1, 25, 70, 5, 25, 70, 5},
        {1, 25, 72, 5, 25, 75, 5},
        {10, 205, 795, 5, 20.5, 79.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " end " << c.end);
        const Plot p = plot_of(RAMP, [&](double theta, double) { return c.scale * theta; });
        const std::string ps = draw(p, map_with({set_of(c.start, c.end, c.step)}));
        EXPECT_FALSE(has_bad_number(ps));
        // theta of each contour -> phi range its points cover
        std::map<long, std::pair<double, double>> seen;
        for (const auto& path : paths_of(ps)) {
            for (const Point2& page : path) {
                const Vec3 v = back_to_sphere(p.frame, FROM_X, page);
                const double theta = std::acos(v.x) / DEG;
                const double phi = std::atan2(v.z, v.y) / DEG;
                const long k = std::lround((theta - c.first) / c.spacing);
                ASSERT_NEAR(theta, c.first + k * c.spacing, 0.02) << "point off every contour";
                auto it = seen.emplace(k, std::make_pair(phi, phi)).first;
                it->second.first = std::min(it->second.first, phi);
                it->second.second = std::max(it->second.second, phi);
            }
        }
        const long n = std::lround((c.last - c.first) / c.spacing) + 1;
        ASSERT_EQ(static_cast<long>(seen.size()), n);
        EXPECT_EQ(seen.begin()->first, 0);
        EXPECT_EQ(seen.rbegin()->first, n - 1);
        for (const auto& s : seen) {
            EXPECT_NEAR(s.second.first, RAMP.begPhi, 0.02) << "contour " << s.first << " stops short";
            EXPECT_NEAR(s.second.second, RAMP.endPhi, 0.02) << "contour " << s.first << " stops short";
        }
    }
}

TEST(PsContour, BumpContoursAreClosedRingsAroundItsCentre) {
    // value = exp(-angle / 10 degrees) from a centre direction: level L is the
    // ring at angle -10 ln L around it.
    const double levels[] = {0.3, 0.45, 0.6};
    for (PolarConvention polar : {FROM_X, FROM_Y}) {
        SCOPED_TRACE(testing::Message() << "polar " << static_cast<int>(polar));
        const Region region{20, 80, 0, 50, 2.0, polar};
        const Polar centre{50, 25};
        const Plot p = plot_of(region, [&](double theta, double phi) {
            return std::exp(-talvex::angle_between(polar, theta, phi, centre.theta, centre.phi) / 10.0);
        });
        const std::string ps = draw(p, map_with({set_of(0.3, 0.6, 0.15)}));
        EXPECT_FALSE(has_bad_number(ps));

        Vec3 c = talvex::polar2cart(polar, centre.theta, centre.phi);
        c.z = std::fabs(c.z);  // the page shows the upper mirror image
        // Two directions at right angles to the centre, for the azimuth
        // around it.
        const Vec3 east = unit(cross(c, Vec3{0, 0, 1}));
        const Vec3 north = cross(c, east);
        std::map<int, std::set<int>> sectors;             // ring -> azimuth sectors reached
        std::map<int, std::map<std::string, int>> ends;   // ring -> path end -> uses
        for (const auto& path : paths_of(ps)) {
            ASSERT_GE(path.size(), 2u);
            int ring = -1;
            for (const Point2& page : path) {
                const Vec3 v = back_to_sphere(p.frame, polar, page);
                const double angle = std::acos(std::min(1.0, dot(v, c))) / DEG;
                int nearest = 0;
                for (int k = 1; k < 3; ++k)
                    if (std::fabs(angle + 10 * std::log(levels[k])) < std::fabs(angle + 10 * std::log(levels[nearest])))
                        nearest = k;
                if (ring < 0) ring = nearest;
                EXPECT_EQ(nearest, ring) << "a path jumps between rings";
                EXPECT_NEAR(angle, -10 * std::log(levels[ring]), 0.1);
                const double az = std::atan2(dot(v, north), dot(v, east));
                sectors[ring].insert(static_cast<int>(std::floor((az + PI) / (PI / 4))) % 8);
            }
            ++ends[ring][point_text(path.front(), "")];
            ++ends[ring][point_text(path.back(), "")];
        }
        for (int ring = 0; ring < 3; ++ring) {
            EXPECT_EQ(sectors[ring].size(), 8u) << "ring " << ring << " does not go round the centre";
            EXPECT_FALSE(ends[ring].empty()) << "ring " << ring;
            for (const auto& e : ends[ring])
                EXPECT_EQ(e.second % 2, 0) << "ring " << ring << " is open at" << e.first;
        }
    }
}

// One cell, theta 10..11 and phi 20..21, on a small page where every side is
// far shorter than a tenth of an inch: every segment is a straight stroke.
struct Cell {
    double v1, v2, v3, v4;  // corners (10,20) (11,20) (11,21) (10,21)
};

Plot one_cell(const Cell& c, double scale) {
    Plot p = plot_of(Region{10, 11, 20, 21, 1.0, FROM_X}, [](double, double) { return 0.0; });
    p.values[0] = c.v1;
    p.values[1] = c.v2;
    p.values[3] = c.v3;
    p.values[2] = c.v4;
    p.frame = PsParams{4.25, 6.2, 0.0, 0.0, scale, -1.0, 1.0, -1.0, 1.0};
    return p;
}

TEST(PsContour, CornersOnTheLevelDrawAlongSidesAndThroughCorners) {
    struct Case {
        const char* what;
        Cell cell;
        std::vector<std::pair<Polar, Polar>> segments;
    };
    const Polar c1{10, 20}, c3{11, 21}, c4{10, 21}, mid{10.5, 20.5};
    const Case cases[] = {
        {"two corners on the level, the others above: their side", {0, 1, 1, 0}, {{c1, c4}}},
        {"two corners on the level, the others below: their side", {0, -1, -1, 0}, {{c1, c4}}},
        {"the diagonal on the level: through the centre from both sides",
         {0, 1, 0, -1},
         {{c1, mid}, {mid, c3}, {c3, mid}, {mid, c1}}},
        {"the centre on the level: from it to the crossed sides",
         {1, -1, -1, 1},
         {{mid, {10.5, 20}}, {mid, {10.5, 21}}}},
        {"one corner on the level, centre below",
         {0, 1, 1, -3},
         {{c1, {10.6, 20.4}}, {{10.6, 20.4}, {10.6, 20.6}}, {{10.75, 21}, {10.6, 20.6}}}},
        {"one corner on the level, centre above",
         {0, 1, 1, -1},
         {{{10.4, 20.6}, {10.5, 21}}, {c1, {10.4, 20.6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Plot p = one_cell(c.cell, 3.0);
        std::string expected = OPEN + " gsave\n 0.1 setlinewidth\n   0.0000   0.0000   0.0000 setrgbcolor";
        for (const auto& s : c.segments) expected += straight(p.frame, FROM_X, s.first, s.second);
        expected += " grestore\n" + CLOSE;
        EXPECT_EQ(draw(p, map_with({set_of(0, 0, 1)})), expected);
    }
}

TEST(PsContour, SegmentsATenthOfAnInchOrLongerFollowTheGreatCircle) {
    // The side from corner 1 to corner 4 is the only segment; the frame's
    // scale sets its length on the page.
    const Cell side{0, 1, 1, 0};
    const Point2 a = talvex::polar2stprj(FROM_X, 10, 20);
    const Point2 b = talvex::polar2stprj(FROM_X, 10, 21);
    const double side_units = std::hypot(b.x - a.x, b.y - a.y);
    struct Case {
        double inches;
        int arcs, pieces;
    };
    const Case cases[] = {{0.05, 0, 1}, {0.15, 1, 1}, {0.25, 1, 2}, {0.47, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inches << " inch");
        const Plot p = one_cell(side, c.inches / side_units);
        std::string ps;
        const std::string trace = [&] {
            talvex::ScopedVerbosity trace(talvex::TRACE);
            return capture_stdout([&] { ps = draw(p, map_with({set_of(0, 0, 1)})); });
        }();
        EXPECT_EQ(count_of(trace, "Theta1 Phi1"), c.arcs);
        EXPECT_EQ(count_of(ps, " stroke\n"), 1);
        EXPECT_EQ(count_of(ps, "lineto"), c.pieces);
        const auto paths = paths_of(ps);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(point_text(paths[0].front(), "moveto"),
                  point_text(talvex::polar2ps(p.frame, FROM_X, 10, 20), "moveto"));
        EXPECT_EQ(point_text(paths[0].back(), "lineto"),
                  point_text(talvex::polar2ps(p.frame, FROM_X, 10, 21), "lineto"));
    }
}

TEST(PsContour, SetsWhoseLevelsNeverEndAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ContourSet set;
        const char* message;
    };
    const Case cases[] = {
        {set_of(25, 70, 0), "gives no levels"},
        {set_of(0, 0, 0), "gives no levels"},  // not blank: it has a style
        {set_of(25, 70, -5), "gives no levels"},
        {set_of(25, 70, nan), "gives no levels"},
        {set_of(nan, 70, 5), "gives no levels"},
        {set_of(25, nan, 5), "gives no levels"},
        {set_of(25, inf, 5), "gives no levels"},
        {set_of(-1.5e308, 1.5e308, 1e308), "gives no levels"},  // a level beyond the largest number
        {set_of(0, 1e300, 1e-300), "needs more than"},
        {set_of(0, 1e9, 1), "needs more than"},
    };
    const Plot p = plot_of(RAMP, ramp);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set.contour_start << " " << c.set.contour_end << " "
                                        << c.set.contour_step);
        std::string printed;
        EXPECT_EQ(refused_code(p, map_with({set_of(30, 30, 1), c.set}), &printed), 37);
        EXPECT_NE(printed.find("Contour set 2 of the map"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_NE(printed.find("error code 37\n"), std::string::npos);
    }
}

TEST(PsContour, LatticesWithoutCellsWriteOnlyTheGroups) {
    const Region regions[] = {
        {20, 80, 30, 30, 2.0, FROM_X}, {40, 40, 0, 40, 2.0, FROM_X}, {40, 40, 30, 30, 2.0, FROM_X}};
    for (const Region& r : regions) {
        const Plot p = plot_of(r, ramp);
        EXPECT_EQ(draw(p, map_with({set_of(0, 100, 1)})),
                  OPEN + " gsave\n 0.1 setlinewidth\n   0.0000   0.0000   0.0000 setrgbcolor grestore\n" + CLOSE);
    }
}

TEST(PsContour, CellsWithValuesThatAreNotNumbersAreLeftOut) {
    // 3 x 3 points of value theta (40, 42, 44), four cells. Levels 41 and 43
    // run through the centres of the left and the right cells, two strokes
    // per cell. The odd value sits only in the first corner of the lower
    // left cell, so that cell alone is lost.
    struct Case {
        double value;
        int strokes;
    };
    const Case cases[] = {
        {40, 8},
        {std::numeric_limits<double>::quiet_NaN(), 6},
        {std::numeric_limits<double>::infinity(), 6},
        {-std::numeric_limits<double>::infinity(), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Plot p = plot_of(Region{40, 44, 20, 24, 2.0, FROM_X}, ramp);
        p.values[0] = c.value;
        const std::string ps = draw(p, map_with({set_of(41, 43, 2)}));
        EXPECT_FALSE(has_bad_number(ps)) << ps;
        EXPECT_EQ(count_of(ps, " stroke\n"), c.strokes) << ps;
    }
}

TEST(PsContour, ValuesNearTheLargestNumberNeverPutNonNumbersOnThePage) {
    const double big = 1.7e308;
    const Cell cells[] = {
        {big, -big, -big, big},   // crossings whose products overflow
        {big, big, big, -big},    // a centre whose sum overflows
        {big, 0, -big, 0},
        {-big, 1, 2, 3},
    };
    for (const Cell& c : cells) {
        const Plot p = one_cell(c, 3.0);
        const std::string ps = draw(p, map_with({set_of(-8e307, 8e307, 8e307)}));
        EXPECT_FALSE(has_bad_number(ps)) << ps;
    }
}

TEST(PsContour, PagesRenderInPostScript) {
    talvex_test::TempDir dir;
    struct Case {
        const char* name;
        Region region;
        std::function<double(double, double)> value;
        std::vector<ContourSet> sets;
    };
    const auto bump = [](PolarConvention polar) {
        return [polar](double theta, double phi) {
            return std::exp(-talvex::angle_between(polar, theta, phi, 50, 25) / 10.0);
        };
    };
    const Case cases[] = {
        {"ramp", RAMP, ramp, {set_of(25, 72, 5, 4, 1), set_of(21, 79, 2, 7, 0)}},
        {"bump1", {20, 80, 0, 50, 2.0, FROM_X}, bump(FROM_X), {set_of(0.1, 0.9, 0.1, 3, 3)}},
        {"bump2", {20, 80, 0, 50, 2.0, FROM_Y}, bump(FROM_Y), {set_of(0.1, 0.9, 0.1, 6, 11)}},
        {"hemisphere", {0, 180, 0, 180, 5.0, FROM_X}, bump(FROM_X), {set_of(0.05, 0.9, 0.05, 2, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plot p = plot_of(c.region, c.value);
        const std::string body = draw(p, map_with(c.sets));
        const std::string path = dir.file(std::string(c.name) + ".ps");
        talvex_test::write_file(path, "%!PS-Adobe-2.0\n/inch {72 mul} def\n" + body + " showpage\n");
        std::string log;
        EXPECT_TRUE(talvex_test::gs_renders(path, &log)) << log;
        EXPECT_GT(count_of(body, " stroke\n"), 0);
    }
}

}  // namespace
