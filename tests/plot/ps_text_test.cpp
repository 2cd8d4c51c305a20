#include "plot/ps_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace talvex;

namespace {

std::string by_printf(double v, int width, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

std::string fixed(double v, int width, int decimals) {
    std::string s;
    append_fixed(s, v, width, decimals);
    return s;
}

// Every kind of value a page can hold, printed as printf prints it: halves
// of the last place shown (ties go to the even digit), their neighbours one
// unit in the last place away, negative zero and small negatives that round
// to it, subnormals, large values and those past the fast path.
TEST(AppendFixed, SameCharactersAsPrintf) {
    std::vector<double> values = {0.0,     -0.0,     1.0,      -1.0,    0.5,      1.5,      2.5,    0.03125,
                                  0.09375, -0.03125, 0.00005,  -4e-5,   123.456,  99.99995, 1e-320, -1e-310,
                                  1e15,    -3.2e17,  9.2e18,   1.9e19,  4e22,     1e300,    -1e308, 5e-324};
    // Odd multiples of powers of two: exact ties at several decimals.
    for (int k = 1; k < 200; k += 2)
        for (int p = 1; p <= 12; ++p) values.push_back(k / std::ldexp(1.0, p));
    talvex_test::Stream rnd{7};
    for (int n = 0; n < 20000; ++n) {
        const double magnitude = std::pow(10.0, rnd.next(-8, 12));
        const double v = rnd.next(-1, 1) * magnitude;
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0));
        // Just below and above a half of the fourth decimal.
        const double tie = (std::floor(v * 1e4) + 0.5) / 1e4;
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 1e300));
        values.push_back(std::nextafter(tie, -1e300));
    }
    for (double v : values)
        for (int decimals : {0, 1, 4, 6, 9})
            for (int width : {0, 8, 10, 30}) ASSERT_EQ(fixed(v, width, decimals), by_printf(v, width, decimals)) << v;
}

// PostScript has no word for a value that is not finite: it is written as 0,
// in the width asked for.
TEST(AppendFixed, ValuesThatAreNotFiniteAreWrittenAsZero) {
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()})
        for (int decimals : {0, 4, 9})
            for (int width : {0, 8, 30}) EXPECT_EQ(fixed(v, width, decimals), by_printf(0.0, width, decimals)) << v;
    const std::string colour = talvex_test::capture_file([](std::FILE* out) {
        ps_rgb(out, Rgb{std::nan(""), -std::numeric_limits<double>::infinity(), 1.0}, " closepath", " setrgbcolor\n");
    });
    EXPECT_EQ(colour, " closepath   0.0000   0.0000   1.0000 setrgbcolor\n");
}

TEST(AppendFixed, PointLinesAsTheirFormat) {
    PsLines lines;
    lines.point(-1.23456, 0.5, 8, "moveto");
    lines.point(12345.678901, -0.00004, 10, "lineto");
    lines.point(-1e300, 1e300, 8, "lineto");  // the longest numbers there are
    lines.add(" stroke\n");
    std::vector<char> want(2000);
    std::snprintf(want.data(), want.size(),
                  " %8.4f inch %8.4f inch moveto\n %10.4f inch %10.4f inch lineto\n %8.4f inch %8.4f inch lineto\n"
                  " stroke\n",
                  -1.23456, 0.5, 12345.678901, -0.00004, -1e300, 1e300);
    EXPECT_EQ(std::string(lines.data(), lines.size()), want.data());
}

}  // namespace
