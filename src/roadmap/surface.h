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
#include "core/limits.h"
#include "core/polar_grid.h"
#include "core/run_options.h"
#include "geometry/ncs_file.h"

namespace talvex {

// Assigns atom, symm and radius of every grid point that an atom copy
// reaches. Without a matrix file each atom is placed as it stands (symm 0);
// with one, each NCS operator q places a copy under symm q + 1 (the skew
// matrix applied after the operator). Widens the limits record by every
// copy placed and returns their number. The work is shared among the
// threads options.threads allows with the result of one walk through the
// copies in their order (search_copies).
int find_surface_atoms(PolarGrid& grid, const std::vector<PdbAtom>& atoms, const Matrices& matrices, Limits& limits,
                       const RunOptions& options);

// Places one atom copy of radius r centred at (x, y, z). Returns 0 when the
// copy lies outside the -X/-Y/-Z box or its direction outside the plot
// region widened by half a step (or when it sits at the particle centre and
// so has no direction); otherwise widens the limits record, lets it compete
// for the grid points around it and returns 1.
int polar_res_assign(PolarGrid& grid, Limits& limits, int atom, int symm, double x, double y, double z,
                     const RunOptions& options, double r);

}  // namespace talvex
