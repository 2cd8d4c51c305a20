// Runs that draw nothing of what they were given: a map read but never
// drawn, a shell that holds no radius, contour levels the densities never
// reach, a model with no atom in the plot region. Each is told with a warning
// (standard output and error) that says what to change; the page is still
// written. Runs that draw what they were given print none of these.
#pragma once

#include <vector>

#include "core/ranges.h"
#include "core/run_options.h"
#include "mapio/map_data.h"
#include "radial/radial_sampling.h"

namespace talvex {

// Once the maps are read: each map that is not projected (no -R option and
// no -C set), projected but neither contoured nor coloured, sampled over an
// empty radial range, or sampled at the roadmap atoms' radii (-Rmod 3)
// without a model. main_map is null under -O.
void warn_undrawn_maps(const RunOptions& options, const MapData* main_map, const std::vector<MapData>& add_maps);

// After a map's sampling: the contour sets in use whose levels all lie
// outside the range of the densities reported (density.min to max). add_map is the number of an additional map, -1 for the main
// map. Nothing is said when no sample was taken: the sampling or
// warn_undrawn_maps has said why.
void warn_levels_outside(const MapData& map, int add_map, const SamplingCounts& counts, const DensityStats& density);

// A model given whose atoms (and copies) give no roadmap atom in the plot
// region.
void warn_empty_roadmap(const RunOptions& options, int ncs_n);

}  // namespace talvex
