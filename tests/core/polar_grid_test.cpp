// The polar grid's storage: small grids on the heap, large ones in pages
// mapped in one call; both start zeroed and copy and move whole.
#include "core/polar_grid.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using talvex::GridPoint;
using talvex::PolarGrid;

TEST(PolarGrid, SmallAndLargeGridsStartZeroedAndCopyWhole) {
    // 7 x 9 points on the heap; 361 x 721 (a 0.5 degree step) in mapped pages.
    for (auto [rows, columns] : {std::pair{7, 9}, std::pair{361, 721}}) {
        PolarGrid grid(rows, columns);
        ASSERT_EQ(grid.size(), static_cast<size_t>(rows) * columns);
        for (const GridPoint& g : grid) {
            ASSERT_EQ(g.theta, 0.0);
            ASSERT_EQ(g.phi, 0.0);
        }
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) grid.at(i, j).phi = i * 1000.0 + j;
        PolarGrid copy = grid;
        PolarGrid moved = std::move(grid);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                ASSERT_EQ(copy.at(i, j).phi, i * 1000.0 + j);
                ASSERT_EQ(moved.at(i, j).phi, i * 1000.0 + j);
            }
        copy = PolarGrid(2, 2);  // the large storage given back
        EXPECT_EQ(copy.size(), 4u);
    }
}

}  // namespace
