#include "roadmap/distance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "core/fatal.h"
#include "core/limits.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "geometry/nearest.h"
#include "geometry/polar.h"
#include "roadmap/surface_search.h"

namespace talvex {

namespace {

bool outer_surface(const RunOptions& options) { return options.r_mod == SurfaceMode::OUTERMOST; }

// Methods 6 and 7: the signed radial gap from the roadmap surface of a
// direction to the nearer crossing of one against atom's sphere. The outer
// surface keeps the least gap (the against structure's deepest reach), the
// inner surface the greatest.
struct TakeGap {
    SurfaceMode mode;

    void operator()(GridPoint& point, const CopyView&, const RayHit& h) const {
        if (point.atom == -1) return;
        const double Da = larger_root(h.A, h.B, h.D) - point.radius;
        const double Db = smaller_root(h.A, h.B, h.D) - point.radius;
        const double D = std::fabs(Da) < std::fabs(Db) ? Da : Db;
        if (tracing()) std::printf(" D Da Db %f %f %f\n", D, Da, Db);
        bool takes = false;
        if (mode == SurfaceMode::OUTERMOST) takes = D < point.value || point.value == UNSET;
        if (mode == SurfaceMode::INNERMOST) takes = D > point.value || point.value == -UNSET;
        if (!takes) return;
        if (tracing()) std::printf(" Original D New D: %f %f\n", point.value, D);
        point.value = D;
    }
};

// The range of the distances the grid holds at the end. A gap taken and later
// replaced by a nearer one is shown by no cell, so it does not widen the
// range the colours are spread over.
void distance_range(const PolarGrid& grid, double none, Limits& limits) {
    for (const GridPoint& g : grid)
        if (g.value != none) widen(limits.density_min, limits.density_max, g.value);
}

int surface_to_surface(PolarGrid& grid, const std::vector<PdbAtom>& against, const Matrices& matrices,
                       Limits& limits, const RunOptions& options) {
    const double none = outer_surface(options) ? UNSET : -UNSET;
    for (GridPoint& g : grid) g.value = none;
    const int placed = search_copies(
        grid, limits, options, against, matrices, [&](int, int) { return TakeGap{options.r_mod}; }, [] {});
    distance_range(grid, none, limits);
    return placed;
}

// The against atom centres moved the way the roadmap atom of operator number
// symm was moved, in a search tree: symm 0 (no matrix file) leaves them as
// read; an operator not in use places them where they stand, as it did the
// roadmap atoms.
NearestPoints place_against(const std::vector<PdbAtom>& against, const Matrices& matrices, int symm) {
    const MatrixEntry* op = nullptr;
    const MatrixEntry* skew = nullptr;
    if (symm > 0) {
        const MatrixEntry& e = matrices.ncs_operator(symm - 1);
        if (e.use == MatrixUse::FORWARD) {
            op = &e;
            skew = matrices.skew();
        }
    }
    std::vector<Vec3> centres;
    centres.reserve(against.size());
    for (const PdbAtom& b : against) {
        double x = b.x, y = b.y, z = b.z;
        if (op != nullptr) move_point(*op, x, y, z);
        if (skew != nullptr) move_point(*skew, x, y, z);
        centres.push_back({x, y, z});
    }
    return NearestPoints(std::move(centres));
}

int surface_to_atom(PolarGrid& grid, const std::vector<PdbAtom>& against, const Matrices& matrices, Limits& limits,
                    const RunOptions& options) {
    for (GridPoint& g : grid) g.value = UNSET;
    // A direction with no roadmap atom has no surface point; with a matrix
    // file, an operator number outside the operators read has no placing.
    const int max_symm = options.matrix_given ? std::max(0, matrices.ncs_n) : 0;
    std::map<int, NearestPoints> placings;
    const double below = std::min(options.d_max, static_cast<double>(UNSET));
    int found = 0;
    for (GridPoint& g : grid) {
        if (g.atom == -1 && !tracing()) continue;
        const Vec3 n_dir = polar2cart(options.polar, g.theta, g.phi);
        const Vec3 S{g.radius * n_dir.x, g.radius * n_dir.y, g.radius * n_dir.z};
        if (tracing())
            std::printf("X, Y, Z, R, Theta, Phi, %f %f %f %f %f %f\n", S.x, S.y, S.z, g.radius, g.theta, g.phi);
        if (g.atom == -1) continue;
        const int symm = options.matrix_given ? g.symm : 0;
        if (options.matrix_given && (symm < 1 || symm > max_symm)) continue;
        auto it = placings.find(symm);
        if (it == placings.end()) it = placings.emplace(symm, place_against(against, matrices, symm)).first;
        const NearestPoints& placed = it->second;
        const NearestHit hit = placed.nearest(S, options.d_min, below);
        if (hit.index < 0) continue;
        g.value = hit.distance;
        ++found;
        const PdbAtom& b = against[static_cast<size_t>(hit.index)];
        const Vec3& moved = placed.point(hit.index);
        widen(limits.x_low, limits.x_high, b.x);
        widen(limits.y_low, limits.y_high, b.y);
        widen(limits.z_low, limits.z_high, b.z);
        widen(limits.radius_low, limits.radius_high, b.radius);
        widen(limits.R_low, limits.R_high, std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z));
        widen(limits.theta_low, limits.theta_high, g.theta);
        widen(limits.phi_low, limits.phi_high, g.phi);
        widen(limits.density_min, limits.density_max, hit.distance);
    }
    return found;
}

}  // namespace

