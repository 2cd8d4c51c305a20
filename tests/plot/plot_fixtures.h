// Pieces the drawing tests share: the lattice and the page frame the program
// builds for a region, and the vector arithmetic used to check points on the
// sphere.
#pragma once

#include "core/polar_grid.h"
#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex_test {

// The lattice of the region the options give, as the main program lays it
// out: num_phi rows of num_theta directions, point (i, j) at theta
// begTheta + j * delta_angle and phi begPhi + i * delta_angle, with no
// roadmap atom and every value zero.
talvex::PolarGrid region_grid(const talvex::RunOptions& options);

// The page frame of the main program: the projected region centred at
// (4.25, 6.2) inches and scaled into 6.4 x 7.0 inches, never narrower than
// 0.05 projection units.
talvex::PsParams frame_for(const talvex::PolarGrid& grid, talvex::PolarConvention polar);

double dot(const talvex::Vec3& a, const talvex::Vec3& b);
talvex::Vec3 cross(const talvex::Vec3& a, const talvex::Vec3& b);
talvex::Vec3 unit(const talvex::Vec3& a);

}  // namespace talvex_test
