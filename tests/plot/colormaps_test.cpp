#include "plot/colormaps.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

using namespace talvex;

namespace {

double luminance(const Rgb& c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; }

TEST(Colormaps, NamesInAnyCaseAndNoOther) {
    EXPECT_EQ(colormap_names(), "viridis, cividis, magma, inferno, plasma, greys, rdbu");
    for (const char* name : {"viridis", "Viridis", "CIVIDIS", "magma", "inferno", "plasma", "Greys", "RdBu"}) {
        const ColorMap* map = find_colormap(name);
        ASSERT_NE(map, nullptr) << name;
        std::string lower;
        for (const char* p = name; *p != '\0'; ++p) lower += static_cast<char>(std::tolower(*p));
        EXPECT_EQ(map->name, lower);
        EXPECT_EQ(map->diverging, lower == "rdbu");
    }
    for (const char* name : {"", "jet", "viridis ", "gray", "rdbu_r"}) EXPECT_EQ(find_colormap(name), nullptr) << name;
}

TEST(Colormaps, EndsOfThePublishedTablesAndClamping) {
    // The first and last entries as published (viridis, magma: matplotlib;
    // greys, rdbu: ColorBrewer's end classes).
    struct Case {
        const char* name;
        Rgb low, high;
    } cases[] = {
        {"viridis", {0.267004, 0.004874, 0.329415}, {0.993248, 0.906157, 0.143936}},
        {"magma", {0.001462, 0.000466, 0.013866}, {0.987053, 0.991438, 0.749504}},
        {"cividis", {0.000000, 0.135112, 0.304751}, {0.995737, 0.909344, 0.217772}},
        {"greys", {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}},
        {"rdbu", {103 / 255.0, 0.0, 31 / 255.0}, {5 / 255.0, 48 / 255.0, 97 / 255.0}},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : cases) {
        const ColorMap& map = *find_colormap(c.name);
        for (double t : {0.0, -1.0, 0.5 / COLORMAP_ENTRIES, nan}) {
            const Rgb got = colormap_color(map, t);
            EXPECT_NEAR(got.red, c.low.red, 1e-6) << c.name << " " << t;
            EXPECT_NEAR(got.green, c.low.green, 1e-6) << c.name << " " << t;
            EXPECT_NEAR(got.blue, c.low.blue, 1e-6) << c.name << " " << t;
        }
        for (double t : {1.0, 7.0, 1.0 - 0.5 / COLORMAP_ENTRIES}) {
            const Rgb got = colormap_color(map, t);
            EXPECT_NEAR(got.red, c.high.red, 1e-6) << c.name << " " << t;
            EXPECT_NEAR(got.green, c.high.green, 1e-6) << c.name << " " << t;
            EXPECT_NEAR(got.blue, c.high.blue, 1e-6) << c.name << " " << t;
        }
    }
}

TEST(Colormaps, LightnessRunsOneWayOnSequentialMapsAndPeaksMidwayOnTheDiverging) {
    // Every entry read: a table cut short, out of order or mistyped breaks
    // the steady rise (greys: fall) of lightness these maps are made for.
    for (const char* name : {"viridis", "cividis", "magma", "inferno", "plasma", "greys", "rdbu"}) {
        const ColorMap& map = *find_colormap(name);
        const double sign = std::string(name) == "greys" ? -1.0 : 1.0;
        int turns = 0;
        double before = luminance(colormap_color(map, 0.0));
        for (int k = 1; k < COLORMAP_ENTRIES; ++k) {
            const double now = luminance(colormap_color(map, (k + 0.5) / COLORMAP_ENTRIES));
            if (map.diverging) {
                if ((now - before) * (k < COLORMAP_ENTRIES / 2 ? 1.0 : -1.0) < -1e-3) ++turns;
            } else if (sign * (now - before) < -1e-3) {
                ++turns;
            }
            before = now;
        }
        EXPECT_EQ(turns, 0) << name;
    }
    // The diverging map's middle is near white, its ends dark.
    const ColorMap& rdbu = *find_colormap("rdbu");
    EXPECT_GT(luminance(colormap_color(rdbu, 0.5)), 0.95);
    EXPECT_LT(luminance(colormap_color(rdbu, 0.0)), 0.2);
    EXPECT_LT(luminance(colormap_color(rdbu, 1.0)), 0.2);
}

}  // namespace
