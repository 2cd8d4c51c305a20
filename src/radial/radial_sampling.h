// Radial projection of a density map: for every direction of the polar grid
// the map is interpolated at a series of radii from the particle centre and
// the values are summed or averaged into the direction's value. The shell may be a
// sphere or the icosahedron spanned by the five-fold vertices, and the NCS
// operators may be used to average the copies or to fetch every direction
// from the one asymmetric unit the map covers.
#pragma once

#include <string>
#include <vector>

#include "core/polar_grid.h"
#include "core/ranges.h"
#include "core/roadmap.h"
#include "core/run_options.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "mapio/map_data.h"

namespace talvex {

// More radial steps per direction than this are refused: such a walk would
// run for hours and is always a mistyped step or range.
constexpr double MAX_RADIAL_STEPS = 1e8;

// True when the map's radial settings describe a walk that ends: a positive,
// finite step small enough to move the radius and large enough for at most
// MAX_RADIAL_STEPS samples, and finite radii. Otherwise false, with the
// reason in *why (when given).
bool radial_settings_usable(const MapOptions& map, std::string* why);

// The samples of one sampling of a map: inside its box, outside it, and of
// the outside ones those that touched a NaN or infinite value (missing data,
// counted as outside).
struct SamplingCounts {
    long long inside = 0;
    long long outside = 0;
    long long missing = 0;
};

// A map sampled over the grid.
struct SampledMap {
    // Per direction: the sum or mean of its samples (-Rmod), 0.0 for a
    // direction without one.
    PerDirection<double> values;
    DensityStats stats;  // of the values, in grid order
    SamplingCounts counts;
};

// The map sampled along every direction of the grid. A sample whose
// interpolation cell holds a value that is not a number (the header counts
// them) is missing data: it counts as a sample outside the map. When not
// one sample was taken, a warning says why and what to change. map_matrix
// (nullptr for none) takes a point of the standard orientation to the map
// as read, as its use says; the NCS operators average the copies (-A); the
// roadmap (nullptr for none) gives -Rmod 3 its radius and -A 2 the copy
// each direction's atom was met in. A direction whose radial walk would
// not end is not sampled (value 0.0). The rows of directions are shared
// among the threads options.threads allows, with the values and warnings
// of one walk; a mapped map file that loses pages meanwhile ends the run as
// a failed read of that map (its read_error_code).
SampledMap radial_map(const MapData& map, const MatrixEntry* map_matrix, const PolarGrid& grid,
                      const Roadmap* roadmap, const RunOptions& options, const Matrices& matrices,
                      const std::vector<AxisRecord>& axes);

// Directions whose radial walks go together through the vector registers
// when a map is sampled as it stands: 8 on a processor with 512-bit vectors,
// else 1. Every value is the same either way; set_sampling_lanes (for the
// tests that compare the two) asks for a number and returns the number the
// processor allows.
int sampling_lanes();
int set_sampling_lanes(int lanes);

// Trilinear interpolation of the map at (x, y, z), Angstrom in the frame of
// the map as read, the floats widened to double as they are read. Returns 1
// with the density in rho when the whole interpolation cell lies in the
// stored box and holds numbers, else 0 with rho = 0.0. (Values in memory: a read of a mapped
// file here is not guarded; radial_map guards its own.)
int rho_interp(const float* density, const MapHeader& header, double x, double y, double z,
               double& rho);

// Radius along (theta, phi) of the icosahedron whose vertices (five-fold
// axes) lie at R: the distance to the face whose centre is on the nearest
// three-fold axis of the list.
double icosahedron_radius(const std::vector<AxisRecord>& axes, PolarConvention polar, double theta,
                          double phi, double R);

}  // namespace talvex
