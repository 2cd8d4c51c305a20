#include "plot/ps_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/limits.h"
#include "core/polar_grid.h"
#include "plot/plot_fixtures.h"
#include "plot/ps_text.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_file;
using talvex_test::count_of;

namespace {

PolarGrid grid_of(const RunOptions& r) { return talvex_test::region_grid(r); }

RunOptions region(double tb, double te, double pb, double pe, double d) {
    RunOptions r = run_options_template();
    r.begTheta = tb, r.endTheta = te, r.begPhi = pb, r.endPhi = pe, r.delta_angle = d;
    return r;
}

// y of the first moveto after a marker line.
double y_after(const std::string& ps, const std::string& marker) {
    const size_t at = ps.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    const size_t mv = ps.find(" inch moveto", at);
    const size_t line = ps.rfind('\n', mv);
    double x, y;
    EXPECT_EQ(std::sscanf(ps.c_str() + line + 1, " %lf inch %lf", &x, &y), 2);
    return y;
}

TEST(PsDocument, HeaderHoldsProceduresAndOnlyTheSymbolsThePageNeeds) {
    RunOptions r = run_options_template();
    AxisSymbolTable symbols;
    std::string ps = capture_file([&](std::FILE* f) { ps_header(f, r, symbols); });
    EXPECT_EQ(ps.rfind("%!PS-ADOBE-\n%%\n%%CreationDate:  ", 0), 0u);
    EXPECT_NE(ps.find("%%\n%%\n%% Commom header\n /inch {72 mul} def\n"), std::string::npos);
    EXPECT_NE(ps.find(" /Cfont {/fontsiz exch def /Courier findfont fontsiz scalefont setfont} def\n 2 setlinecap\n"
                      "%% End of Common Header\n"),
              std::string::npos);
    EXPECT_EQ(ps.find("Symmetry symbols"), std::string::npos);

    r.plot_axis = 2;
    symbols.set(5, 6);
    symbols.set(2, 12);
    symbols.set(3, 1);
    ps = capture_file([&](std::FILE* f) { ps_header(f, r, symbols); });
    EXPECT_NE(ps.find("%% Symmetry symbols\n /symbl2_12 {gsave 30 cos dup 0.4 mul exch scale currentpoint 12 0 rmoveto\n"
                      "     12 0.0 360.0 arc fill grestore} def\n /symbl3_1 "),
              std::string::npos);
    EXPECT_NE(ps.find(" /symbl5_6 {gsave 6 54 cos mul neg 6 54 sin mul neg rmoveto\n"
                      "     currentpoint translate 0 0 moveto\n"
                      "     5 {6 32 sin mul 2 mul 0 lineto currentpoint translate 72 rotate} repeat\n"
                      "     closepath fill grestore} def\n%% End of Common Header\n"),
              std::string::npos);
    EXPECT_EQ(count_of(ps, " /symbl"), 3);

    // -N axes alone also need the symbols.
    r.plot_axis = 0;
    r.axes = {AxisRecord{5, 16, 6, 30, 40, 0}};
    ps = capture_file([&](std::FILE* f) { ps_header(f, r, symbols); });
    EXPECT_EQ(count_of(ps, " /symbl"), 3);
}

TEST(PsDocument, FrameFitsTheRegionIntoTheBox) {
    PsParams frame{};
    // A single direction is framed as 0.05 projection units: scale 6.4 / 0.05.
    RunOptions one = region(90, 90, 90, 90, 1);
    one.positional = {"out.ps", nullptr};
    one.map_on = false;
    Limits limits;
    init_limits(limits);
    const RunSummary run;
    capture_file([&](std::FILE* f) { ps_init(f, grid_of(one), frame, one, run, limits); });
    EXPECT_NEAR(frame.scalexy, 128.0, 1e-9);
    EXPECT_NEAR(frame.prj_xmax - frame.prj_xmin, 0.05, 1e-12);

    // The default hemisphere spans the unit disc in x and half of it in y.
    RunOptions half = region(0, 180, 0, 180, 1);
    half.positional = {"out.ps", nullptr};
    half.map_on = false;
    capture_file([&](std::FILE* f) { ps_init(f, grid_of(half), frame, half, run, limits); });
    EXPECT_NEAR(frame.prj_xmin, -1.0, 1e-12);
    EXPECT_NEAR(frame.prj_xmax, 1.0, 1e-12);
    EXPECT_NEAR(frame.prj_ymin, -1.0, 1e-12);
    EXPECT_NEAR(frame.prj_ymax, 1.0, 1e-12);
    EXPECT_NEAR(frame.scalexy, 3.2, 1e-12);
    EXPECT_EQ(frame.ps_xcent, 4.25);
    EXPECT_EQ(frame.ps_ycent, 6.2);
}

TEST(PsDocument, TitleAndInformationBlockStayOnThePage) {
    Limits limits;
    init_limits(limits);
    PsParams frame{};
    const RunSummary run;
    // Tall region: title capped at 10.5 inches, information block floored at 2.2.
    RunOptions tall = region(0, 180, 80, 100, 1);
    tall.positional = {"out.ps", nullptr};
    tall.map_on = false;
    std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(tall), frame, tall, run, limits); });
    EXPECT_NEAR(y_after(ps, "%% Print Title"), 10.5, 1e-4);
    EXPECT_NEAR(y_after(ps, "%% Put Informations"), 2.2, 1e-4);

    // A flat region: the block starts 0.6 inch under the plot, 1.2 with a colour bar.
    RunOptions flat = region(85, 95, 60, 120, 1);
    flat.positional = {"out.ps", nullptr};
    flat.map_on = false;
    for (int method : {1, 2, 11}) {
        flat.color_method = static_cast<ColorMethod>(method);
        ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(flat), frame, flat, run, limits); });
        const double bottom = frame.ps_ycent + (frame.prj_ymin - frame.y_cent) * frame.scalexy;
        EXPECT_NEAR(y_after(ps, "%% Put Informations"), bottom - (method == 1 ? 0.6 : 1.2), 1e-4) << method;
    }
}

