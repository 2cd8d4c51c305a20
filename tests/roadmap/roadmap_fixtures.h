// Small roadmap scenes shared by the roadmap tests: a plot region and its
// polar grid, atoms placed by direction and NCS operators.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "atoms/atom.h"
#include "core/polar_grid.h"
#include "core/roadmap.h"
#include "core/run_options.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "geometry/polar.h"

namespace talvex {

inline RunOptions region(double theta0, double theta1, double phi0, double phi1, double step,
                         SurfaceMode surface_mode = SurfaceMode::OUTERMOST) {
    RunOptions p;
    p.begTheta = theta0;
    p.endTheta = theta1;
    p.begPhi = phi0;
    p.endPhi = phi1;
    p.delta_angle = step;
    p.surface_mode = surface_mode;
    return p;
}

// The grid of the region.
inline PolarGrid grid_for(const RunOptions& p) {
    PolarGrid grid(grid_count(p.begPhi, p.endPhi, p.delta_angle), grid_count(p.begTheta, p.endTheta, p.delta_angle));
    for (int i = 0; i < grid.num_phi(); ++i)
        for (int j = 0; j < grid.num_theta(); ++j)
            grid.at(i, j) = {p.begTheta + j * p.delta_angle, p.begPhi + i * p.delta_angle};
    return grid;
}

// A roadmap of the grid with every direction still without an atom (the
// starting radius is the one the roadmap mode compares against).
inline Roadmap roadmap_for(const PolarGrid& grid, const RunOptions& p) {
    return Roadmap(grid.size(), p.surface_mode == SurfaceMode::OUTERMOST ? 0.0 : UNSET);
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
    const Vec3 u = polar2cart(PolarConvention::FROM_X, theta, phi);
    return {u.x * R, u.y * R, u.z * R};
}

// The grid index of direction (theta, phi) of the region.
inline size_t index_at(const PolarGrid& grid, const RunOptions& p, double theta, double phi) {
    const int i = static_cast<int>(std::lround((phi - p.begPhi) / p.delta_angle));
    const int j = static_cast<int>(std::lround((theta - p.begTheta) / p.delta_angle));
    return grid.index(i, j);
}

// What a roadmap found in direction (theta, phi) of the region.
struct Found {
    int atom, copy;
    double radius;
};
inline Found found_at(const Roadmap& map, const PolarGrid& grid, const RunOptions& p, double theta, double phi) {
    const size_t g = index_at(grid, p, theta, phi);
    return {map.atom[g], map.copy[g], map.radius[g]};
}

inline MatrixEntry operator_entry(const double rot[3][3], Vec3 vec, MatrixUse use = MatrixUse::FORWARD) {
    MatrixEntry e;
    e.use = use;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e.transform.rot[r][c] = rot[r][c];
    e.transform.vec[0] = vec.x;
    e.transform.vec[1] = vec.y;
    e.transform.vec[2] = vec.z;
    return e;
}

// What a matrix file of these entries gives: the skew matrix first when
// skew_n is 1, then ncs_n operators; no map matrices.
inline Matrices matrices_of(std::vector<MatrixEntry> entries, int skew_n, int ncs_n) {
    Matrices m;
    m.entries = std::move(entries);
    m.skew_n = skew_n;
    m.ncs_n = ncs_n;
    return m;
}

constexpr double IDENTITY[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr double ABOUT_X_90[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};

}  // namespace talvex
