// The parameter block of a map read: format, box, cell, voxel size and the
// statistics of its values, for the user to check the input; and the table
// of the projected value of every direction, with the roadmap atom found
// there, for taking the numbers into other programs.
#pragma once

#include <vector>

#include "atoms/atom.h"
#include "core/polar_grid.h"
#include "core/roadmap.h"
#include "core/run_options.h"
#include "geometry/ncs_file.h"
#include "mapio/map_header.h"

namespace talvex {

void print_map_params(const MapHeader& header);

// One line per grid point, phi index outer: theta, phi and value (0 for
// every direction without values); with a roadmap (of a model, atoms) also
// the radius and the atom found, its coordinates carried into the NCS copy
// it was found in.
void ascii_output(const PolarGrid& grid, const PerDirection<double>* values, const Roadmap* roadmap,
                  const std::vector<PdbAtom>& atoms, const Matrices& matrices, const RunOptions& options);

}  // namespace talvex