TEST(PsDocument, InformationBlockWithoutInputsListsTheRangesAndTheOutput) {
    RunOptions r = region(0, 180, 0, 180, 1);
    r.positional = {"my(page).ps", nullptr};
    r.map_on = false;
    Limits limits;
    init_limits(limits);
    PsParams frame{};
    const RunSummary run;
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, run, limits); });
    const std::string block = ps.substr(ps.find("%% Put Informations"));
    EXPECT_EQ(count_of(block, " show\n"), 9);  // two headings, five angle lines, output heading and name
    EXPECT_NE(block.find(" (Input information:) show\n 6 Cfont\n 8 Cfont\n"), std::string::npos);
    // Line 8 (heading) and 10 (file name) of the right column, 0.09 inch apart.
    EXPECT_NE(block.find("     3.8000 inch     1.6800 inch moveto\n (Output information:) show\n"), std::string::npos)
        << block;
    EXPECT_NE(block.find("     3.8000 inch     1.5000 inch moveto\n (Output Filename: my\\(page\\).ps) show\n"),
              std::string::npos);
    EXPECT_NE(block.find(" ( The angle step size is : 1.000000) show\n"), std::string::npos);
}

TEST(PsDocument, InformationBlockWithRoadmapAndMatrices) {
    RunOptions r = region(0, 180, 0, 180, 1);
    r.positional = {"in.map", "out.ps"};
    r.pdb_given = true;
    r.pdb_file = "capsid.pdb";
    r.matrix_given = true;
    r.matrix_file = "ncs.def";
    r.begX = -5;
    RunSummary run;
    run.atom_n = 1594;
    run.roadmap_n = 0;
    run.ncs_n = 60;
    Limits limits;
    init_limits(limits);
    PsParams frame{};
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, run, limits); });
    const double y0 = 2.4;  // 0.6 inch under the disc, whose bottom is at 3.0
    char line[128];
    // Left column: PDB block from line 2, matrices from line 13.
    std::snprintf(line, sizeof line, "     1.2000 inch %10.4f inch moveto\n ( Number of Atoms: 1594) show\n", y0 - 4 * 0.09);
    EXPECT_NE(ps.find(line), std::string::npos);
    std::snprintf(line, sizeof line, "     1.2000 inch %10.4f inch moveto\n ( Number of Matrices: 60) show\n", y0 - 15 * 0.09);
    EXPECT_NE(ps.find(line), std::string::npos);
    // Right column: one optional line pushes everything down one line.
    EXPECT_NE(ps.find(" ( The X min limit is : -5.000000) show\n"), std::string::npos);
    std::snprintf(line, sizeof line, "     3.8000 inch %10.4f inch moveto\n (Output Filename: out.ps) show\n", y0 - 11 * 0.09);
    EXPECT_NE(ps.find(line), std::string::npos);
    EXPECT_NE(ps.find(" ( No atom was found in the range!!!) show\n"), std::string::npos);
    EXPECT_NE(ps.find(" ( Density R.M.S.D.:    0.000) show\n"), std::string::npos);
}

