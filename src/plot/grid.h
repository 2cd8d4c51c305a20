// The frame of the plot region: edges with ticks and tick labels, axis names,
// pole labels, hemisphere arrows and the dashed grid curves.
#pragma once

#include <cstdio>

#include "core/polar_grid.h"
#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

void ps_grids(std::FILE* out, const PolarGrid& grid, const PsParams& frame, const RunOptions& options);

}  // namespace talvex
