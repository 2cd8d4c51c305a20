// Great-circle arcs drawn on the stereographic page: contour segments that
// are long on the page, asymmetric-unit borders and the user's lines.
#pragma once

#include <cstdio>

#include "geometry/polar.h"

namespace talvex {

// Strokes the arc of the great circle from direction (theta1, phi1) to
// (theta2, phi2) as n straight pieces: the intermediate points split the
// change of x or y, whichever is larger, into n equal steps; where those
// steps would leave the arc (the coordinate turns inside it) they are
// spaced evenly along the arc instead. An arc whose great circle is not
// determined or runs through the projection axis (ends coincide or are
// opposite, or its plane contains Z) is drawn as the straight line between
// its ends, which is what such a circle projects to; so is any arc with
// n < 1. An end that has no place on the page draws nothing.
void geodesic_link(std::FILE* out, const PsParams& frame, PolarConvention polar, double theta1, double phi1, double theta2,
                   double phi2, int n);

}  // namespace talvex
