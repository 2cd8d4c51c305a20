#include "plot/color_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/polar_grid.h"
#include "plot/colormaps.h"
#include "plot/plot_fixtures.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_file;
using talvex_test::count_of;
using talvex_test::fill_polygons;
using talvex_test::FillPolygon;
using talvex_test::fatal_code;
using talvex_test::frame_for;
using talvex_test::region_grid;

namespace {

// The options of colouring method m (its -c number) and the -dmin / -dmax given.
RunOptions method(int m, double d_min = -UNSET, double d_max = UNSET) {
    RunOptions p;
    p.color_method = static_cast<ColorMethod>(m);
    p.d_min = d_min;
    p.d_max = d_max;
    return p;
}

TEST(ColorScale, OpenEndsComeFromTheData) {
    struct Case {
        int method;
        double d_min, d_max, data_low, data_high;
        bool formed;
        double want_min, want_max;
    } cases[] = {
        {2, -UNSET, UNSET, 60.0, 102.0, true, 60.0, 102.0},
        {3, 70.0, UNSET, 60.0, 102.0, true, 70.0, 102.0},
        {8, -UNSET, 20.0, 2.4, 62.0, true, 2.4, 20.0},
        {10, 1.0, 30.0, UNSET, -UNSET, true, 1.0, 30.0},   // both given: no data needed
        {4, -UNSET, UNSET, -0.43, 0.43, true, -0.43, 0.43},
        {4, -UNSET, UNSET, 0.0, 0.0, true, 0.0, 0.0},       // flat map: no cell is drawn, nothing divides
        {2, 100.0, UNSET, 100.0, 100.0, true, 100.0, 100.0},  // one radius: every cell at the low end
        {6, -UNSET, UNSET, UNSET, -UNSET, false, 0, 0},     // no distance anywhere
        {11, -UNSET, 5.0, UNSET, -UNSET, false, 0, 0},
    };
    for (const Case& c : cases) {
        ColorScale s{0, 0};
        EXPECT_EQ(color_scale(method(c.method, c.d_min, c.d_max), c.data_low, c.data_high, s), c.formed) << c.method;
        if (!c.formed) continue;
        EXPECT_EQ(s.d_min, c.want_min) << c.method;
        EXPECT_EQ(s.d_max, c.want_max) << c.method;
    }
}

TEST(ColorScale, EmptyRangeIsRefused) {
    struct Case {
        int method;
        double d_min, d_max, data_low, data_high;
    } cases[] = {
        {8, -UNSET, UNSET, 3.0, 3.0},   // one distance: the gradient has no width
        {10, 70.0, UNSET, 2.0, 62.0},   // -dmin above every distance
        {6, -UNSET, -5.0, 0.0, 40.0},   // -dmax below every gap
        {2, 120.0, UNSET, 60.0, 102.0},
    };
    for (const Case& c : cases) {
        std::string out;
        ColorScale s{0, 0};
        EXPECT_EQ(fatal_code([&] { color_scale(method(c.method, c.d_min, c.d_max), c.data_low, c.data_high, s); }, &out),
                  59)
            << c.method;
        EXPECT_NE(out.find("is empty, no gradient can be formed"), std::string::npos) << out;
    }
}

// A 3 x 3 grid, theta 80..90 and phi 10..20 in steps of 5, with a roadmap
// that met no atom and a density of 0 everywhere.
struct Scene {
    RunOptions options;
    PolarGrid grid;
    PsParams frame;
    std::vector<PdbAtom> atoms;
    Roadmap roadmap;
    PerDirection<double> density;

    explicit Scene(int m) : options(method(m)) {
        options.begTheta = 80;
        options.endTheta = 90;
        options.begPhi = 10;
        options.endPhi = 20;
        options.delta_angle = 5;
        reshape();
    }

    // The grid, frame and records of the region the options give.
    void reshape() {
        grid = region_grid(options);
        frame = frame_for(grid, options.polar);
        roadmap = Roadmap(grid.size(), 0.0);
        density.assign(grid.size(), 0.0);
    }

