// Pieces the drawing tests share: the page frame the program builds for a
// grid, and the vector arithmetic used to check points on the sphere.
#pragma once

#include "control/run_params.h"
#include "geometry/polar.h"

namespace talvex_test {

// The page frame of the main program: the projected region centred at
// (4.25, 6.2) inches and scaled into 6.4 x 7.0 inches, never narrower than
// 0.05 projection units.
talvex::PsParams frame_for(const talvex::PolarGrid& grid, int polar);

double dot(const talvex::Vec3& a, const talvex::Vec3& b);
talvex::Vec3 cross(const talvex::Vec3& a, const talvex::Vec3& b);
talvex::Vec3 unit(const talvex::Vec3& a);

}  // namespace talvex_test
