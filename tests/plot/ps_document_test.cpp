#include "plot/ps_document.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "plot/ps_text.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_file;
using talvex_test::count_of;

namespace {

PolarGrid grid_of(const RunParams& r) {
    PolarGrid grid;
    const int nphi = grid_count(r.begPhi, r.endPhi, r.delta_angle);
    const int ntheta = grid_count(r.begTheta, r.endTheta, r.delta_angle);
    for (int i = 0; i < nphi; ++i)
        for (int j = 0; j < ntheta; ++j)
            grid.push_back({r.begTheta + j * r.delta_angle, r.begPhi + i * r.delta_angle, -1, 0, 0.0, 0.0});
    return grid;
}

RunParams region(double tb, double te, double pb, double pe, double d) {
    RunParams r = run_params_template();
    r.begTheta = tb, r.endTheta = te, r.begPhi = pb, r.endPhi = pe, r.delta_angle = d;
    r.numPhi = grid_count(pb, pe, d);
    r.numTheta = grid_count(tb, te, d);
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
    RunParams r = run_params_template();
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
    r.axis_number = 1;
    ps = capture_file([&](std::FILE* f) { ps_header(f, r, symbols); });
    EXPECT_EQ(count_of(ps, " /symbl"), 3);
}

TEST(PsDocument, FrameFitsTheRegionIntoTheBox) {
    PsParams frame{};
    // A single direction is framed as 0.05 projection units: scale 6.4 / 0.05.
    RunParams one = region(90, 90, 90, 90, 1);
    one.positional = {"out.ps", nullptr};
    one.map_on = 0;
    Limits limits;
    init_limits(limits);
    capture_file([&](std::FILE* f) { ps_init(f, grid_of(one), frame, one, limits); });
    EXPECT_NEAR(frame.scalexy, 128.0, 1e-9);
    EXPECT_NEAR(frame.prj_xmax - frame.prj_xmin, 0.05, 1e-12);

    // The default hemisphere spans the unit disc in x and half of it in y.
    RunParams half = region(0, 180, 0, 180, 1);
    half.positional = {"out.ps", nullptr};
    half.map_on = 0;
    capture_file([&](std::FILE* f) { ps_init(f, grid_of(half), frame, half, limits); });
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
    // Tall region: title capped at 10.5 inches, information block floored at 2.2.
    RunParams tall = region(0, 180, 80, 100, 1);
    tall.positional = {"out.ps", nullptr};
    tall.map_on = 0;
    std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(tall), frame, tall, limits); });
    EXPECT_NEAR(y_after(ps, "%% Print Title"), 10.5, 1e-4);
    EXPECT_NEAR(y_after(ps, "%% Put Informations"), 2.2, 1e-4);

    // A flat region: the block starts 0.6 inch under the plot, 1.2 with a colour bar.
    RunParams flat = region(85, 95, 60, 120, 1);
    flat.positional = {"out.ps", nullptr};
    flat.map_on = 0;
    for (int method : {1, 2, 11}) {
        flat.color_method = method;
        ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(flat), frame, flat, limits); });
        const double bottom = frame.ps_ycent + (frame.prj_ymin - frame.y_cent) * frame.scalexy;
        EXPECT_NEAR(y_after(ps, "%% Put Informations"), bottom - (method == 1 ? 0.6 : 1.2), 1e-4) << method;
    }
}

TEST(PsDocument, InformationBlockWithoutInputsListsTheRangesAndTheOutput) {
    RunParams r = region(0, 180, 0, 180, 1);
    r.positional = {"my(page).ps", nullptr};
    r.map_on = 0;
    Limits limits;
    init_limits(limits);
    PsParams frame{};
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, limits); });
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
    RunParams r = region(0, 180, 0, 180, 1);
    r.positional = {"in.map", "out.ps"};
    r.pdb_given = 1;
    r.pdb_file = "capsid.pdb";
    r.atom_n = 1594;
    r.roadmap_n = 0;
    r.matrix_given = 1;
    r.matrix_file = "ncs.def";
    r.ncs_n = 60;
    r.begX = -5;
    Limits limits;
    init_limits(limits);
    PsParams frame{};
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, limits); });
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
    RunParams r = region(0, 180, 0, 180, 1);
    r.positional = {"in.map", "out.ps"};
    r.map.project_on = 1;
    r.map.begR = 80;
    r.map.endR = 100;
    r.map.delta_R = 1;
    r.pdb_given = 1;
    r.pdb_file = "capsid.pdb";
    r.roadmap_n = 48043;
    r.matrix_given = 1;
    r.matrix_file = "ncs.def";
    r.ncs_n = 60;
    Limits limits;
    init_limits(limits);
    PsParams frame{};
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, limits); });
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
}

TEST(PsText, EscapesWhatWouldBreakAString) {
    EXPECT_EQ(ps_escape("plain.ps"), "plain.ps");
    EXPECT_EQ(ps_escape("a(b)c\\d"), "a\\(b\\)c\\\\d");
    EXPECT_EQ(ps_escape("x\ny\xff"), "x\\012y\\377");
    EXPECT_EQ(ps_escape(nullptr), "");
}

}  // namespace