    std::string fill(const ColorScale& scale, const FillSources& sources = {}) {
        FillSources s = sources;
        if (s.atoms == nullptr) s.atoms = &atoms;
        if (s.roadmap == nullptr) s.roadmap = &roadmap;
        if (s.density == nullptr) s.density = &density;
        return capture_file([&](std::FILE* f) { ps_color(f, grid, s, scale, frame, options); });
    }
};

// The fill colour of every polygon written, in order.
std::vector<std::string> fills(const std::string& ps) {
    std::vector<std::string> out;
    for (const FillPolygon& p : fill_polygons(ps)) out.push_back(p.color);
    return out;
}

TEST(ColorFill, DensityFromRedThroughWhiteToBlue) {
    // Method 4 over -2..2: red at -2 and beyond, paler toward 0, blue at +2;
    // a density of exactly 0 is not drawn. Method 5 swaps red and blue.
    Scene s(4);
    const double values[9] = {-3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 5.0, -0.5, 0.5};
    for (int k = 0; k < 9; ++k) s.density[static_cast<size_t>(k)] = values[k];
    s.options.color_min = 0.2;
    // Cells of one colour next to each other along a row are one polygon.
    const std::vector<std::string> four = fills(s.fill({-2.0, 2.0}));
    const std::vector<std::string> want{"1.0000 0.2000 0.2000", "1.0000 0.6000 0.6000", "0.6000 0.6000 1.0000",
                                        "0.2000 0.2000 1.0000", "0.2000 0.2000 1.0000", "1.0000 0.8000 0.8000",
                                        "0.8000 0.8000 1.0000"};
    EXPECT_EQ(four, want);
    s.options.color_method = ColorMethod::DENSITY_REVERSED;
    const std::vector<std::string> five = fills(s.fill({-2.0, 2.0}));
    ASSERT_EQ(five.size(), 7u);
    EXPECT_EQ(five[0], "0.2000 0.2000 1.0000");
    EXPECT_EQ(five[3], "1.0000 0.2000 0.2000");
}

TEST(ColorFill, DistancesOutsideTheScaleAreLeftBlank) {
    // Methods 8 and 9: the value range is inclusive; 9 runs blue to red.
    Scene s(8);
    const PerDirection<double> distance{UNSET, 2.0, 4.0, 6.0, 1.9, 6.1, 3.0, 5.0, 4.0};
    FillSources sources;
    sources.surface_distance = &distance;
    EXPECT_EQ(fills(s.fill({2.0, 6.0}, sources)),
              (std::vector<std::string>{"1.0000 0.0000 0.0000", "0.0000 1.0000 0.0000",
                                        "0.0000 0.0000 1.0000", "0.5000 0.5000 0.0000",
                                        "0.0000 0.5000 0.5000", "0.0000 1.0000 0.0000"}));
    s.options.color_method = ColorMethod::SURFACE_TO_ATOM_REVERSED;
    EXPECT_EQ(fills(s.fill({2.0, 6.0}, sources)).front(), "0.0000 0.0000 1.0000");
}

TEST(ColorFill, ColourFileResiduesWinAndPatchesStopAtTheRegionEdge) {
    Scene s(1);
    PdbAtom lys{}, asp{};
    std::snprintf(lys.res_name, sizeof lys.res_name, "LYS");
    std::snprintf(asp.res_name, sizeof asp.res_name, "ASP");
    std::snprintf(lys.chain, sizeof lys.chain, "A");
    std::snprintf(asp.chain, sizeof asp.chain, "A");
    lys.res_no = 5;
    asp.res_no = 6;
    s.atoms = {lys, asp};
    s.roadmap.atom[0] = 0;  // corner cell (theta 80, phi 10)
    s.roadmap.atom[4] = 1;  // middle cell
    PdbAtom listed = asp;
    listed.x = 0.25;
    listed.y = 0.5;
    listed.z = 0.75;
    const std::vector<PdbAtom> records{listed};
    s.options.color_by_file = true;
    FillSources sources;
    sources.color_records = &records;
    const std::string ps = s.fill({0, 0}, sources);
    // Residue type: lysine blue; the listed aspartate takes the file's colour.
    EXPECT_EQ(fills(ps), (std::vector<std::string>{"0.0000 0.0000 1.0000", "0.2500 0.5000 0.7500"}));

    // The corner cell, alone, reaches half a step inward only: from the
    // grid point itself to (theta + h, phi + h).
    const std::vector<FillPolygon> polygons = fill_polygons(ps);
    ASSERT_EQ(polygons.size(), 2u);
    const std::vector<std::pair<double, double>>& corners = polygons[0].corners;
    ASSERT_EQ(corners.size(), 4u);
    const Point2 c0 = polar2ps(s.frame, PolarConvention::FROM_X, 80, 10),
                 c2 = polar2ps(s.frame, PolarConvention::FROM_X, 82.5, 12.5);
    EXPECT_NEAR(corners[0].first, c0.x, 1e-4);
    EXPECT_NEAR(corners[0].second, c0.y, 1e-4);
    EXPECT_NEAR(corners[2].first, c2.x, 1e-4);
    EXPECT_NEAR(corners[2].second, c2.y, 1e-4);

    // Without a method only the listed residues are coloured.
    s.options.color_method = ColorMethod::NONE;
    EXPECT_EQ(fills(s.fill({0, 0}, sources)), (std::vector<std::string>{"0.2500 0.5000 0.7500"}));
}

// The directions (80, 10) and (90, 20): the page frame of a small region.
PolarGrid two_corners() {
    PolarGrid grid(1, 2);
    grid[0] = GridPoint{80, 10};
    grid[1] = GridPoint{90, 20};
    return grid;
}

TEST(ColorBar, LabelsShowTheScaleInTheirFormat) {
    struct Case {
        int method;
        ColorScale scale;
        std::vector<std::string> labels;
    } cases[] = {
        {4, {-2000, 2000}, {" ( -2.0E+03 )show\n", " (     0.0 )show\n", " ( 2.0E+03 )show grestore\n"}},
        {4, {-2, 2}, {" (   -2.00 )show\n", " (    0.00 )show\n", " (    2.00 )show\n grestore\n"}},
        {4, {-1001, 5}, {" ( -1.0E+03 )show\n", " (     0.0 )show\n", " (    5.00 )show\n grestore\n"}},
        {8, {2.39, 62.05}, {" (    2.39 )show\n", " (   62.05 )show\n grestore\n"}},
    };
    for (const Case& c : cases) {
        RunOptions p = method(c.method);
        const PsParams frame = frame_for(two_corners(), PolarConvention::FROM_X);
        const std::string ps = capture_file([&](std::FILE* f) { ps_color_bar(f, frame, c.scale, p); });
        for (const std::string& label : c.labels) EXPECT_NE(ps.find(label), std::string::npos) << label;
        EXPECT_EQ(talvex_test::bar_strips(ps).size(), 500u);
        EXPECT_EQ(count_of(ps, "show"), c.method == 4 ? 3 : 2);
        EXPECT_EQ(ps.find("%% Bar Title"), std::string::npos);
    }
}

TEST(ColorBar, StripsRunThroughTheMethodsGradient) {
    // First and last strip: red to blue for method 2, reversed for 3; for
    // method 4 the left half is red and white sits at the middle.
    struct Case {
        int method;
        const char *first, *middle, *last;
    } cases[] = {
        {2, "1.0000 0.0000 0.0000", "0.0000 1.0000 0.0000", "0.0000 0.0040 0.9960"},
        {3, "0.0000 0.0000 1.0000", "0.0000 1.0000 0.0000", "0.9960 0.0040 0.0000"},
        {4, "1.0000 0.0000 0.0000", "1.0000 1.0000 1.0000", "0.0040 0.0040 1.0000"},
    };
    for (const Case& c : cases) {
        RunOptions p = method(c.method);
        const PsParams frame = frame_for(two_corners(), PolarConvention::FROM_X);
        const std::vector<talvex_test::BarStrip> strips =
            talvex_test::bar_strips(capture_file([&](std::FILE* f) { ps_color_bar(f, frame, {0, 1}, p); }));
        ASSERT_EQ(strips.size(), 500u);
        EXPECT_EQ(strips[0].color, c.first) << c.method;
        EXPECT_EQ(strips[250].color, c.middle) << c.method;
        EXPECT_EQ(strips[499].color, c.last) << c.method;
    }
}

// The colour of a named map's entry k as the fill writes it.
std::string entry(const char* name, int k) {
    const float* c = find_colormap(name)->table[k];
    char text[64];
    std::snprintf(text, sizeof text, "%.4f %.4f %.4f", c[0], c[1], c[2]);
    return text;
}

TEST(ColorScale, SequentialMapsTakeDensitiesAsAnyOtherRange) {
    // Densities on a sequential map: -dmin above 0, nothing made symmetric;
    // a range upside down is refused as for the radii. A diverging map keeps
    // the densities' zero in the middle and each side its own.
    RunOptions p = method(4, 0.5, UNSET);
    p.colormap = "viridis";
    ColorScale s{0, 0};
    ASSERT_TRUE(color_scale(p, 0.2, 1.7, s));
    EXPECT_EQ(s.d_min, 0.5);
    EXPECT_EQ(s.d_max, 1.7);
    std::string out;
    p.d_min = 3.0;
    EXPECT_EQ(fatal_code([&] { color_scale(p, 0.2, 1.7, s); }, &out), 59);
    p.colormap = "rdbu";
    p.d_min = -0.5;
    ASSERT_TRUE(color_scale(p, -1.7, 1.7, s));
    EXPECT_EQ(s.d_min, -0.5);
    EXPECT_EQ(s.d_max, 1.7);
}

TEST(ColorFill, NamedMapsSpreadTheScaleClampAndRunBackwardsForOddMethods) {
    struct Case {
        int method;
        const char* map;
        ColorScale scale;
        double value;
        int want;  // the map's entry; -1: the cell is left blank
    } cases[] = {
        {4, "viridis", {0.2, 1.0}, 0.2, 0},     // low end
        {4, "viridis", {0.2, 1.0}, 1.0, 255},   // high end
        {4, "viridis", {0.2, 1.0}, 0.61, 131},
        {4, "viridis", {0.2, 1.0}, 0.1, 0},     // below: clamped
        {4, "viridis", {0.2, 1.0}, 7.0, 255},   // above: clamped
        {4, "viridis", {0.2, 1.0}, -3.0, 0},
        {4, "viridis", {0.2, 1.0}, 0.0, -1},    // no sample
        {5, "viridis", {0.2, 1.0}, 0.2, 255},   // reversed
        {5, "magma", {0.2, 1.0}, 1.0, 0},
        {4, "rdbu", {-2.0, 2.0}, -2.0, 0},      // diverging: 0 in the middle,
        {4, "rdbu", {-2.0, 2.0}, 2.0, 255},     // each side to its own end
        {4, "rdbu", {-1.0, 4.0}, -0.5, 64},
        {4, "rdbu", {-1.0, 4.0}, 2.0, 192},
        {4, "rdbu", {-1.0, 4.0}, 1e-9, 128},
        {4, "rdbu", {-1.0, 4.0}, -9.0, 0},
        {5, "rdbu", {-1.0, 4.0}, -0.5, 192},
        {2, "greys", {100.0, 140.0}, 130.0, 192},  // radii
        {3, "greys", {100.0, 140.0}, 90.0, 255},
    };
    for (const Case& c : cases) {
        Scene s(c.method);
        s.options.colormap = c.map;
        s.density[4] = c.value;
        s.roadmap.radius[4] = c.value;
        s.roadmap.atom[4] = 0;
        s.atoms.resize(1);
        const std::vector<std::string> got = fills(s.fill(c.scale));
        if (c.want < 0) {
            EXPECT_TRUE(got.empty()) << c.map << " " << c.value;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.map << " " << c.value;
        EXPECT_EQ(got[0], entry(c.map, c.want)) << c.method << " " << c.map << " " << c.value;
    }
    // Distances keep to the scale: outside it the cell stays blank.
    Scene s(8);
    s.options.colormap = "plasma";
    PerDirection<double> distance(9, UNSET);
    distance[0] = 2.0;
    distance[1] = 6.0;
    distance[2] = 6.5;
    FillSources sources;
    sources.surface_distance = &distance;
    EXPECT_EQ(fills(s.fill({2.0, 6.0}, sources)), (std::vector<std::string>{entry("plasma", 0), entry("plasma", 255)}));

    // Methods 10 and 11: the distance of the atom each cell shows.
    Scene atoms(10);
    atoms.options.colormap = "plasma";
    atoms.atoms.resize(3);
    atoms.roadmap.atom[0] = 2;
    atoms.roadmap.atom[4] = 0;
    atoms.roadmap.atom[8] = 1;
    const std::vector<double> atom_distance{6.0, 6.5, 2.0};
    sources = FillSources{};
    sources.atom_distance = &atom_distance;
    EXPECT_EQ(fills(atoms.fill({2.0, 6.0}, sources)),
              (std::vector<std::string>{entry("plasma", 0), entry("plasma", 255)}));
}

// Winding number of the polygon round p (nonzero: PostScript fills p).
int winding(const FillPolygon& polygon, double x, double y) {
    int w = 0;
    const size_t n = polygon.corners.size();
    for (size_t k = 0; k < n; ++k) {
        const auto& a = polygon.corners[k];
        const auto& b = polygon.corners[(k + 1) % n];
        const double side = (b.first - a.first) * (y - a.second) - (x - a.first) * (b.second - a.second);
        if (a.second <= y && b.second > y && side > 0) ++w;
        if (a.second > y && b.second <= y && side < 0) --w;
    }
    return w;
}

// Distance from p to the polygon's outline.
double to_outline(const FillPolygon& polygon, double x, double y) {
    double best = 1e300;
    const size_t n = polygon.corners.size();
    for (size_t k = 0; k < n; ++k) {
        const auto& a = polygon.corners[k];
        const auto& b = polygon.corners[(k + 1) % n];
        const double dx = b.first - a.first, dy = b.second - a.second;
        const double length2 = dx * dx + dy * dy;
        double u = length2 > 0 ? ((x - a.first) * dx + (y - a.second) * dy) / length2 : 0.0;
        u = std::max(0.0, std::min(1.0, u));
        best = std::min(best, std::hypot(x - a.first - u * dx, y - a.second - u * dy));
    }
    return best;
}

TEST(ColorFill, EveryEdgeRendersAsTheBlendOfItsTwoSidesOnly) {
    // A 6 x 6 region with blank cells and runs of one colour. Renderers
    // that smooth edges give a pixel on a polygon's outline a blend of the
    // polygon's colour and what lies under it; a pixel farther inside takes
    // the polygon's colour. Painted in order, a point inside a cell must
    // show that cell's colour (the paper for a blank cell), and a point on
    // the edge between two cells, or between a cell and the paper, must be
    // covered by the earlier side's colour (or be paper) when the last
    // outline passing there is drawn, and only outlines of the two sides'
    // colours may pass there: no paper between filled cells, no third
    // colour along an edge.
    const int k[6][6] = {{1, 1, 1, 2, 0, 3},     {4, 5, 0, 6, 6, 7},     {0, 8, 9, 10, 11, 12},
                         {13, 14, 15, 0, 0, 16}, {17, 17, 18, 19, 20, 21}, {22, 23, 0, 24, 25, 25}};
    Scene s(4);
    s.options.endTheta = 105;
    s.options.endPhi = 35;
    s.reshape();
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) s.density[s.grid.index(i, j)] = 0.1 * k[i][j];
    const std::vector<FillPolygon> polygons = fill_polygons(s.fill({-4.0, 4.0}));
    EXPECT_EQ(polygons.size(), 25u);
    const double margin = 2e-3;  // inches
    // At (theta, phi): the colour of the last polygon that holds the point
    // farther than the margin inside ("" for none: the paper), and the
    // colours of the outlines that pass within the margin after it.
    struct Seen {
        std::string covered;
        std::vector<std::string> blended;
    };
    const auto seen = [&](Point2 p) {
        Seen at;
        for (const FillPolygon& polygon : polygons) {
            if (to_outline(polygon, p.x, p.y) < margin) {
                at.blended.push_back(polygon.color);
            } else if (winding(polygon, p.x, p.y) != 0) {
                at.covered = polygon.color;
                at.blended.clear();
            }
        }
        return at;
    };
    const auto color_of = [&](int i, int j) -> std::string {
        if (i < 0 || j < 0 || i > 5 || j > 5 || k[i][j] == 0) return "";
        char text[64];
        const double q = 1.0 - 0.1 * k[i][j] / 4.0;
        std::snprintf(text, sizeof text, "%.4f %.4f 1.0000", q, q);
        return text;
    };
    // An edge between the earlier side and the later one (in the order the
    // rows and their cells are painted); "" is the paper.
    const auto edge = [&](Point2 p, const std::string& earlier, const std::string& later) {
        const Seen at = seen(p);
        bool only_two = true;
        for (const std::string& c : at.blended) only_two = only_two && (c == earlier || c == later);
        return at.covered == (later.empty() ? later : earlier) && only_two;
    };
    const double h = 2.5;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            const double theta = 80 + 5 * j, phi = 10 + 5 * i;
            const double t_lo = j == 0 ? theta : theta - h, t_hi = j == 5 ? theta : theta + h;
            const double p_lo = i == 0 ? phi : phi - h, p_hi = i == 5 ? phi : phi + h;
            // The cell as drawn: the quadrilateral of its corners.
            const auto at = [&](double a, double b) {
                const auto corner = [&](double t, double p) { return polar2ps(s.frame, s.options.polar, t, p); };
                const Point2 c00 = corner(t_lo, p_lo), c10 = corner(t_hi, p_lo), c01 = corner(t_lo, p_hi),
                             c11 = corner(t_hi, p_hi);
                return Point2{(1 - a) * (1 - b) * c00.x + a * (1 - b) * c10.x + (1 - a) * b * c01.x + a * b * c11.x,
                              (1 - a) * (1 - b) * c00.y + a * (1 - b) * c10.y + (1 - a) * b * c01.y + a * b * c11.y};
            };
            for (double a : {0.05, 0.5, 0.95})
                for (double b : {0.05, 0.5, 0.95})
                    EXPECT_EQ(seen(at(a, b)).covered, color_of(i, j)) << i << " " << j << " at " << a << " " << b;
            // Its four edges, away from the corners where cells meet.
            const std::string own = color_of(i, j);
            for (double a : {0.3, 0.5, 0.7}) {
                EXPECT_TRUE(edge(at(1, a), own, color_of(i, j + 1))) << i << " " << j << " right " << a;
                EXPECT_TRUE(edge(at(a, 1), own, color_of(i + 1, j))) << i << " " << j << " below " << a;
                if (j == 0) {
                    EXPECT_TRUE(edge(at(0, a), "", own)) << i << " " << j << " left " << a;
                }
                if (i == 0) {
                    EXPECT_TRUE(edge(at(a, 0), "", own)) << i << " " << j << " top " << a;
                }
            }
            // Where four filled cells meet, no paper.
            if (!own.empty() && !color_of(i, j + 1).empty() && !color_of(i + 1, j).empty() &&
                !color_of(i + 1, j + 1).empty()) {
                EXPECT_NE(seen(at(1, 1)).covered, "") << i << " " << j;
            }
        }
    }
}

