// Whether a map bears out the NCS operators it is drawn with. An operator
// of the particle takes every point of the shell to a point of the same
// density; operators of another frame (another entry's file, a map rotated
// against them, a model in the box's frame without --center) take it
// elsewhere. The density at 512 points of the shell in use is compared with
// the density at each point's image: a correlation of the values about
// their mean at each radius, so that the shell's own radial profile, which
// every rotation about the centre keeps, counts for nothing. (Each point
// and each image is a read at a random place of the map: on a map of
// tens of MB that costs about 0.25 us, and 512 points keep the 60
// operators' 30,000 reads at a few per cent of a run.)
#pragma once

#include <vector>

#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "mapio/map_data.h"

namespace talvex {

// Points of the shell tried, directions on the whole sphere times radii
// across the shell (at most FIT_RADII).
constexpr int FIT_POINTS = 512;
constexpr int FIT_RADII = 16;
// Below this correlation an operator is taken not to fit.
constexpr double FIT_CORRELATION = 0.5;
// Fewer points of the shell in the map than this give no verdict.
constexpr long long FIT_MIN_POINTS = 32;

struct OperatorFit {
    enum Verdict {
        FITS,
        UNJUDGED,     // too few points in the map, or a density without variation over the shell
        OFF_DENSITY,  // the density at the images does not follow the density at the points
        OUTSIDE,      // most images of points in the map fall outside it
    };
    int number = 0;           // the operator's number, from 1 in the order of the file
    Verdict verdict = UNJUDGED;
    long long pairs = 0;      // points whose image lies in the map too
    double correlation = 0.0;
};

struct OperatorFitCheck {
    bool done = false;       // false when the map lost pages under the check or its matrix has no inverse
    double r_begin = 0.0;    // the shell, A
    double r_end = 0.0;
    int points = 0;          // points of the shell tried
    long long inside = 0;    // of them in the map
    std::vector<OperatorFit> operators;  // every operator in use, in file order
};

// The main map (its settings' radial range, its matrix map_matrix, nullptr
// for none, taking a point of the page's frame to the map) against every
// operator in use. Operators act on the page's frame, as the averaging does.
// The operators are shared among the threads (--threads; 0 for every core);
// the findings do not depend on their number.
OperatorFitCheck check_operators_on_map(const MapData& map, const MatrixEntry* map_matrix, const Matrices& m,
                                        int threads);

}  // namespace talvex
