#include "plot/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plot/plot_fixtures.h"
#include "support/test_support.h"

namespace {

using talvex_test::frame_for;
using talvex_test::region_grid;

using talvex::PolarConvention;
using talvex::PolarGrid;
using talvex::PsParams;
using talvex::RunOptions;

constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

struct Region {
    double begTheta, endTheta, begPhi, endPhi, delta;
    PolarConvention polar;
};

constexpr Region HEMISPHERE{0, 180, 0, 180, 1.0, FROM_X};

RunOptions options_for(const Region& r) {
    RunOptions p;
    p.begTheta = r.begTheta;
    p.endTheta = r.endTheta;
    p.begPhi = r.begPhi;
    p.endPhi = r.endPhi;
    p.delta_angle = r.delta;
    p.polar = r.polar;
    return p;
}

std::string draw(const RunOptions& p) {
    const PolarGrid grid = region_grid(p);
    const PsParams frame = frame_for(grid, p.polar);
    return talvex_test::capture_file([&](std::FILE* f) { talvex::ps_grids(f, grid, frame, p); });
}

std::string draw(const Region& r) { return draw(options_for(r)); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Text from the n-th to the (n+1)-th occurrence of a marker (n = -1: from the start).
std::string between(const std::string& text, const std::string& marker, int n) {
    size_t from = 0;
    for (int k = 0; k <= n; ++k) from = text.find(marker, from) + marker.size();
    const size_t to = text.find(marker, from);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Edge e's own lines: edges are separated by their axis-name sections.
std::string edge_section(const std::string& out, int edge) {
    return between(out, "%% Label on the axes\n", edge - 1);
}

// Ticks and numeric labels in drawing order: "7" and "5" for tick lengths in
// points, otherwise the label text.
std::vector<std::string> ticks_and_labels(const std::string& section) {
    std::vector<std::string> seq;
    const std::vector<std::string> lines = lines_of(section);
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        double dx = 0.0, dy = 0.0;
        if (k > 0 && lines[k - 1] == " currentpoint" && std::sscanf(l.c_str(), " %lf %lf rlineto", &dx, &dy) == 2) {
            seq.push_back(std::to_string(static_cast<int>(std::lround(std::hypot(dx, dy)))));
        } else if (l.size() > 3 && l.rfind(" (", 0) == 0 && l.back() == ')' &&
                   l.find_first_not_of(" 0123456789.-", 2) == l.size() - 1) {
            seq.push_back(l.substr(2, l.size() - 3));
        }
    }
    return seq;
}

std::vector<std::string> labels_only(const std::string& section) {
    std::vector<std::string> labels;
    for (const std::string& s : ticks_and_labels(section))
        if (s != "5" && s != "7") labels.push_back(s);
    return labels;
}

std::string fmt(const char* format, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// gsave/grestore nest properly and all groups close.
bool groups_balanced(const std::string& ps) {
    std::istringstream in(ps);
    int depth = 0;
    for (std::string word; in >> word;) {
        if (word == "gsave") ++depth;
        if (word == "grestore" && --depth < 0) return false;
    }
    return depth == 0;
}

// The grid on a page of its own, with the procedures it relies on. Operands
// left behind on the stack, other than the given number, count as an error.
std::string page_around(const std::string& grid, int left_on_stack) {
    return "%!PS\n"
           " /inch {72 mul} def\n"
           " /TRfont {/fontsiz exch def /Times-Roman findfont fontsiz scalefont setfont} def\n"
           " /rshow {dup stringwidth pop neg 0 rmoveto show} def\n"
           " /cshow {dup stringwidth pop -0.5 mul 0 rmoveto show} def\n"
           " /Sfont {/fontsiz exch def /Symbol findfont fontsiz scalefont setfont} def\n" +
           grid + " count " + std::to_string(left_on_stack) +
           " ne { (Error: operands left on the stack) print flush } if\n showpage\n";
}

TEST(GridHemisphere, SectionsInOrder) {
    std::vector<std::string> comments;
    for (const std::string& l : lines_of(draw(HEMISPHERE)))
        if (l.rfind("%%", 0) == 0) comments.push_back(l);
    const std::vector<std::string> expected = {
        "%% Draw the Grids",
        "%% Draw the Axes",
        "%% Label on the axes",
        "%% Label on the axes",
        "%% Label on the axes",
        "%% Label on the axes",
        "%% Fill in the missing 0.0 and 180.0",
        "%% Fill in the missing ticks for Phi when Theta is from 0.0 to 180.0",
        "%% Draw the arrow of Phi",
        "%% Draw the arrow of Theta",
        "%% Draw the grid dash lines",
        "%% End of Drawing the Grids",
    };
    EXPECT_EQ(comments, expected);
}

TEST(GridHemisphere, RimLabelsEveryTenDegreesPolesSeparately) {
    const std::string out = draw(HEMISPHERE);
    // The rims are the phi ends; the theta ends are the poles and carry no
    // ticks. Pole values come from their own labels instead.
    EXPECT_EQ(talvex_test::count_of(edge_section(out, 0), "currentpoint"), 0);
    EXPECT_EQ(talvex_test::count_of(edge_section(out, 1), "currentpoint"), 0);
    std::vector<std::string> left, right;
    for (int theta = 10; theta <= 170; theta += 10) {
        left.push_back(fmt("%7.1f", theta));
        right.push_back(fmt("%-7.1f", theta));
    }
    EXPECT_EQ(labels_only(edge_section(out, 2)), left);
    EXPECT_EQ(labels_only(edge_section(out, 3)), right);
    EXPECT_EQ(talvex_test::count_of(out, " (0.0) rshow grestore\n"), 1);
    EXPECT_EQ(talvex_test::count_of(out, " (180.0) rshow grestore\n"), 1);

    // At the equator the left tick points left: its label is turned upright
    // and ends at the tick; on the right rim it starts there.
    EXPECT_NE(edge_section(out, 2).find(" -3.0   -1.9 rmoveto \n (   90.0)\n rshow moveto\n"), std::string::npos);
    EXPECT_NE(edge_section(out, 3).find(" 3.0   -1.9 rmoveto \n (90.0   )\n show moveto\n"), std::string::npos);
    EXPECT_NE(edge_section(out, 2).find(" rotate -3.0   -1.9 rmoveto\n (   10.0)\n rshow grestore moveto\n"),
              std::string::npos);
}

TEST(GridHemisphere, TicksPointAwayFromTheCentre) {
    // On a hemisphere every edge lies on the rim, so outward is away from
    // the plot centre (4.25, 6.2).
    for (const Region& r : {HEMISPHERE, Region{0, 180, 0, 180, 1.0, FROM_Y}, Region{0, 180, 180, 360, 1.0, FROM_X}}) {
        SCOPED_TRACE(static_cast<int>(r.polar) * 1000 + r.begPhi);
        const std::string out = draw(r);
        const std::vector<std::string> lines = lines_of(between(out, "%% Fill in the missing 0.0", -1));
        double x = 0.0, y = 0.0, dx = 0.0, dy = 0.0;
        int major = 0, minor = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            if (std::sscanf(lines[k].c_str(), " %lf inch %lf inch", &x, &y) == 2) continue;
            if (lines[k] != " currentpoint") continue;
            ASSERT_EQ(std::sscanf(lines[k + 1].c_str(), " %lf %lf rlineto", &dx, &dy), 2);
            EXPECT_GT(dx * (x - 4.25) + dy * (y - 6.2), 0.0) << lines[k + 1];
            (std::hypot(dx, dy) > 6.0 ? major : minor)++;
        }
        // Theta 1..179 on both rims, the long ones every five degrees.
        EXPECT_EQ(major, 2 * 35);
        EXPECT_EQ(minor, 2 * 144);
    }
}

TEST(GridSpacing, FinerGridKeepsTicksAndLabelsInDegrees) {
    for (const Region& r : {HEMISPHERE, Region{20, 140, 30, 110, 1.0, FROM_X}}) {
        Region fine = r;
        fine.delta = 0.1;
        const std::string coarse_out = draw(r);
        const std::string fine_out = draw(fine);
        for (int edge = 0; edge < 4; ++edge) {
            SCOPED_TRACE(edge);
            const std::vector<std::string> coarse = ticks_and_labels(edge_section(coarse_out, edge));
            EXPECT_EQ(coarse.empty(), edge < 2 && r.begTheta == 0);  // a hemisphere's theta ends are poles
            EXPECT_EQ(coarse, ticks_and_labels(edge_section(fine_out, edge)));
        }
        const std::string dashes = "%% Draw the grid dash lines";
        EXPECT_EQ(talvex_test::count_of(between(coarse_out, dashes, 0), "stroke"),
                  talvex_test::count_of(between(fine_out, dashes, 0), "stroke"));
    }
}

TEST(GridLabels, SizeAndColourOfTheTickLabels) {
    RunOptions p = options_for(HEMISPHERE);
    p.tick_label_size = 8;
    p.tick_label_color = 1;
    const std::string out = draw(p);
    EXPECT_EQ(out.rfind("%% Draw the Grids\n   1.0000   0.0000   0.0000 setrgbcolor\n 1.0 setlinewidth 8 TRfont\n", 0),
              0u);
    EXPECT_EQ(talvex_test::count_of(out, " gsave 12 Sfont\n"), 2);  // the names beside the two rims
    EXPECT_EQ(talvex_test::count_of(out, " gsave 12 Sfont 0.5 setlinewidth\n"), 1);
}

// Regions of every shape the command line allows, down to a single direction
// and grids coarser than the one-degree tick spacing.
TEST(GridRegions, DecorationsFollowTheRegionAndThePageIsSound) {
    struct Case {
        const char* name;
        Region region;
        bool edge0_ticks, pole0, pole180, phi_arrow, theta_arrow;
    };
    const Case cases[] = {
        {"hemisphere", HEMISPHERE, false, true, true, true, true},
        {"hemisphere, theta from +Y", {0, 180, 0, 180, 1.0, FROM_Y}, false, true, true, true, true},
        {"far hemisphere", {0, 180, 180, 360, 1.0, FROM_X}, false, true, true, true, true},
        {"quarter sphere", {0, 180, 0, 90, 1.0, FROM_X}, false, true, true, true, false},
        {"theta from 62", {62, 180, 0, 180, 1.0, FROM_X}, true, false, true, false, false},
        {"fine grid", {0, 180, 0, 180, 0.1, FROM_X}, false, true, true, true, true},
        {"3 degree grid", {0, 180, 0, 180, 3.0, FROM_X}, false, true, true, true, true},
        {"15 degree grid", {0, 180, 0, 180, 15.0, FROM_X}, false, true, true, true, true},
        {"45 degree grid", {0, 180, 0, 180, 45.0, FROM_X}, false, true, true, true, true},
        {"hemisphere of one point", {0, 180, 0, 180, 400.0, FROM_X}, false, true, true, false, false},
        {"single direction", {30, 30, 40, 40, 1.0, FROM_X}, true, false, false, false, false},
        {"phi range of 2 degrees", {0, 180, 0, 2, 1.0, FROM_X}, false, true, true, false, false},
        {"single phi row", {0, 180, 90, 90, 1.0, FROM_Y}, false, true, true, false, false},
    };
    talvex_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = draw(c.region);
        EXPECT_EQ(talvex_test::count_of(edge_section(out, 0), "currentpoint") > 0, c.edge0_ticks);
        EXPECT_EQ(out.find("(0.0) rshow") != std::string::npos, c.pole0);
        EXPECT_EQ(out.find("(180.0) rshow") != std::string::npos, c.pole180);
        EXPECT_EQ(out.find("(f) show stroke") != std::string::npos, c.phi_arrow);
        EXPECT_EQ(out.find("%% Draw the arrow of Theta") != std::string::npos, c.theta_arrow);

        std::string lower = out;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_EQ(lower.find("nan"), std::string::npos);
        EXPECT_EQ(lower.find("inf"), std::string::npos);
        EXPECT_TRUE(groups_balanced(out));
        const std::string last = "%% End of Drawing the Grids\n";
        ASSERT_GE(out.size(), last.size());
        EXPECT_EQ(out.substr(out.size() - last.size()), last);

        const std::string path = dir.file("grid.ps");
        // The second stroke of the theta arrowhead keeps its start point on
        // the stack.
        talvex_test::write_file(path, page_around(out, c.theta_arrow ? 2 : 0));
        std::string log;
        EXPECT_TRUE(talvex_test::gs_renders(path, &log)) << log;
    }
}

}  // namespace

