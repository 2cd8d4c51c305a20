#include "roadmap/roadmap_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/polar_grid.h"
#include "core/run_options.h"
#include "core/verbosity.h"
#include "geometry/polar.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_file;
using talvex_test::capture_stdout;
using talvex_test::count_of;
using talvex_test::has_bad_number;

namespace {

constexpr PolarConvention POLAR = PolarConvention::FROM_X;

// Page frames: the usual scale, and one so large that every patch of a few
// grid points holds a label.
const PsParams FRAME{4.25, 6.2, 0.0, 0.0, 3.0, -1.0, 1.0, -1.0, 1.0};
const PsParams HUGE_FRAME{4.25, 6.2, 0.0, 0.0, 400.0, -1.0, 1.0, -1.0, 1.0};

PdbAtom residue(const char* name, const char* chain, int number) {
    PdbAtom a{};
    std::snprintf(a.res_name, sizeof a.res_name, "%s", name);
    std::snprintf(a.chain, sizeof a.chain, "%s", chain);
    a.res_no = number;
    return a;
}

// A grid of one-degree steps, a phi row per text row, from theta 80, phi 40,
// and its roadmap drawn from rows of text: '.' is an empty point, a digit
// the index of the atom found there, a lower-case letter a..i atom 0..8
// under NCS copy 2.
struct Scene {
    RunOptions options;
    PolarGrid grid;
    Roadmap map;
};

Scene scene(const std::vector<std::string>& rows, double step = 1.0) {
    Scene m;
    m.options.begTheta = 80;
    m.options.begPhi = 40;
    m.options.delta_angle = step;
    m.grid = PolarGrid(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    m.map = Roadmap(m.grid.size(), 0.0);
    m.options.endTheta = 80 + (m.grid.num_theta() - 1) * step;
    m.options.endPhi = 40 + (m.grid.num_phi() - 1) * step;
    for (int i = 0; i < m.grid.num_phi(); ++i) {
        for (int j = 0; j < m.grid.num_theta(); ++j) {
            const char c = rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
            m.grid.at(i, j) = GridPoint{80 + j * step, 40 + i * step};
            const size_t g = m.grid.index(i, j);
            if (c >= '0' && c <= '9') {
                m.map.atom[g] = c - '0';
                m.map.copy[g] = 1;
            } else if (c >= 'a' && c <= 'i') {
                m.map.atom[g] = c - 'a';
                m.map.copy[g] = 2;
            }
        }
    }
    return m;
}

std::string page_xy(const PsParams& frame, double theta, double phi, const char* op) {
    const Point2 p = polar2ps(frame, POLAR, theta, phi);
    char buf[80];
    std::snprintf(buf, sizeof buf, " %8.4f inch %8.4f inch %s\n", p.x, p.y, op);
    return buf;
}

std::string edge(double theta0, double phi0, double theta1, double phi1) {
    return page_xy(FRAME, theta0, phi0, "moveto") + page_xy(FRAME, theta1, phi1, "lineto") + " stroke\n";
}

const std::string OUTLINE_HEAD =
    "%% Start drawing the border of each residue\n"
    " gsave\n"
    " 0.700000 setlinewidth\n"
    "    0.0000   0.0000   0.0000 setrgbcolor\n";
const std::string OUTLINE_TAIL =
    " grestore\n"
    "% End of drawing border of residue\n";

std::string draw(const Scene& m, const std::vector<PdbAtom>& atoms, const PsParams& frame = FRAME) {
    return capture_file([&](std::FILE* f) { ps_roadmap(f, m.grid, m.map, nullptr, atoms, frame, m.options); });
}

std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    const size_t b = text.find(to, a);
    return a == std::string::npos || b == std::string::npos ? std::string() : text.substr(a, b - a);
}

const std::vector<PdbAtom> ATOMS = {residue("LYS", "A", 1), residue("GLU", "A", 7), residue("SER", "B", 7),
                                    residue("LYS", "A", 1)};

TEST(SameResidue, ChainNumberAndCopyMakeTheResidue) {
    // atom 0 and 3 are the same residue (two atoms of LYS A 1).
    Scene m = scene({"03.1a2"});
    struct Case {
        int a, b, same;
    };
    const Case cases[] = {
        {0, 1, 1},  // two atoms of one residue, same copy
        {2, 2, 1},  // both empty
        {1, 2, 0},  // atom next to empty
        {0, 3, 0},  // same chain, another residue number
        {0, 4, 0},  // same atom under another copy
        {3, 5, 0},  // same residue number, another chain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(same_residue(m.map, ATOMS, c.a, c.b), c.same);
        EXPECT_EQ(same_residue(m.map, ATOMS, c.b, c.a), c.same);
    }
    // Names are not compared: a residue renamed in one atom is still one.
    std::vector<PdbAtom> renamed = ATOMS;
    std::snprintf(renamed[3].res_name, sizeof renamed[3].res_name, "HSD");
    EXPECT_EQ(same_residue(m.map, renamed, 0, 1), 1);
}

TEST(CellSpread, CellsStopAtTheEdgesOfTheRegion) {
    Scene m = scene({"...", "...", "..."});
    auto box_of = [](double t0, double t1, double p0, double p1) {
        CellBox b{1e9, -1e9, 1e9, -1e9};
        for (double t : {t0, t1})
            for (double p : {p0, p1}) {
                const Point2 q = polar2ps(FRAME, POLAR, t, p);
                b = {std::min(b.x_low, q.x), std::max(b.x_high, q.x), std::min(b.y_low, q.y), std::max(b.y_high, q.y)};
            }
        return b;
    };
    struct Case {
        int index;
        CellBox expected;
    };
    const Case cases[] = {
        {4, box_of(80.5, 81.5, 40.5, 41.5)},  // inside: a full step
        {0, box_of(80, 80.5, 40, 40.5)},      // first row and column
        {8, box_of(81.5, 82, 41.5, 42)},      // last row and column
        {5, box_of(81.5, 82, 40.5, 41.5)},    // last column only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const CellBox b = single_space_spread(m.grid, c.index, m.options, FRAME);
        EXPECT_DOUBLE_EQ(b.x_low, c.expected.x_low);
        EXPECT_DOUBLE_EQ(b.x_high, c.expected.x_high);
        EXPECT_DOUBLE_EQ(b.y_low, c.expected.y_low);
        EXPECT_DOUBLE_EQ(b.y_high, c.expected.y_high);
    }
}

TEST(RoadmapOutline, EdgesRunBetweenDifferentResiduesOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::string edges;
    };
    const Case cases[] = {
        {"one residue everywhere", {"00", "00"}, ""},
        {"isolated residue inside",
         {"...", ".0.", "..."},
         // drawn from the point before it in phi, the one before it in
         // theta, then from itself: after it in phi, after it in theta
         edge(80.5, 40.5, 81.5, 40.5) + edge(80.5, 40.5, 80.5, 41.5) + edge(80.5, 41.5, 81.5, 41.5) +
             edge(81.5, 40.5, 81.5, 41.5)},
        {"isolated residue in the corner: the region border is not drawn",
         {"0..", "...", "..."},
         edge(80, 40.5, 80.5, 40.5) + edge(80.5, 40, 80.5, 40.5)},
        {"same residue of two NCS copies", {"0a"}, edge(80.5, 40, 80.5, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene m = scene(c.rows);
        EXPECT_EQ(draw(m, ATOMS), OUTLINE_HEAD + c.edges + OUTLINE_TAIL);
    }
}

TEST(RoadmapOutline, AutomaticSizesFollowTheStep) {
    struct Case {
        double step, width;
        int label_size;
        double given_width;
        const char* width_line;
        const char* font_line;
    };
    const Case cases[] = {
        {0.1, 0.0, 0, 0.0, " 0.300000 setlinewidth\n", " 3 TRfont\n"},
        {0.5, 0.0, 0, 0.0, " 0.300000 setlinewidth\n", " 3 TRfont\n"},
        {0.8, 0.0, 0, 0.0, " 0.500000 setlinewidth\n", " 4 TRfont\n"},
        {1.0, 0.0, 0, 0.0, " 0.700000 setlinewidth\n", " 5 TRfont\n"},
        {2.0, 0.0, 0, 0.0, " 0.700000 setlinewidth\n", " 6 TRfont\n"},
        {1.0, 0.0, 9, 1.25, " 1.250000 setlinewidth\n", " 9 TRfont\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Scene m = scene({"00"}, c.step);
        m.options.border_width = c.given_width;
        m.options.label_size = c.label_size;
        m.options.label_on = true;
        const std::string out = draw(m, ATOMS);
        EXPECT_EQ(count_of(out, c.width_line), 1);
        EXPECT_EQ(count_of(out, c.font_line), 1);
    }
}

TEST(RoadmapLabels, NameAndNumberEachEndWithANewlineInsideTheString) {
    // One point of GLU 7 in the middle of an empty grid, label size 5.
    Scene m = scene({".....", "..1..", "....."});
    m.options.label_on = true;
    m.options.label_color = 1;
    const std::string out = draw(m, ATOMS, HUGE_FRAME);
    const Point2 at = polar2ps(HUGE_FRAME, POLAR, 82, 41);
    const double dx = (0.1 - 0.2 * 5) * 0.0625;
    char name_at[80], number_at[80];
    std::snprintf(name_at, sizeof name_at, " %8.4f inch %8.4f inch moveto\n", at.x + dx, at.y + (0.5 - 0.2) * 0.0625);
    std::snprintf(number_at, sizeof number_at, " %8.4f inch %8.4f inch moveto\n", at.x + dx,
                  at.y + (-0.5 - 0.2) * 0.0625);
    EXPECT_EQ(between(out, "%% Start labeling", "%% End of labeling"),
              "%% Start labeling the residue\n"
              " gsave\n"
              " 5 TRfont\n"
              "    1.0000   0.0000   0.0000 setrgbcolor\n" +
                  std::string(name_at) + " (Glu\n) show\n" + number_at + " (  7\n) show\n" + " grestore\n");
    const std::string tail = " grestore\n%% End of labeling the residues\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(RoadmapLabels, TextIsEscapedForPostScript) {
    Scene m = scene({".....", "..0..", "....."});
    m.options.label_on = true;
    std::vector<PdbAtom> atoms = {residue("(\\)", "A", -12)};
    const std::string out = draw(m, atoms, HUGE_FRAME);
    EXPECT_EQ(count_of(out, " (\\(\\\\\\)\n) show\n"), 1);
    EXPECT_EQ(count_of(out, " (-12\n) show\n"), 1);
}

TEST(RoadmapLabels, PositiveResiduesOnTheResidueColourMapAreLabelledInYellow) {
    struct Case {
        int atom;
        ColorMethod color_method;
        bool yellow;
    };
    const Case cases[] = {{0, ColorMethod::RESIDUE_TYPE, true},
                          {0, ColorMethod::RADIUS, false},
                          {1, ColorMethod::RESIDUE_TYPE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.atom) + " " + std::to_string(method_number(c.color_method)));
        Scene m = scene({".....", "..0..", "....."});
        m.map.atom[7] = c.atom;
        m.options.label_on = true;
        m.options.color_method = c.color_method;
        const std::string labels = between(draw(m, ATOMS, HUGE_FRAME), "%% Start labeling", "%% End of labeling");
        const std::string yellow = " gsave   1.0000   1.0000   0.0000 setrgbcolor\n";
        EXPECT_EQ(count_of(labels, yellow), c.yellow ? 1 : 0);
        EXPECT_EQ(count_of(labels, " grestore\n"), c.yellow ? 2 : 1);
        if (c.yellow) {
            EXPECT_NE(labels.find(") show\n grestore\n grestore\n"), std::string::npos);
        }
    }
}

TEST(RoadmapLabels, SearchMeasuresTheSizeDrawn) {
    // Even a label of size 0 needs 0.4 * 1.5 / 16 inch of height; on a page
    // scaled to twice that for one cell, a lone point holds such a label but
    // not one of the automatic size drawn at one-degree steps (5, which
    // needs at least 3.5 times the scale).
    Scene m = scene({".....", "..0..", "....."});
    PsParams frame = FRAME;
    frame.scalexy = 1.0;
    const CellBox cell = single_space_spread(m.grid, 7, m.options, frame);
    frame.scalexy = 2 * 0.4 * 1.5 / 16 / (cell.y_high - cell.y_low);

    double x = 0, y = 0;
    EXPECT_EQ(place_label(m.grid, m.map, ATOMS, m.options, 0, 1, 2, frame, x, y), 1);

    m.options.label_on = true;
    const std::string out = draw(m, ATOMS, frame);
    EXPECT_EQ(count_of(out, " 5 TRfont\n"), 1);
    EXPECT_EQ(count_of(out, " show\n"), 0);
}

TEST(RoadmapLabels, EveryPatchIsLabelledOnceAndTheRoadmapStaysAsFound) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<int> seeds;  // of the patches labelled, in grid order
    };
    const Case cases[] = {
        {"one patch", {".......", ".00000.", ".00000.", "......."}, {8}},
        {"two unconnected patches of one residue", {".......", ".00.00.", ".00.00.", "......."}, {8, 11}},
        {"neighbours of two NCS copies", {".......", ".00aa..", ".00aa..", "......."}, {8, 10}},
        {"a patch that wraps round another", {"000000.", "0.11.0.", "000000."}, {0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene m = scene(c.rows);
        m.options.label_on = true;
        const Roadmap before = m.map;
        std::vector<ResidueLabel> labels;
        const std::string out = capture_file(
            [&](std::FILE* f) { labels = ps_roadmap(f, m.grid, m.map, nullptr, ATOMS, HUGE_FRAME, m.options); });
        std::vector<int> seeds;
        for (const ResidueLabel& l : labels) seeds.push_back(l.seed);
        EXPECT_EQ(seeds, c.seeds);
        EXPECT_EQ(count_of(out, ") show\n"), 2 * static_cast<int>(c.seeds.size()));
        // The search reads the roadmap and leaves it whole for the stages
        // after it: a drawing twice over is the same page.
        EXPECT_EQ(m.map.atom, before.atom);
        EXPECT_EQ(m.map.copy, before.copy);
        EXPECT_EQ(draw(m, ATOMS, HUGE_FRAME), out);
    }
}

// Under the trace each patch is collected once, by its label search, and
// each label's lines come right after its search's; finding the patches
// beforehand prints nothing.
TEST(RoadmapLabels, UnderTheTraceEachLabelFollowsItsSearch) {
    Scene m = scene({".......", ".00.11.", ".00.11.", "......."});
    m.options.label_on = true;
    ScopedVerbosity v(TRACE);
    ResiduePatches patches;
    EXPECT_EQ(capture_stdout([&] { patches = residue_patches(m.grid, m.map, ATOMS); }), "");
    ASSERT_EQ(patches.seed.size(), 2u);
    std::string out;
    capture_file([&](std::FILE* f) {
        out = capture_stdout([&] { ps_roadmap(f, m.grid, m.map, &patches, ATOMS, HUGE_FRAME, m.options); });
    });
    // Four points of two neighbours each: eight connections per patch.
    EXPECT_EQ(count_of(out, "Phi Theta connectivities"), 16);
    std::string order;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (line.find("Phi Theta connectivities") != std::string::npos && (order.empty() || order.back() != 'c'))
            order += 'c';
        if (line.rfind("in ps_roadmap", 0) == 0) order += 'L';
        at = end == std::string::npos ? out.size() : end + 1;
    }
    EXPECT_EQ(order, "cLcL");
}

TEST(ResiduePatches, EachResidueRegionOnceFromItsFirstPoint) {
    // LYS A 1 of copy 1 in two parts, GLU A 7 (atom 1) inside the first
    // part's reach, the same LYS under copy 2 next to it.
    const Scene m = scene({"00.0", "01a.", "00.."});
    const ResiduePatches p = residue_patches(m.grid, m.map, ATOMS);
    EXPECT_EQ(p.seed, (std::vector<int>{0, 3, 5, 6}));
    EXPECT_EQ(std::vector<int>(p.patch.begin(), p.patch.end()),
              (std::vector<int>{0, 0, -1, 1, 0, 2, 3, -1, 0, 0, -1, -1}));
}

TEST(LabelSteps, PatchIsReachedThroughItsResidue) {
    // LYS A 1 of copy 1 around the seed 0; GLU A 7 (index 1) and LYS A 1 of
    // copy 2 (index 6) touch it but are other residues. Each point is scored
    // with its neighbours of the residue, those already reached included.
    const Scene m = scene({"01.", "00.", "a0."});
    LabelSearch work;
    collect_patch(m.grid, m.map, ATOMS, 0, work.region);
    std::vector<std::pair<int, int>> reached;
    for (int k = 0; k < work.region.count(); ++k) reached.push_back({work.region[k].index, work.region[k].score});
    EXPECT_EQ(reached, (std::vector<std::pair<int, int>>{{0, 1}, {3, 2}, {4, 2}, {7, 1}}));
}

TEST(LabelPosition, SinglePointIsLabelledOnlyWhenItsCellHoldsTheLabel) {
    // Smallest scale at which one cell is (0.4 L - 0.2) * 1.5 / 16 inch wide
    // and (0.2 L + 0.4) * 1.5 / 16 inch high, L = 5.
    const int label_size = 5;
    Scene probe = scene({"...", ".0.", "..."});
    PsParams unit = FRAME;
    unit.scalexy = 1.0;
    const CellBox cell = single_space_spread(probe.grid, 4, probe.options, unit);
    const double need = std::max(1.8 * 1.5 / 16 / (cell.x_high - cell.x_low), 1.4 * 1.5 / 16 / (cell.y_high - cell.y_low));
    for (double factor : {1.01, 0.99}) {
        SCOPED_TRACE(factor);
        Scene m = probe;
        PsParams frame = unit;
        frame.scalexy = need * factor;
        double x = -1, y = -1;
        const int found = place_label(m.grid, m.map, ATOMS, m.options, label_size, 1, 1, frame, x, y);
        EXPECT_EQ(found, factor > 1 ? 1 : 0);
        if (found) {
            const Point2 at = polar2ps(frame, POLAR, 81, 41);
            EXPECT_DOUBLE_EQ(x, at.x);
            EXPECT_DOUBLE_EQ(y, at.y);
        }
    }
}

TEST(LabelPosition, LabelGoesToTheMiddleOfTheDeepestPart) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<std::pair<double, double>> middle;  // (theta, phi) averaged on the page
    };
    const Case cases[] = {
        {"square: its centre",
         {".......", ".00000.", ".00000.", ".00000.", ".00000.", ".00000.", "......."},
         {{83, 43}}},
        {"three rows: the middle of the inner row",
         {".......", ".00000.", ".00000.", ".00000.", "......."},
         {{82, 42}, {83, 42}, {84, 42}}},
        // The first point of the second row counts as lying on the first
        // row (one row back is index 0), so cutting it off takes a neighbour
        // from the third row: only the inner point of the second row keeps
        // a score of 0, the rest fall below.
        {"4 x 3 grid filled: the inner point of the second row", {"000", "000", "000", "000"}, {{81, 41}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene m = scene(c.rows);
        size_t seed = 0;
        while (!m.map.found(seed)) ++seed;  // the first point in array order, as on the page
        const int T = m.grid.num_theta();
        double x = 0, y = 0;
        ASSERT_EQ(place_label(m.grid, m.map, ATOMS, m.options, 5, static_cast<int>(seed) / T,
                              static_cast<int>(seed) % T, HUGE_FRAME, x, y),
                  1);
        double ex = 0, ey = 0;
        for (const auto& tp : c.middle) {
            const Point2 p = polar2ps(HUGE_FRAME, POLAR, tp.first, tp.second);
            ex += p.x;
            ey += p.y;
        }
        EXPECT_DOUBLE_EQ(x, ex / c.middle.size());
        EXPECT_DOUBLE_EQ(y, ey / c.middle.size());
    }
}

TEST(LabelPosition, PatchLeftWithoutAPlaceGetsNoLabel) {
    // A residue filling a 3 x 3 grid: cutting off the border and the
    // neighbours counted through it leaves every point at -1 or less.
    Scene m = scene({"000", "000", "000"});
    double x = 0, y = 0;
    EXPECT_EQ(place_label(m.grid, m.map, ATOMS, m.options, 5, 0, 0, HUGE_FRAME, x, y), 0);

    Scene page = scene({"000", "000", "000"});
    page.options.label_on = true;
    const std::string out = draw(page, ATOMS, HUGE_FRAME);
    EXPECT_EQ(count_of(out, " show\n"), 0);
    EXPECT_FALSE(has_bad_number(out));
}

TEST(LabelPosition, PatchTooLargeForTheSearchEndsTheRun) {
    std::vector<std::string> rows(99, std::string(101, '0'));  // 9999 points
    Scene m = scene(rows, 0.1);
    double x = 0, y = 0;
    int code = 0;
    const std::string out = capture_stdout([&] {
        try {
            place_label(m.grid, m.map, ATOMS, m.options, 3, 0, 0, FRAME, x, y);
        } catch (const ProcessExit& e) {
            code = e.code;
        }
    });
    EXPECT_EQ(code, 101);
    EXPECT_EQ(out,
              "The angular step is too small that lead to the labeling difficulties\n"
              "Ask Marlo to recompile the program using bigger MAX_CONNECT\n"
              "Aborting!!!!\n"
              "error code 101\n");
    // The patches of a roadmap are collected as the search collects them.
    std::string patches_out;
    EXPECT_EQ(talvex_test::fatal_code([&] { residue_patches(m.grid, m.map, ATOMS); }, &patches_out), 101);
    EXPECT_EQ(patches_out, out);

    // One point fewer is still searched.
    rows.back().back() = '.';
    Scene fits = scene(rows, 0.1);
    EXPECT_NO_THROW(place_label(fits.grid, fits.map, ATOMS, fits.options, 3, 0, 0, FRAME, x, y));
}

TEST(RoadmapPage, RendersInAMinimalDocument) {
    Scene m = scene({"..11..22", ".0011a22", ".00.aa2.", "33..aa..", "33......"});
    m.options.label_on = true;
    m.options.color_method = ColorMethod::RESIDUE_TYPE;
    std::vector<PdbAtom> atoms = ATOMS;
    atoms[3] = residue("A)(", "C", 4);
    PsParams frame = HUGE_FRAME;
    frame.scalexy = 40;
    frame.ps_ycent = 4.0;
    const Point2 centre = polar2stprj(POLAR, 83, 42);
    frame.x_cent = centre.x;
    frame.y_cent = centre.y;
    const std::string body = draw(m, atoms, frame);
    ASSERT_GT(count_of(body, " show\n"), 0);
    EXPECT_FALSE(has_bad_number(body));

    talvex_test::TempDir dir;
    const std::string path = dir.file("roadmap.ps");
    talvex_test::write_file(path,
                            "%!PS-Adobe-2.0\n"
                            "/inch {72 mul} def\n"
                            "/TRfont {/fontsiz exch def /Times-Roman findfont fontsiz scalefont setfont} def\n" +
                                body + " showpage\n");
    std::string log;
    EXPECT_TRUE(talvex_test::gs_renders(path, &log)) << log;
}

}  // namespace
