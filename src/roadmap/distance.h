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
#include "core/polar_grid.h"
#include "core/ranges.h"
#include "core/roadmap.h"
#include "core/run_options.h"
#include "geometry/ncs_file.h"

namespace talvex {

// Methods 6 and 7 measure from a surface, which the nearest-atom roadmap
// (-rmod 3) does not have: such a run ends here (code 5).
void check_surface_gap_mode(const RunOptions& options);

// Methods 6 to 9: the distance from the roadmap surface of every direction
// to the second structure.
struct SurfaceDistances {
    PerDirection<double> value;  // per direction; `none` where there is no distance
    double none = UNSET;         // UNSET, or -UNSET for the inner surface of methods 6 and 7
    ValueRange range;            // of the distances the directions hold
    // The against atoms that took part: methods 6 and 7 every copy placed,
    // 8 and 9 each nearest atom found (its coordinates as read, its R and
    // the direction's angles where it was placed).
    AtomRanges ranges;
    // Methods 6 and 7: against atom copies inside the plot region and box;
    // 8 and 9: directions given a distance.
    int found = 0;
};

// Methods 6 to 9 on a roadmap of the grid (nullptr: none was found).
SurfaceDistances measure_surface_distances(const PolarGrid& grid, const Roadmap* roadmap,
                                           const std::vector<PdbAtom>& against, const Matrices& matrices,
                                           const RunOptions& options);

// Methods 10 and 11: the distance from every roadmap atom's centre to the
// nearest against atom centre, UNSET for an atom with none (no second
// structure), on the threads that threads asks for (as --threads: 0 for
// every core).
std::vector<double> measure_atom_distances(const std::vector<PdbAtom>& atoms, const std::vector<PdbAtom>& against,
                                           int threads = 0);

}  // namespace talvex