namespace {

// The frame's line that borders are clipped to is the one the edges draw:
// every point of the outline is a point an edge is drawn through, and the
// outline has all of them, for fine, coarse and odd steps.
TEST(GridOutline, FollowsTheEdgesAsDrawn) {
    for (const Region& r : {Region{60, 105, 35, 80, 0.2, FROM_X}, Region{45, 120, 20, 95, 4, FROM_X},
                            Region{55, 95, 60, 120, 0.3, FROM_Y}, HEMISPHERE}) {
        const RunOptions p = options_for(r);
        const PolarGrid grid = region_grid(p);
        const PsParams frame = frame_for(grid, p.polar);
        const std::vector<talvex::Point2> outline = talvex::region_outline(grid, frame, p);
        const std::string ps = draw(p);
        const std::string edges = ps.substr(0, ps.find("%% Fill in the missing 0.0 and 180.0"));
        size_t edge_points = 0;
        for (const std::string& line : lines_of(edges))
            if (line.find(" inch lineto") != std::string::npos) ++edge_points;
        EXPECT_EQ(outline.size(), edge_points + 4) << r.begTheta << " " << r.delta;
        for (const talvex::Point2& q : outline) {
            char text[64];
            std::snprintf(text, sizeof text, " %10.4f inch %10.4f inch ", q.x, q.y);
            EXPECT_NE(edges.find(text), std::string::npos) << text;
        }
        // Once round, corner after corner: along theta's start, then phi's end.
        const double last_theta = grid.at(0, grid.num_theta() - 1).theta;
        const double last_phi = grid.at(grid.num_phi() - 1, 0).phi;
        size_t previous = 0;
        for (const auto& corner : {std::pair<double, double>{p.begTheta, p.begPhi}, {p.begTheta, last_phi},
                                   {last_theta, last_phi}, {last_theta, p.begPhi}}) {
            const talvex::Point2 c = talvex::polar2ps(frame, p.polar, corner.first, corner.second);
            const auto found = std::find_if(outline.begin() + static_cast<long>(previous), outline.end(),
                                            [&](const talvex::Point2& q) { return q.x == c.x && q.y == c.y; });
            ASSERT_NE(found, outline.end()) << corner.first << " " << corner.second;
            previous = static_cast<size_t>(found - outline.begin());
        }
        EXPECT_EQ(outline.front().x, talvex::polar2ps(frame, p.polar, p.begTheta, p.begPhi).x);
    }
}

}  // namespace
