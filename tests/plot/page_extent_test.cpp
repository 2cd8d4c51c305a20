#include "plot/page_extent.h"

#include <gtest/gtest.h>

#include <string>

#include "plot/ps_document.h"

using namespace talvex;

namespace {

// The ink of "0.0" in Times-Roman at 10 points, shown from (1, 1) inch:
// the first zero's outline starts 24 thousandths in, the last one ends
// 1226 thousandths along; the zeros reach from 14 below the baseline to
// 676 above.
TEST(PageExtent, TextIsMeasuredByItsGlyphsInk) {
    const struct {
        std::string text;
        double angle, align;
        double x_low, y_low, x_high, y_high;
    } cases[] = {
        {"0.0", 0, 0, 72.24, 71.86, 84.26, 78.76},
        {"0.0", 0, 1, 59.74, 71.86, 71.76, 78.76},     // rshow: the text ends at the origin
        {" 0.0  ", 0, 0, 74.74, 71.86, 86.76, 78.76},  // blanks move the ink, add none
        {"0.0", 90, 0, 65.24, 72.24, 72.14, 84.26},    // turned a quarter: up the page
        {"0.0", 0, 0.5, 65.99, 71.86, 78.01, 78.76},
    };
    for (const auto& c : cases) {
        PageExtent extent;
        extend_text(&extent, Point2{1.0, 1.0}, Face::TIMES_ROMAN, 10, c.text, c.angle, c.align);
        EXPECT_NEAR(extent.x_low, c.x_low, 1e-9) << c.text << " " << c.angle << " " << c.align;
        EXPECT_NEAR(extent.y_low, c.y_low, 1e-9) << c.text;
        EXPECT_NEAR(extent.x_high, c.x_high, 1e-9) << c.text;
        EXPECT_NEAR(extent.y_high, c.y_high, 1e-9) << c.text;
    }
    EXPECT_EQ(text_advance(Face::TIMES_ROMAN, "0.0"), 1250);
    EXPECT_EQ(text_advance(Face::COURIER, "any text"), 4800);
    EXPECT_EQ(text_advance(Face::SYMBOL, "f"), 521);  // phi
    // Blanks alone, and control characters (the newline that ends a roadmap
    // label), have no ink; bytes past ASCII count at their widest.
    PageExtent none;
    extend_text(&none, Point2{1, 1}, Face::COURIER, 6, "  \n");
    EXPECT_TRUE(none.empty());
    PageExtent wide;
    extend_text(&wide, Point2{0, 0}, Face::TIMES_ROMAN, 10, "\xe9");
    EXPECT_NEAR(wide.x_high, 10.0, 1e-9);
    // Under the Latin-1 encoding of the bar's title they are glyphs of
    // their own: the Angstrom sign's ring reaches 915 thousandths up.
    PageExtent angstrom;
    extend_text(&angstrom, Point2{0, 0}, Face::TIMES_LATIN1, 10, "\xc5");
    EXPECT_NEAR(angstrom.x_low, 0.15, 1e-9);
    EXPECT_NEAR(angstrom.x_high, 7.06, 1e-9);
    EXPECT_NEAR(angstrom.y_high, 9.15, 1e-9);
    EXPECT_EQ(text_advance(Face::TIMES_LATIN1, "0\xc5"), 1222);
    // Without an extent nothing is measured.
    extend_text(nullptr, Point2{1, 1}, Face::COURIER, 6, "x");
}

TEST(PageExtent, PointsLinesAndWhatHasNoPlace) {
    PageExtent e;
    EXPECT_TRUE(e.empty());
    extend(&e, Point2{1.0, 2.0}, 1.0);
    extend(&e, Point2{2.0, 1.0}, 0.5);
    extend(&e, Point2{NAN, 5.0}, 1.0);
    EXPECT_EQ(e.x_low, 71.0);
    EXPECT_EQ(e.y_low, 71.5);
    EXPECT_EQ(e.x_high, 144.5);
    EXPECT_EQ(e.y_high, 145.0);
    const Point2 q = offset_by(Point2{1.0, 1.0}, 7.2, 0.0, 90.0);
    EXPECT_NEAR(q.x, 1.0, 1e-12);
    EXPECT_NEAR(q.y, 1.1, 1e-12);
}

TEST(PageExtent, UnescapesWhatPsEscapeWrote) {
    EXPECT_EQ(ps_unescape("a\\(b\\)c\\\\d\\012e\\377"), std::string("a(b)c\\d\ne\xff"));
    EXPECT_EQ(ps_unescape("plain"), "plain");
}

TEST(BoundingBox, LinesFillTheHeadersRoomWithAPointOfMargin) {
    PageExtent e;
    e.add(10.2, 20.7, 0.0);
    e.add(100.1, 200.9, 0.0);
    const std::string placeholder = "%%BoundingBox: (atend)                    \n"
                                    "%%HiResBoundingBox: (atend)                                    \n";
    const std::string padded = bounding_box_lines(e, true);
    EXPECT_EQ(padded, "%%BoundingBox: 9 19 102 202" + std::string(15, ' ') +
                          "\n%%HiResBoundingBox: 9.200 19.700 101.100 201.900" + std::string(15, ' ') + "\n");
    EXPECT_EQ(padded.size(), placeholder.size());
    EXPECT_EQ(bounding_box_lines(e, false),
              "%%BoundingBox: 9 19 102 202\n%%HiResBoundingBox: 9.200 19.700 101.100 201.900\n");
    // Boxes reaching off any page are held to what the room takes.
    PageExtent far;
    far.add(-1e9, -5.5, 0.0);
    far.add(1e12, 3e6, 0.0);
    const std::string held = bounding_box_lines(far, true);
    EXPECT_EQ(held, "%%BoundingBox: -99999 -7 999999 999999    \n"
                    "%%HiResBoundingBox: -99999.000 -6.500 999999.000 999999.000    \n");
    EXPECT_EQ(held.size(), placeholder.size());
    EXPECT_EQ(bounding_box_lines(PageExtent{}, false),
              "%%BoundingBox: 0 0 0 0\n%%HiResBoundingBox: 0.000 0.000 0.000 0.000\n");
}

}  // namespace
