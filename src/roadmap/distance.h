// How close a second structure (the against structure, for instance a bound
// receptor) comes to the roadmap. Three measures, each feeding two colour
// methods (close red and far blue, or the reverse):
//   6, 7    surface to surface: along each direction, the radial gap from
//           the roadmap surface to the nearer crossing of an against atom's
//           sphere (negative where the against structure reaches inside);
//   8, 9    surface to atom: from the roadmap surface point of each
//           direction to the nearest against atom centre, the against
//           structure placed in the asymmetric unit of the roadmap atom met
//           in that direction;
//   10, 11  atom to atom: from each roadmap atom centre to the nearest
//           against atom centre, as both were read.
#pragma once

#include <vector>

#include "atoms/atom.h"
#include "core/limits.h"
#include "core/polar_grid.h"
#include "core/run_options.h"
#include "geometry/ncs_file.h"

namespace talvex {

// Methods 6 and 7 measure from a surface, which the nearest-atom roadmap
// (-rmod 3) does not have: such a run ends here (code 5).
void check_surface_gap_mode(const RunOptions& options);

// Methods 6 to 9: writes the distance of every grid direction into its
// value, UNSET (or -UNSET for the inner surface of methods 6 and 7) where
// there is none, and puts the range of the distances found into the limits
// record's density_min and density_max (the coordinate ranges follow the
// against atoms that took part). Returns, for methods 6 and 7, the number
// of against atom copies inside the plot region and box; for methods 8 and
// 9, the number of grid points given a distance.
int measure_surface_distances(PolarGrid& grid, const std::vector<PdbAtom>& against, const Matrices& matrices,
                              Limits& limits, const RunOptions& options);

// Methods 10 and 11: every roadmap atom's distance becomes the least of its
// own and the distance from its centre to the nearest against atom centre,
// on the threads that threads asks for (as --threads: 0 for every core).
void measure_atom_distances(std::vector<PdbAtom>& atoms, const std::vector<PdbAtom>& against, int threads = 0);

}  // namespace talvex
