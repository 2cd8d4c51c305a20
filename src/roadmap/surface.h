// Surface atoms of the roadmap: for every direction of the polar grid, the
// atom of the model met along the line of sight from the particle centre.
// Every atom is a sphere of its effective radius; every copy of it that the
// NCS operators make is tested against the grid directions around its own
// direction. Which atom a direction keeps depends on the roadmap mode:
//   1  the outermost: the largest radius at which the ray leaves a sphere;
//   2  the innermost: the smallest radius at which the ray enters a sphere;
//   3  the atom whose centre lies nearest to the line of sight.
// Of two equal candidates the one met first keeps the direction.
#pragma once

#include <vector>

#include "atoms/atom.h"
#include "core/polar_grid.h"
#include "core/roadmap.h"
#include "core/run_options.h"
#include "geometry/ncs_file.h"

namespace talvex {

// The radius of a direction no atom copy reaches: 0 for the outermost
// surface, UNSET for the others (a search for the least radius).
double empty_surface_radius(const RunOptions& options);

// The roadmap of the grid: the atom, copy and surface radius of every
// direction that an atom copy reaches, with the number of copies placed and
// their ranges. Without a matrix file each atom is placed as it stands
// (copy 0); with one, each NCS operator q places a copy under copy q + 1
// (the skew matrix applied after the operator). The work is shared among
// the threads options.threads allows with the result of one walk through
// the copies in their order (search_copies).
Roadmap find_surface_atoms(const PolarGrid& grid, const std::vector<PdbAtom>& atoms, const Matrices& matrices,
                           const RunOptions& options);

// Places one atom copy of radius r centred at (x, y, z) on a roadmap of
// the grid. Returns 0 when the copy lies outside the -X/-Y/-Z box or its
// direction outside the plot region widened by half a step (or when it
// sits at the particle centre and so has no direction); otherwise widens
// the roadmap's ranges, lets it compete for the grid points around it and
// returns 1 (the caller counts it in placed).
int polar_res_assign(const PolarGrid& grid, Roadmap& roadmap, int atom, int symm, double x, double y, double z,
                     const RunOptions& options, double r);

}  // namespace talvex
