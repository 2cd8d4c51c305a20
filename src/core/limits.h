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

// Resets every entry but density_absmax, which only the sampling writes.
void init_limits(Limits& limits);

// A record with every range reset and density_absmax at 0.
Limits fresh_limits();

}  // namespace talvex
