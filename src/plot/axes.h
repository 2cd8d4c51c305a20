// The symmetry axes of the particle on the plot, and the borders of the
// asymmetric units between them.
#pragma once

#include <cstdio>
#include <vector>

#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

// Marks every axis of the table that lies in the plot region with the symbol
// of its fold. With plot_axis above 1 it also joins each 5-fold (within 40
// degrees) and 2-fold (within 22 degrees) to the 3-folds around it by
// great-circle arcs: the sides of the asymmetric units. Arcs between two
// marked axes are drawn whole; an arc with an end outside the region is
// drawn where it runs inside, under a clip path of the region's frame
// (`outline`, from region_outline), so that the units' sides reach the
// frame. An axis whose phi is ambiguous at the edge of the region (phi 0
// against an end of 360, phi 270 at a pole) has its phi moved in place onto
// the region's side.
void ps_axes(std::FILE* out, const PsParams& frame, std::vector<AxisRecord>& axes, const RunOptions& options,
             const std::vector<Point2>& outline);

}  // namespace talvex
