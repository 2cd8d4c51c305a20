// The document header with its drawing procedures and symmetry symbols, the
// page frame that places the plot region on the page, the title and the
// information block under the plot.
#pragma once

#include <cstdio>

#include "control/run_params.h"
#include "geometry/polar.h"

namespace talvex {

void ps_header(std::FILE* out, const RunParams& params, const AxisSymbolTable& symbols);

// Fills the page frame from the extent of the projected grid and writes the
// title and the information block. The output name is the one shown under
// "Output Filename".
void ps_init(std::FILE* out, const PolarGrid& grid, PsParams& frame, const RunParams& params,
             const Limits& limits);

// Moves to line n + 1 of a text column at (x, y) with pitch dy; returns n + 1.
int line_down(std::FILE* out, int n, double x, double y, double dy);

}  // namespace talvex
