#include "control/run_params.h"

#include <climits>

namespace talvex {

bool contour_set_free(const ContourSet& set) {
    return set.contour_start == 0.0 && set.contour_end == 0.0 && set.contour_step == 0.0 &&
           set.color == FREE_COLOR && set.line_type == FREE_LINE_TYPE;
}

const RunParams& run_params_template() {
    static const RunParams templ{};
    return templ;
}

MapRecord new_additional_map() {
    MapRecord map;
    init_contour(map);
    map.matrix_index = -1;
    map.average = 0;
    map.icos_radius = 0;
    map.fixR = 0.0;
    map.begR = 0.0;
    map.endR = UNSET;
    map.delta_R = -UNSET;
    map.Rmod = 1;
    map.project_on = 0;
    return map;
}

void init_contour(MapRecord& map) {
    for (ContourSet& set : map.contours) set = ContourSet{};
}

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

int grid_count(double beg, double end, double step) {
    const double n = (end - beg) / step + 1.5;
    if (!(n >= 0.0)) return 0;  // empty range, or NaN
    if (n >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(n);
}

}  // namespace talvex
