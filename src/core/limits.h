// The ranges and density statistics the last stage observed: reset before
// each accumulating stage and printed in that stage's report.
#pragma once

namespace talvex {

struct Limits {
    double x_low, x_high;
    double y_low, y_high;
    double z_low, z_high;
    double radius_low, radius_high;
    double R_low, R_high;
    double theta_low, theta_high;
    double phi_low, phi_high;
    double density_min, density_max;
    double density_average;
    double density_rmsd;
    double density_absmax;
};

// Widens the range [low, high] of one entry of the limits record to v.
inline void widen(double& low, double& high, double v) {
    if (v < low) low = v;
    if (v > high) high = v;
}

// Widens the coordinate, radius, distance and angle ranges of into by those
// a part of the same walk found, as if the part's values had come after
// into's: a value equal to a bound does not replace it.
inline void merge_ranges(Limits& into, const Limits& part) {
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

// Resets every entry but density_absmax, which only the sampling writes.
void init_limits(Limits& limits);

// A record with every range reset and density_absmax at 0.
Limits fresh_limits();

}  // namespace talvex