TEST(PsDocument, LongInformationBlockClosesUpInsteadOfLeavingThePage) {
    // A map, a model with its roadmap and a matrix file: the right column
    // runs to 29 lines, which at 0.09 inch would end below the paper.
    RunOptions r = region(0, 180, 0, 180, 1);
    r.positional = {"in.map", "out.ps"};
    r.map.projected = true;
    r.map.begR = 80;  // the end and the step left to the map's header
    r.pdb_given = true;
    r.pdb_file = "capsid.pdb";
    r.matrix_given = true;
    r.matrix_file = "ncs.def";
    // The map as read: its header, and the radial range completed from it.
    MapHeader header;
    header.voxel_size = 1.5;
    MapOptions sampled = r.map;
    sampled.endR = 100;
    sampled.delta_R = 1;
    RunSummary run;
    run.map_header = &header;
    run.map_settings = &sampled;
    run.roadmap_n = 48043;
    run.ncs_n = 60;
    Limits limits;
    init_limits(limits);
    PsParams frame{};
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, run, limits); });
    const std::string block = ps.substr(ps.find("%% Put Informations"));
    double lowest = 1e9;
    size_t at = 0;
    while ((at = block.find(" inch moveto\n", at)) != std::string::npos) {
        const size_t start = block.rfind('\n', at) + 1;
        double x, y;
        ASSERT_EQ(std::sscanf(block.c_str() + start, " %lf inch %lf", &x, &y), 2);
        lowest = std::min(lowest, y);
        ++at;
    }
    EXPECT_GE(lowest, 0.3);
    EXPECT_LT(lowest, 0.5);  // the block still reaches down to the margin
    EXPECT_EQ(block.find(" 6 Cfont\n"), std::string::npos);  // fonts shrink with the lines
    EXPECT_NE(block.find(" (Spherical Roadmap:) show\n"), std::string::npos);
    // The map's lines come from the map as read, not from the options.
    EXPECT_NE(block.find(" ( Voxel Size :     1.500) show\n"), std::string::npos);
    EXPECT_NE(block.find(" ( The R min limit is     : 80.000000) show\n"), std::string::npos);
    EXPECT_NE(block.find(" ( The R max limit is     : 100.000000) show\n"), std::string::npos);
    EXPECT_NE(block.find(" ( The R step size is     : 1.000000) show\n"), std::string::npos);
}

TEST(PsText, EscapesWhatWouldBreakAString) {
    EXPECT_EQ(ps_escape("plain.ps"), "plain.ps");
    EXPECT_EQ(ps_escape("a(b)c\\d"), "a\\(b\\)c\\\\d");
    EXPECT_EQ(ps_escape("x\ny\xff"), "x\\012y\\377");
    EXPECT_EQ(ps_escape(nullptr), "");
}

}  // namespace
