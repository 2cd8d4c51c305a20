#include "core/limits.h"

#include "core/run_options.h"

namespace talvex {

void init_limits(Limits& limits) {
    limits.x_low = UNSET;
    limits.x_high = -UNSET;
    limits.y_low = UNSET;
    limits.y_high = -UNSET;
    limits.z_low = UNSET;
    limits.z_high = -UNSET;
    limits.radius_low = UNSET;
    limits.radius_high = -UNSET;
    limits.R_low = UNSET;
    limits.R_high = 0.0;
    limits.theta_low = UNSET;
    limits.theta_high = -UNSET;
    limits.phi_low = UNSET;
    limits.phi_high = -UNSET;
    limits.density_min = UNSET;
    limits.density_max = -UNSET;
    limits.density_average = 0.0;
    limits.density_rmsd = 0.0;
}

Limits fresh_limits() {
    Limits limits;
    init_limits(limits);
    limits.density_absmax = 0.0;
    return limits;
}

}  // namespace talvex
