// The user's own marks, drawn on top of everything else: symmetry symbols
// at given directions (-N), great-circle lines (-L) and text labels (-F).
#pragma once

#include <cstdio>

#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

// Every -N symbol, wherever it lies; one lying off the plot region still
// lands on the page where the projection puts it.
void ps_add_axes(std::FILE* out, const PsParams& frame, const RunOptions& options);

// Every -L line as a great-circle arc of 200 pieces in its colour and line
// type.
void ps_add_lines(std::FILE* out, const PsParams& frame, const RunOptions& options);

// The -F labels strictly inside the plot region, in Times-Roman, starting at
// their direction; labels on or beyond an edge are left out.
void ps_add_labels(std::FILE* out, const PsParams& frame, const RunOptions& options);

}  // namespace talvex
