#include "plot/ps_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/ranges.h"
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
    // The bounding box's room: two lines that say "(atend)" until written over.
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n"
                       "%%BoundingBox: (atend)                    \n"
                       "%%HiResBoundingBox: (atend)                                    \n"
                       "%%\n%%CreationDate:  ",
                       0),
              0u);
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
    const RunSummary run;
    capture_file([&](std::FILE* f) { ps_init(f, grid_of(one), frame, one, run); });
    EXPECT_NEAR(frame.scalexy, 128.0, 1e-9);
    EXPECT_NEAR(frame.prj_xmax - frame.prj_xmin, 0.05, 1e-12);

    // The default hemisphere spans the unit disc in x and half of it in y.
    RunOptions half = region(0, 180, 0, 180, 1);
    half.positional = {"out.ps", nullptr};
    half.map_on = false;
    capture_file([&](std::FILE* f) { ps_init(f, grid_of(half), frame, half, run); });
    EXPECT_NEAR(frame.prj_xmin, -1.0, 1e-12);
    EXPECT_NEAR(frame.prj_xmax, 1.0, 1e-12);
    EXPECT_NEAR(frame.prj_ymin, -1.0, 1e-12);
    EXPECT_NEAR(frame.prj_ymax, 1.0, 1e-12);
    EXPECT_NEAR(frame.scalexy, 3.2, 1e-12);
    EXPECT_EQ(frame.ps_xcent, 4.25);
    EXPECT_EQ(frame.ps_ycent, 6.2);
}

TEST(PsDocument, TitleAndInformationBlockStayOnThePage) {
    PsParams frame{};
    const RunSummary run;
    // Tall region: title capped at 10.5 inches, information block floored at 2.2.
    RunOptions tall = region(0, 180, 80, 100, 1);
    tall.positional = {"out.ps", nullptr};
    tall.map_on = false;
    std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(tall), frame, tall, run); });
    EXPECT_NEAR(y_after(ps, "%% Print Title"), 10.5, 1e-4);
    EXPECT_NEAR(y_after(ps, "%% Put Informations"), 2.2, 1e-4);

    // A flat region: the block starts 0.6 inch under the plot, 1.2 with a colour bar.
    RunOptions flat = region(85, 95, 60, 120, 1);
    flat.positional = {"out.ps", nullptr};
    flat.map_on = false;
    for (int method : {1, 2, 11}) {
        flat.color_method = static_cast<ColorMethod>(method);
        ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(flat), frame, flat, run); });
        const double bottom = frame.ps_ycent + (frame.prj_ymin - frame.y_cent) * frame.scalexy;
        EXPECT_NEAR(y_after(ps, "%% Put Informations"), bottom - (method == 1 ? 0.6 : 1.2), 1e-4) << method;
    }
}

TEST(PsDocument, InformationBlockWithoutInputsListsTheRangesAndTheOutput) {
    RunOptions r = region(0, 180, 0, 180, 1);
    r.positional = {"my(page).ps", nullptr};
    r.map_on = false;
    PsParams frame{};
    const RunSummary run;
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, run); });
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
    r.region_x_min = -5;
    RunSummary run;
    run.atom_n = 1594;
    run.roadmap_n = 0;
    run.ncs_n = 60;
    PsParams frame{};
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, run); });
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
    PsParams frame{};
    const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(r), frame, r, run); });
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

// Every shown line of a column, with the x it starts at and its font size.
struct ShownLine {
    double x;
    double size;
    std::string text;  // between the parentheses, escapes undone
};

std::vector<ShownLine> shown_lines(const std::string& block) {
    std::vector<ShownLine> lines;
    std::istringstream in(block);
    std::string line;
    double x = 0, y = 0, size = 0;
    while (std::getline(in, line)) {
        double s;
        const std::string font = " Cfont";
        if (line.size() > font.size() && line.compare(line.size() - font.size(), font.size(), font) == 0 &&
            std::sscanf(line.c_str(), " %lf", &s) == 1)
            size = s;
        std::sscanf(line.c_str(), " %lf inch %lf inch moveto", &x, &y);
        const size_t open = line.find(" (");
        const size_t close = line.rfind(") show");
        if (open != 0 || close == std::string::npos) continue;
        std::string text;
        for (size_t k = open + 2; k < close; ++k) {
            if (line[k] == '\\') ++k;
            text += line[k];
        }
        lines.push_back({x, size, text});
    }
    return lines;
}

