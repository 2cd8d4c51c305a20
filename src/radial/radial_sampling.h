// Radial projection of a density map: for every direction of the polar grid
// the map is interpolated at a series of radii from the particle centre and
// the values are summed or averaged into the grid point. The shell may be a
// sphere or the icosahedron spanned by the five-fold vertices, and the NCS
// operators may be used to average the copies or to fetch every direction
// from the one asymmetric unit the map covers.
#pragma once

#include <string>
#include <vector>

#include "control/run_params.h"
#include "geometry/matrix.h"

namespace talvex {

// More radial steps per direction than this are refused: such a walk would
// run for hours and is always a mistyped step or range.
constexpr double MAX_RADIAL_STEPS = 1e8;

// True when the map's radial settings describe a walk that ends: a positive,
// finite step small enough to move the radius and large enough for at most
// MAX_RADIAL_STEPS samples, and finite radii. Otherwise false, with the
// reason in *why (when given).
bool radial_settings_usable(const MapRecord& map, std::string* why);

// Fills value of every grid point with the map sampled along its direction
// and writes the density statistics of the limits record (min and max are
// merged into what it holds). The matrix set is used for the map's own
// matrix and the NCS operators; its scratch entry is left as it was found.
// A direction whose radial walk would not end is not sampled (value 0.0).
void radial_map(const double* density, const MapRecord& map, PolarGrid& grid,
                const RunParams& params, Limits& limits, MatrixSet& matrices,
                const std::vector<AxisRecord>& axes);

// Trilinear interpolation of the map at (x, y, z), Angstrom in the frame of
// the map as read. Returns 1 with the density in rho when the whole
// interpolation cell lies in the stored box, else 0 with rho = 0.0.
int rho_interp(const double* density, const MapRecord& map, double x, double y, double z,
               double& rho);

// Radius along (theta, phi) of the icosahedron whose vertices (five-fold
// axes) lie at R: the distance to the face whose centre is on the nearest
// three-fold axis of the list.
double get_icoR(const std::vector<AxisRecord>& axes, const RunParams& params, double theta,
                double phi, double R);

}  // namespace talvex
