// Small roadmap scenes shared by the roadmap tests: a plot region and its
// polar grid, atoms placed by direction and NCS operators.
#pragma once

#include <cmath>

#include "atoms/atom.h"
#include "control/run_params.h"
#include "geometry/matrix.h"
#include "geometry/polar.h"

namespace talvex {

inline RunParams region(double theta0, double theta1, double phi0, double phi1, double step, int r_mod = 1) {
    RunParams p;
    p.begTheta = theta0;
    p.endTheta = theta1;
    p.begPhi = phi0;
    p.endPhi = phi1;
    p.delta_angle = step;
    p.r_mod = r_mod;
    p.numPhi = grid_count(phi0, phi1, step);
    p.numTheta = grid_count(theta0, theta1, step);
    return p;
}

inline PolarGrid grid_for(const RunParams& p) {
    PolarGrid grid(static_cast<size_t>(p.numPhi) * p.numTheta);
    for (int i = 0; i < p.numPhi; ++i)
        for (int j = 0; j < p.numTheta; ++j)
            grid[static_cast<size_t>(i) * p.numTheta + j] = {p.begTheta + j * p.delta_angle,
                                                              p.begPhi + i * p.delta_angle, -1, 0,
                                                              p.r_mod == 1 ? 0.0 : UNSET, 0.0};
    return grid;
}

inline Limits fresh_limits() {
    Limits l;
    init_limits(l);
    return l;
}

inline PdbAtom atom_at(Vec3 c, double radius) {
    PdbAtom a{};
    a.x = c.x;
    a.y = c.y;
    a.z = c.z;
    a.radius = radius;
    return a;
}

// Centre of an atom R from the origin in the direction (theta, phi), polar 1.
inline Vec3 toward(double theta, double phi, double R) {
    const Vec3 u = polar2cart(1, theta, phi);
    return {u.x * R, u.y * R, u.z * R};
}

inline const GridPoint& at(const PolarGrid& grid, const RunParams& p, double theta, double phi) {
    const int i = static_cast<int>(std::lround((phi - p.begPhi) / p.delta_angle));
    const int j = static_cast<int>(std::lround((theta - p.begTheta) / p.delta_angle));
    return grid[static_cast<size_t>(i) * p.numTheta + j];
}

inline MatrixEntry operator_entry(const double rot[3][3], Vec3 vec, int use = 1) {
    MatrixEntry e;
    e.use = use;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e.rot[r][c] = rot[r][c];
    e.vec[0] = vec.x;
    e.vec[1] = vec.y;
    e.vec[2] = vec.z;
    return e;
}

constexpr double IDENTITY[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr double ABOUT_X_90[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};

}  // namespace talvex
