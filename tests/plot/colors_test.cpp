#include "plot/colors.h"

#include <gtest/gtest.h>

#include "core/fatal.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;
using talvex_test::fatal_code;

namespace {

TEST(Colors, UnknownColoursAndLineTypesEndTheRun) {
    std::string out;
    EXPECT_EQ(fatal_code([] { get_rgb(17); }, &out), 51);
    EXPECT_EQ(out, "Color id of 17 is not supported!!!\nAborting\nerror code 51\n");
    EXPECT_EQ(fatal_code([] { get_rgb(-1); }, &out), 51);
    EXPECT_EQ(out, "Color id of -1 is not supported!!!\nAborting\nerror code 51\n");
    for (int type : {0, -3, 8}) {
        EXPECT_EQ(fatal_code([type] { get_linetype(type); }, &out), 45);
        EXPECT_EQ(out, "line type " + std::to_string(type) + " is not supported!!!\nAborting!!!\nerror code 45\n");
    }
}

TEST(Colors, GradientFromRedThroughGreenToBlue) {
    struct Case {
        double v, m, c;
        Rgb rgb;
    } cases[] = {
        {0.0, 0.5, 0.0, {1, 0, 0}},      {0.25, 0.5, 0.0, {0.5, 0.5, 0}}, {0.5, 0.5, 0.0, {0, 1, 0}},
        {0.75, 0.5, 0.0, {0, 0.5, 0.5}}, {1.0, 0.5, 0.0, {0, 0, 1}},      {0.0, 0.5, 0.2, {1, 0.2, 0.2}},
        {0.35, 0.7, 0.0, {0.5, 0.5, 0}},  // the middle point moves green
        {1.5, 0.5, 0.0, {0, -1, 2}},   // outside 0..1 the same formulas extrapolate
    };
    for (const Case& c : cases) {
        const Rgb got = get_rgb_gradient(c.v, c.m, c.c);
        EXPECT_NEAR(got.red, c.rgb.red, 1e-12) << c.v;
        EXPECT_NEAR(got.green, c.rgb.green, 1e-12) << c.v;
        EXPECT_NEAR(got.blue, c.rgb.blue, 1e-12) << c.v;
    }
}

}  // namespace
