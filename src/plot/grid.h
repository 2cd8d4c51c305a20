// The frame of the plot region: edges with ticks and tick labels, axis names,
// pole labels, hemisphere arrows and the dashed grid curves.
#pragma once

#include <cstdio>
#include <vector>

#include "core/polar_grid.h"
#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

// The line of the region's frame on the page, inches, once round (its first
// point is not repeated at the end): the points its edges are drawn through
// by ps_grids, the theta ends one after the other with the phi ends between
// them. Empty when the region has nothing to frame.
std::vector<Point2> region_outline(const PolarGrid& grid, const PsParams& frame, const RunOptions& options);

void ps_grids(std::FILE* out, const PolarGrid& grid, const PsParams& frame, const RunOptions& options);

}  // namespace talvex
