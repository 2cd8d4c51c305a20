#include "core/polar_grid.h"

#include <climits>

namespace talvex {

PolarGrid::PolarGrid(int num_phi, int num_theta)
    : num_phi_(num_phi > 0 ? num_phi : 0),
      num_theta_(num_theta > 0 ? num_theta : 0),
      points_(static_cast<std::size_t>(num_phi_) * static_cast<std::size_t>(num_theta_), GridPoint{}) {}

int grid_count(double beg, double end, double step) {
    const double n = (end - beg) / step + 1.5;
    if (!(n >= 0.0)) return 0;  // empty range, or NaN
    if (n >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(n);
}

}  // namespace talvex