TEST(PsDocument, LongNamesAreShortenedToTheirColumnKeepingTheFileName) {
    const std::string deep = "/home/someone/projects/circovirus/refinement/round_12/models/";
    RunOptions r = region(0, 180, 0, 180, 1);
    const std::string pdb = deep + "capsid_final.pdb", ncs = deep + "ncs_operators.def";
    const std::string page = deep + "figures/" + std::string(80, 'p') + ".ps";
    r.positional = {page.c_str(), nullptr};
    r.map_on = false;
    r.pdb_given = true;
    r.pdb_file = pdb.c_str();
    r.matrix_given = true;
    r.matrix_file = ncs.c_str();
    PsParams frame{};
    RunSummary run;
    run.ncs_n = 60;
    // Ranges as a capsid gives them.
    run.atoms = AtomRanges{-99.5, 99.5, -99.5, 99.5, -99.5, 99.5, 1.5, 2.9, 60.2, 120.7, 0, 180, 0, 180};
    run.density = DensityStats{-1.2, 3.5, 0.1, 0.9, 3.5};
    for (const bool crowded : {false, true}) {
        // A map as well makes the columns long enough to close up, in a
        // smaller font that holds more characters.
        MapHeader header;
        RunOptions o = r;
        if (crowded) {
            o.positional = {"in.map", page.c_str()};
            o.map_on = true;
            o.map.projected = true;
            run.map_header = &header;
            run.roadmap_n = 100;
        }
        const std::string ps = capture_file([&](std::FILE* f) { ps_init(f, grid_of(o), frame, o, run); });
        const std::vector<ShownLine> lines = shown_lines(ps.substr(ps.find("%% Put Informations")));
        int names = 0;
        for (const ShownLine& l : lines) {
            // Courier: every character 0.6 of the size wide.
            const double right = l.x * 72 + l.text.size() * 0.6 * l.size;
            if (l.x < 3.8) {
                EXPECT_LE(right, 3.7 * 72 + 1e-9) << l.text;
            }
            EXPECT_LE(right, 7.9 * 72 + 1e-9) << l.text;
            for (const char* file : {"capsid_final.pdb", "ncs_operators.def"}) {
                if (l.text.find(file) == std::string::npos) continue;
                ++names;
                EXPECT_EQ(l.text.rfind(file), l.text.size() - std::strlen(file)) << l.text;
                EXPECT_NE(l.text.find("/home/"), std::string::npos) << l.text;
                EXPECT_NE(l.text.find("..."), std::string::npos) << l.text;
            }
            if (l.text.rfind("Output Filename: ", 0) == 0) {
                ++names;
                EXPECT_EQ(l.text.size(), courier_characters(4.1 * 72, l.size)) << l.text;
                EXPECT_EQ(l.text.substr(l.text.size() - 6), "ppp.ps") << l.text;
            }
        }
        EXPECT_EQ(names, 3) << crowded;
        EXPECT_EQ(ps.find(deep), std::string::npos);
    }
}

TEST(PsText, ShortenedNames) {
    const struct {
        const char* name;
        size_t room;
        const char* shown;
    } cases[] = {
        {"ex/3r0r.pdb", 11, "ex/3r0r.pdb"},  // fits: as it is
        {"/data/maps/emd_3197/emd_3197.map", 25, "/data/map.../emd_3197.map"},
        {"/data/maps/emd_3197/emd_3197.map", 16, ".../emd_3197.map"},  // room for the file name alone
        {"/a/b/a_very_long_file_name_indeed.mrc", 20, "a_very_l...ndeed.mrc"},
        {"a_very_long_file_name_indeed.mrc", 15, "a_very...ed.mrc"},  // no directory
        {"abcdef", 3, "abc"},
        {"abcdef", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string shown = shortened_name(c.name, c.room);
        EXPECT_EQ(shown, c.shown) << c.name << " " << c.room;
        EXPECT_LE(shown.size(), c.room) << c.name;
    }
    EXPECT_EQ(courier_characters(180, 6), 50u);
    EXPECT_EQ(courier_characters(180, 0), 0u);
}

TEST(PsText, EscapesWhatWouldBreakAString) {
    EXPECT_EQ(ps_escape("plain.ps"), "plain.ps");
    EXPECT_EQ(ps_escape("a(b)c\\d"), "a\\(b\\)c\\\\d");
    EXPECT_EQ(ps_escape("x\ny\xff"), "x\\012y\\377");
    EXPECT_EQ(ps_escape(nullptr), "");
}

}  // namespace