void check_surface_gap_mode(const RunOptions& options) {
    const bool gap = colors_by_surface_gap(options.color_method);
    if (gap && options.r_mod != SurfaceMode::OUTERMOST && options.r_mod != SurfaceMode::INNERMOST) {
        std::printf("Cannot assign the default distance value because color method and r_mode direction\n");
        error_exit(5);
    }
}

int measure_surface_distances(PolarGrid& grid, const std::vector<PdbAtom>& against, const Matrices& matrices,
                              Limits& limits, const RunOptions& options) {
    if (colors_by_surface_gap(options.color_method)) {
        check_surface_gap_mode(options);
        return surface_to_surface(grid, against, matrices, limits, options);
    }
    return surface_to_atom(grid, against, matrices, limits, options);
}

void measure_atom_distances(std::vector<PdbAtom>& atoms, const std::vector<PdbAtom>& against) {
    const size_t n = atoms.size();
    const size_t m = against.size();
    std::vector<Vec3> centres;
    centres.reserve(m);
    for (size_t k = 0; k < m; ++k) centres.push_back({against[k].x, against[k].y, against[k].z});

    if (tracing()) {
        // Every pair, as the trace shows them.
        for (size_t i = 0; i < n; ++i) {
            PdbAtom& a = atoms[i];
            const Vec3 p{a.x, a.y, a.z};
            for (size_t k = 0; k < m; ++k) {
                const Vec3& b = centres[k];
                const double d = point_distance(p, b);
                std::printf("atxyz: %f %f %f qatxyz: %f %f %f\n", a.x, a.y, a.z, b.x, b.y, b.z);
                std::printf("xyzd: %f %f %f d: %f\n", a.x - b.x, a.y - b.y, a.z - b.z, d);
                if (d < a.distance) {
                    a.distance = d;
                    std::printf("xyzd: %f %f %f d: %f atomd: %f\n", a.x - b.x, a.y - b.y, a.z - b.z, d, a.distance);
                }
            }
        }
        return;
    }
    const NearestPoints tree(std::move(centres));
    const double inf = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
        PdbAtom& a = atoms[i];
        const NearestHit hit = tree.nearest({a.x, a.y, a.z}, -inf, inf);
        if (hit.index >= 0 && hit.distance < a.distance) a.distance = hit.distance;
    }
}

}  // namespace talvex
