#include "plot/color_fill.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/polar_grid.h"
#include "plot/plot_fixtures.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_file;
using talvex_test::count_of;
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

// A 3 x 3 grid, theta 80..90 and phi 10..20 in steps of 5.
struct Scene {
    RunOptions options;
    PolarGrid grid;
    PsParams frame;
    std::vector<PdbAtom> atoms;

    explicit Scene(int m) : options(method(m)) {
        options.begTheta = 80;
        options.endTheta = 90;
        options.begPhi = 10;
        options.endPhi = 20;
        options.delta_angle = 5;
        grid = region_grid(options);
        frame = frame_for(grid, options.polar);
    }

    std::string fill(const ColorScale& scale, const FillSources& sources = {}) {
        FillSources s = sources;
        if (s.atoms == nullptr) s.atoms = &atoms;
        return capture_file([&](std::FILE* f) { ps_color(f, grid, s, scale, frame, options); });
    }
};

// The fill colour of every cell written, in order.
std::vector<std::string> fills(const std::string& ps) {
    std::vector<std::string> out;
    std::istringstream in(ps);
    std::string line;
    while (std::getline(in, line))
        if (line.find("setrgbcolor fill") != std::string::npos) out.push_back(line.substr(11, 26));
    return out;
}

TEST(ColorFill, DensityFromRedThroughWhiteToBlue) {
    // Method 4 over -2..2: red at -2 and beyond, paler toward 0, blue at +2;
    // a density of exactly 0 is not drawn. Method 5 swaps red and blue.
    Scene s(4);
    const double values[9] = {-3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 5.0, -0.5, 0.5};
    for (int k = 0; k < 9; ++k) s.grid[static_cast<size_t>(k)].value = values[k];
    s.options.color_min = 0.2;
    const std::vector<std::string> four = fills(s.fill({-2.0, 2.0}));
    const std::vector<std::string> want{"  1.0000   0.2000   0.2000", "  1.0000   0.2000   0.2000",
                                        "  1.0000   0.6000   0.6000", "  0.6000   0.6000   1.0000",
                                        "  0.2000   0.2000   1.0000", "  0.2000   0.2000   1.0000",
                                        "  1.0000   0.8000   0.8000", "  0.8000   0.8000   1.0000"};
    EXPECT_EQ(four, want);
    s.options.color_method = ColorMethod::DENSITY_REVERSED;
    const std::vector<std::string> five = fills(s.fill({-2.0, 2.0}));
    ASSERT_EQ(five.size(), 8u);
    EXPECT_EQ(five[0], "  0.2000   0.2000   1.0000");
    EXPECT_EQ(five[4], "  1.0000   0.2000   0.2000");
}

TEST(ColorFill, DistancesOutsideTheScaleAreLeftBlank) {
    // Methods 8 and 9: the value range is inclusive; 9 runs blue to red.
    Scene s(8);
    std::vector<double> distance{UNSET, 2.0, 4.0, 6.0, 1.9, 6.1, 3.0, 5.0, 4.0};
    FillSources sources;
    sources.surface_distance = &distance;
    EXPECT_EQ(fills(s.fill({2.0, 6.0}, sources)),
              (std::vector<std::string>{"  1.0000   0.0000   0.0000", "  0.0000   1.0000   0.0000",
                                        "  0.0000   0.0000   1.0000", "  0.5000   0.5000   0.0000",
                                        "  0.0000   0.5000   0.5000", "  0.0000   1.0000   0.0000"}));
    s.options.color_method = ColorMethod::SURFACE_TO_ATOM_REVERSED;
    EXPECT_EQ(fills(s.fill({2.0, 6.0}, sources)).front(), "  0.0000   0.0000   1.0000");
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
    s.grid[0].atom = 0;  // corner cell (theta 80, phi 10)
    s.grid[4].atom = 1;  // middle cell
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
    EXPECT_EQ(fills(ps), (std::vector<std::string>{"  0.0000   0.0000   1.0000", "  0.2500   0.5000   0.7500"}));

    // The corner cell reaches half a step inward only: its first corner is
    // the grid point itself, its third (theta + h, phi + h) lies inside.
    char corner[64], far[64];
    const Point2 c0 = polar2ps(s.frame, PolarConvention::FROM_X, 80, 10),
                 c2 = polar2ps(s.frame, PolarConvention::FROM_X, 82.5, 12.5);
    std::snprintf(corner, sizeof corner, " %10.4f inch %10.4f inch moveto\n", c0.x, c0.y);
    std::snprintf(far, sizeof far, " %10.4f inch %10.4f inch lineto\n", c2.x, c2.y);
    EXPECT_NE(ps.find(std::string(" gsave\n newpath\n") + corner), std::string::npos);
    EXPECT_NE(ps.find(far), std::string::npos);

    // Without a method only the listed residues are coloured.
    s.options.color_method = ColorMethod::NONE;
    EXPECT_EQ(fills(s.fill({0, 0}, sources)), (std::vector<std::string>{"  0.2500   0.5000   0.7500"}));
}

// The directions (80, 10) and (90, 20): the page frame of a small region.
PolarGrid two_corners() {
    PolarGrid grid(1, 2);
    grid[0] = GridPoint{80, 10, -1, 0, 0, 0};
    grid[1] = GridPoint{90, 20, -1, 0, 0, 0};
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
        EXPECT_EQ(count_of(ps, "setrgbcolor fill grestore"), 500);
        EXPECT_EQ(count_of(ps, "show"), c.method == 4 ? 3 : 2);
    }
}

TEST(ColorBar, StripsRunThroughTheMethodsGradient) {
    // First and last strip: red to blue for method 2, reversed for 3; for
    // method 4 the left half is red and white sits at the middle.
    struct Case {
        int method;
        const char *first, *middle, *last;
    } cases[] = {
        {2, "  1.0000   0.0000   0.0000", "  0.0000   1.0000   0.0000", "  0.0000   0.0040   0.9960"},
        {3, "  0.0000   0.0000   1.0000", "  0.0000   1.0000   0.0000", "  0.9960   0.0040   0.0000"},
        {4, "  1.0000   0.0000   0.0000", "  1.0000   1.0000   1.0000", "  0.0040   0.0040   1.0000"},
    };
    for (const Case& c : cases) {
        RunOptions p = method(c.method);
        const PsParams frame = frame_for(two_corners(), PolarConvention::FROM_X);
        const std::vector<std::string> strips =
            fills(capture_file([&](std::FILE* f) { ps_color_bar(f, frame, {0, 1}, p); }));
        ASSERT_EQ(strips.size(), 500u);
        EXPECT_EQ(strips[0], c.first) << c.method;
        EXPECT_EQ(strips[250], c.middle) << c.method;
        EXPECT_EQ(strips[499], c.last) << c.method;
    }
}

}  // namespace
