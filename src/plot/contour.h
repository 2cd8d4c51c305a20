// Contour lines of the sampled density on the (theta, phi) lattice, one
// series of levels per contour set of the map, each set in its own line
// type and colour.
#pragma once

#include <cstdio>

#include "core/polar_grid.h"
#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

// Draws the contour sets in use (those before the first blank one) of the
// values of a map sampled over the grid, one per direction. Every cell is split into four triangles around its
// centre, each giving at most one straight segment per level; segments long
// on the page are drawn as great-circle arcs. A set whose levels never reach
// its end (step not positive, or values not finite) or that would need an
// absurd number of levels ends the run (code 37). The rows are written on
// the threads that threads asks for (as --threads: 0 for every core), the
// page the same for any number. Returns 1.
int ps_contour(std::FILE* out, const PolarGrid& grid, const PerDirection<double>& values, const PsParams& frame,
               const MapOptions& map, PolarConvention polar, int threads = 1);

// 1 when contour set `set` (0-based) still holds the cleared values, or is
// not a set of the map at all; otherwise 0.
int blank_contour(const MapOptions& map, int set);

// Whether a level of the set (start, start + step, ... up to the first at or
// above its end) lies in [low, high], where it can meet the values drawn. A
// set whose levels cannot be formed counts as reaching: ps_contour refuses it.
bool levels_reach(const ContourSet& set, double low, double high);

}  // namespace talvex
