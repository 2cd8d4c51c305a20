// What a stage observed along the way, each record owned by the stage that
// fills it: the ranges of the atoms (or atom copies) a reader or a search
// met, the range of a set of values, and the statistics of a sampled map.
#pragma once

#include "core/run_options.h"

namespace talvex {

// Widens the range [low, high] to v: a value equal to a bound does not
// replace it.
inline void widen(double& low, double& high, double v) {
    if (v < low) low = v;
    if (v > high) high = v;
}

// The coordinates, radii, distances from the particle centre (R) and
// directions of the atoms met. A record that met none holds its reset
// values: every low UNSET and every high -UNSET, but R_high, which starts
// at 0.
struct AtomRanges {
    double x_low = UNSET, x_high = -UNSET;
    double y_low = UNSET, y_high = -UNSET;
    double z_low = UNSET, z_high = -UNSET;
    double radius_low = UNSET, radius_high = -UNSET;
    double R_low = UNSET, R_high = 0.0;
    double theta_low = UNSET, theta_high = -UNSET;
    double phi_low = UNSET, phi_high = -UNSET;
};

// Widens into by what a part of the same walk found, as if the part's
// atoms had come after into's.
void merge_ranges(AtomRanges& into, const AtomRanges& part);

// The lowest and highest of a set of values; low above high while empty.
struct ValueRange {
    double low = UNSET, high = -UNSET;

    void add(double v) { widen(low, high, v); }
    // As if the part's values had come after these.
    void merge(const ValueRange& part) {
        if (part.low < low) low = part.low;
        if (part.high > high) high = part.high;
    }
};

// The statistics of a map sampled over the grid: every direction counts,
// those with no sample as 0.
struct DensityStats {
    double min = UNSET, max = -UNSET;
    double average = 0.0;
    double rmsd = 0.0;
    double absmax = 0.0;  // the larger of |min| and |max|
};

}  // namespace talvex
