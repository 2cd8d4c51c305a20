#include "core/ranges.h"

namespace talvex {

void merge_ranges(AtomRanges& into, const AtomRanges& part) {
    auto merge = [](double& low, double& high, double part_low, double part_high) {
        if (part_low < low) low = part_low;
        if (part_high > high) high = part_high;
    };
    merge(into.x_low, into.x_high, part.x_low, part.x_high);
    merge(into.y_low, into.y_high, part.y_low, part.y_high);
    merge(into.z_low, into.z_high, part.z_low, part.z_high);
    merge(into.radius_low, into.radius_high, part.radius_low, part.radius_high);
    merge(into.R_low, into.R_high, part.R_low, part.R_high);
    merge(into.theta_low, into.theta_high, part.theta_low, part.theta_high);
    merge(into.phi_low, into.phi_high, part.phi_low, part.phi_high);
}

}  // namespace talvex