TEST(ColorBar, NamedMapStripsTitleAndLabels) {
    struct Case {
        int method;
        const char* map;
        const char* title;  // --bar-title, nullptr for none
        const char* shown;  // the title as written, "" for none
        int labels;
    } cases[] = {
        {4, "viridis", nullptr, "(density)", 2},  // no zero in the middle
        {5, "rdbu", nullptr, "(density)", 3},
        {3, "greys", nullptr, "(radius in \\305)", 2},  // reversed: black first
        {9, "magma", nullptr, "(distance in \\305)", 2},
        {4, "viridis", "(x) \\ % e/\xc3\x85\xc2\xb3 \xe2\x82\xac", "(\\(x\\) \\\\ % e/\\305\\263 ?)", 2},
        {4, "viridis", "", "", 2},
        {4, "", "rho", "(rho)", 3},
    };
    for (const Case& c : cases) {
        RunOptions p = method(c.method);
        p.colormap = c.map;
        p.bar_title = c.title;
        const PolarGrid grid = two_corners();
        PageExtent extent;
        PsParams frame = frame_for(grid, PolarConvention::FROM_X);
        frame.extent = &extent;
        const std::string ps = capture_file([&](std::FILE* f) { ps_color_bar(f, frame, {-1, 2}, p); });
        EXPECT_EQ(count_of(ps, "show"), c.labels + (*c.shown != '\0' ? 1 : 0)) << c.map;
        const size_t title = ps.find("%% Bar Title");
        EXPECT_EQ(title != std::string::npos, *c.shown != '\0') << c.map;
        const std::vector<talvex_test::BarStrip> strips = talvex_test::bar_strips(ps);
        if (*c.map != '\0') {
            // Each entry of the table once, in order, the ends the table's.
            ASSERT_EQ(strips.size(), 256u) << c.map;
            const bool reversed = c.method % 2 == 1;
            EXPECT_EQ(strips.front().color, entry(c.map, reversed ? 255 : 0)) << c.map;
            EXPECT_EQ(strips.back().color, entry(c.map, reversed ? 0 : 255)) << c.map;
        }
        if (title == std::string::npos) continue;
        EXPECT_NE(ps.find(std::string(" ") + c.shown + " cshow"), std::string::npos) << ps.substr(title);
        // The title is set a line under the labels, the page's extent with it.
        PageExtent without;
        p.bar_title = "";
        p.colormap.clear();
        frame.extent = &without;
        capture_file([&](std::FILE* f) { ps_color_bar(f, frame, {-1, 2}, p); });
        EXPECT_LT(extent.y_low, without.y_low - 0.8 * (p.tick_label_size + 2)) << c.map;
    }
}

}  // namespace
