#include "control/page_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/verbosity.h"
#include "mapio/huge_buffer.h"
#include "roadmap/roadmap_fixtures.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;

namespace {

constexpr double ABOUT_Z_90[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
constexpr double ABOUT_Z_180[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};

// A -Q run of two NCS operators (a quarter and a half turn about z) over a
// model of three atoms and a map that differs along every axis.
struct AllOperatorsRun {
    RunOptions options = region(0, 90, 0, 90, 10);
    RunInputs in;
    PolarGrid grid;

    AllOperatorsRun() {
        options.pdb_given = true;
        options.matrix_given = true;
        options.all_ncs = true;
        options.threads = 1;
        options.map.projected = true;
        grid = grid_for(options);
        in.roadmap_atoms = {atom_at(toward(20, 30, 10), 2.0), atom_at(toward(60, 50, 12), 2.0),
                            atom_at(toward(40, 80, 9), 2.0)};
        in.matrices = matrices_of({operator_entry(ABOUT_Z_90, {1, 0, 0}), operator_entry(ABOUT_Z_180, {0, 0, 0})},
                                  0, 2);
        in.main_map = std::make_unique<MapData>();
        MapData& map = *in.main_map;
        map.header.start = {-15, -15, -15};
        map.header.actual = {31, 31, 31};
        map.header.voxel_size = 1.0;
        std::vector<float> values;
        for (int k = -15; k <= 15; ++k)
            for (int j = -15; j <= 15; ++j)
                for (int i = -15; i <= 15; ++i) values.push_back(static_cast<float>(i + 2 * j + 3 * k));
        HugeArray<float> buffer = huge_alloc<float>(values.size());
        std::copy(values.begin(), values.end(), buffer.get());
        map.density = MapValues(std::move(buffer), values.size());
        map.settings.projected = true;
        map.settings.radial_mode = RadialMode::FIXED_RADIUS;
        map.settings.fixR = 8.0;
    }

    // Page `page` and its reports.
    PageData page(int page, std::shared_ptr<const SurfaceRecords> surface, std::string& out) {
        PageData d;
        out = capture_stdout([&] { d = compute_page(page, options, in, grid, surface); });
        return d;
    }
};

// -Q: the roadmap is the same on every page, whatever operator moves the
// map, so the first page finds it and every other page shows that record
// again, with the reports of a page that found it itself (at -v 2 the
// copy steps of the search and the table too). Only the main map is
// sampled afresh on each page.
TEST(ComputePage, EveryPageOfTheOperatorsShowsTheRoadmapOfTheFirst) {
    AllOperatorsRun run;
    ScopedVerbosity v(TABLES);
    std::string out0, out1, out2, alone_out;
    const PageData page0 = run.page(0, nullptr, out0);
    ASSERT_NE(page0.roadmap(), nullptr);
    ASSERT_GT(page0.roadmap_n(), 0);
    const PageData page1 = run.page(1, page0.surface, out1);
    const PageData page2 = run.page(2, page1.surface, out2);
    EXPECT_EQ(page1.surface.get(), page0.surface.get());
    EXPECT_EQ(page2.surface.get(), page0.surface.get());

    const PageData alone = run.page(2, nullptr, alone_out);
    EXPECT_NE(alone.surface.get(), page0.surface.get());
    EXPECT_EQ(page2.roadmap()->atom, alone.roadmap()->atom);
    EXPECT_EQ(page2.roadmap()->copy, alone.roadmap()->copy);
    EXPECT_EQ(page2.roadmap()->radius, alone.roadmap()->radius);
    EXPECT_EQ(page2.roadmap_n(), alone.roadmap_n());
    EXPECT_EQ(out2, alone_out);
    EXPECT_NE(out2.find("Spherical Roadmap"), std::string::npos) << out2;

    // Each page's operator moves the map: page k samples it through
    // operator k.
    ASSERT_TRUE(page0.main_map && page1.main_map && page2.main_map);
    EXPECT_NE(page1.main_map->values, page0.main_map->values);
    EXPECT_NE(page2.main_map->values, page1.main_map->values);
    EXPECT_EQ(page2.main_map->values, alone.main_map->values);
}

}  // namespace
