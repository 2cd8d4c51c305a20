#include "plot/marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace {

using talvex::AxisRecord;
using talvex::LabelRecord;
using talvex::LineRecord;
using talvex::Point2;
using talvex::PsParams;
using talvex::RunOptions;
using talvex_test::capture_file;
using talvex_test::count_of;
using talvex_test::has_bad_number;

const PsParams FRAME{4.25, 6.2, 0.0, 0.0, 3.0, -1.0, 1.0, -1.0, 1.0};

std::string at(const char* fmt, double theta, double phi, const char* op) {
    const Point2 q = talvex::polar2ps(FRAME, talvex::PolarConvention::FROM_X, theta, phi);
    char buf[80];
    std::snprintf(buf, sizeof buf, fmt, q.x, q.y, op);
    return buf;
}
std::string at8(double theta, double phi, const char* op) { return at(" %8.4f inch %8.4f inch %s\n", theta, phi, op); }
std::string at10(double theta, double phi, const char* op) {
    return at(" %10.4f inch %10.4f inch %s\n", theta, phi, op);
}

RunOptions with_axes() {
    RunOptions p;
    p.axes = {AxisRecord{5, 1, 8, 30, 40, 0}, AxisRecord{3, 0, 4, 50, 250, 0}};  // the second lies outside
    return p;
}

RunOptions with_labels() {
    RunOptions p;
    p.begTheta = 10;
    p.labels = {
        LabelRecord{1, 12, "edge", 10, 40},           // on begTheta: left out
        LabelRecord{0, 9, "a(b)\\c", 10.001, 40},     // just inside
        LabelRecord{16, 7, "phi-end", 50, 180},       // on endPhi: left out
        LabelRecord{2, 10, "tab\there", 90, 179.9},
        LabelRecord{4, 10, "beyond", 200, 40},
    };
    return p;
}

RunOptions with_lines() {
    RunOptions p;
    p.lines = {LineRecord{1, 3, 40, 50, 40, 50},    // both ends the same direction
               LineRecord{0, 6, 40, 30, 120, 100}};
    return p;
}

TEST(AddAxes, EverySymbolInItsOwnGroupWhereverItLies) {
    const RunOptions p = with_axes();
    EXPECT_EQ(capture_file([&](std::FILE* f) { talvex::ps_add_axes(f, FRAME, p); }),
              "%% Add customer Axes\n"
              " gsave\n"
              "   1.0000   0.0000   0.0000 setrgbcolor\n" +
                  at8(30, 40, "moveto") +
                  " symbl5_8\n"
                  " grestore\n"
                  " gsave\n"
                  "   0.0000   0.0000   1.0000 setrgbcolor\n" +
                  at8(50, 250, "moveto") +
                  " symbl3_4\n"
                  " grestore\n");
}

TEST(AddAxes, DirectionWithoutAPlaceOnThePageGetsNoSymbol) {
    RunOptions p = with_axes();
    p.axes[0].theta = NAN;
    const std::string ps = capture_file([&](std::FILE* f) { talvex::ps_add_axes(f, FRAME, p); });
    EXPECT_FALSE(has_bad_number(ps));
    EXPECT_EQ(count_of(ps, " gsave\n"), 2);
    EXPECT_EQ(count_of(ps, " grestore\n"), 2);
    EXPECT_EQ(count_of(ps, "symbl5_8"), 0);
    EXPECT_EQ(count_of(ps, "symbl3_4"), 1);
}

TEST(AddLabels, OnlyLabelsStrictlyInsideTheRegionEscaped) {
    const RunOptions p = with_labels();
    EXPECT_EQ(capture_file([&](std::FILE* f) { talvex::ps_add_labels(f, FRAME, p); }),
              "%% Add customer Labels\n"
              " gsave\n"
              "   0.0000   0.0000   1.0000 setrgbcolor\n"
              " 9 TRfont\n" +
                  at10(10.001, 40, "moveto") +
                  " (a\\(b\\)\\\\c) show\n"
                  " grestore\n"
                  " gsave\n"
                  "   0.3500   0.3500   0.3500 setrgbcolor\n"
                  " 10 TRfont\n" +
                  at10(90, 179.9, "moveto") +
                  " (tab\\011here) show\n"
                  " grestore\n");
}

TEST(AddLines, GreatCircleArcInColourAndLineTypeCoincidentEndsStraight) {
    const RunOptions p = with_lines();
    const std::string ps = capture_file([&](std::FILE* f) { talvex::ps_add_lines(f, FRAME, p); });
    const std::string first =
        "%% Add customer Lines\n"
        " gsave\n"
        "   1.0000   0.0000   0.0000 setrgbcolor\n"
        " 1.0 setlinewidth\n" +
        at8(40, 50, "moveto") + at8(40, 50, "lineto") +
        " stroke\n"
        " grestore\n"
        " gsave\n"
        "   0.0000   0.0000   1.0000 setrgbcolor\n"
        " 0.1 setlinewidth [1 2] 0 setdash\n" +
        at8(40, 30, "moveto");
    EXPECT_EQ(ps.substr(0, first.size()), first);
    const std::string tail = at8(120, 100, "lineto") + " stroke\n grestore\n";
    ASSERT_GE(ps.size(), tail.size());
    EXPECT_EQ(ps.substr(ps.size() - tail.size()), tail);
    EXPECT_EQ(count_of(ps, "lineto"), 1 + 200);
}

TEST(AddMarks, AllThreeRenderOnAPage) {
    RunOptions p = with_labels();
    const RunOptions a = with_axes();
    const RunOptions l = with_lines();
    p.axes = a.axes;
    p.lines = l.lines;
    p.labels.push_back(LabelRecord{16, 10, ")(unbalanced\\", 60, 60});
    const std::string body = capture_file([&](std::FILE* f) {
        talvex::ps_add_axes(f, FRAME, p);
        talvex::ps_add_lines(f, FRAME, p);
        talvex::ps_add_labels(f, FRAME, p);
    });
    EXPECT_FALSE(has_bad_number(body));
    talvex_test::TempDir dir;
    const std::string file = dir.file("marks.ps");
    talvex_test::write_file(file,
                            "%!PS-Adobe-2.0\n"
                            "/inch {72 mul} def\n"
                            "/TRfont {/fontsiz exch def /Times-Roman findfont fontsiz scalefont setfont} def\n"
                            "/symbl5_8 {gsave currentpoint 4 0 360 arc fill grestore} def\n"
                            "/symbl3_4 {gsave currentpoint 2 0 360 arc fill grestore} def\n" +
                                body + " showpage\n");
    std::string log;
    EXPECT_TRUE(talvex_test::gs_renders(file, &log)) << log;
}

}  // namespace
