#include "roadmap/distance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/fatal.h"
#include "core/parallel.h"
#include "core/polar_grid.h"
#include "core/ranges.h"
#include "core/verbosity.h"
#include "geometry/nearest.h"
#include "geometry/polar.h"
#include "roadmap/surface.h"
#include "roadmap/surface_search.h"

namespace talvex {

namespace {

bool outer_surface(const RunOptions& options) { return options.surface_mode == SurfaceMode::OUTERMOST; }

// Methods 6 and 7: the signed radial gap from the roadmap surface of a
// direction to the nearer crossing of one against atom's sphere. The outer
// surface keeps the least gap (the against structure's deepest reach), the
// inner surface the greatest.
struct TakeGap {
    const Roadmap& roadmap;
    PerDirection<double>& value;
    SurfaceMode mode;

    void operator()(size_t g, const CopyView&, const RayHit& h) const {
        if (!roadmap.found(g)) return;
        const double Da = larger_root(h.A, h.B, h.D) - roadmap.radius[g];
        const double Db = smaller_root(h.A, h.B, h.D) - roadmap.radius[g];
        const double D = std::fabs(Da) < std::fabs(Db) ? Da : Db;
        if (tracing()) std::printf(" D Da Db %f %f %f\n", D, Da, Db);
        double& kept = value[g];
        bool takes = false;
        if (mode == SurfaceMode::OUTERMOST) takes = D < kept || kept == UNSET;
        if (mode == SurfaceMode::INNERMOST) takes = D > kept || kept == -UNSET;
        if (!takes) return;
        if (tracing()) std::printf(" Original D New D: %f %f\n", kept, D);
        kept = D;
    }
};

// The range of the distances the directions hold at the end. A gap taken
// and later replaced by a nearer one is shown by no cell, so it does not
// widen the range the colours are spread over.
ValueRange distance_range(const SurfaceDistances& d) {
    ValueRange range;
    for (double v : d.value)
        if (v != d.none) range.add(v);
    return range;
}

SurfaceDistances surface_to_surface(const PolarGrid& grid, const Roadmap& roadmap,
                                    const std::vector<PdbAtom>& against, const Matrices& matrices,
                                    const RunOptions& options) {
    SurfaceDistances d;
    d.none = outer_surface(options) ? UNSET : -UNSET;
    d.value.assign(grid.size(), d.none);
    d.found = search_copies(
        grid, d.ranges, options, against, matrices,
        [&](int, int) { return TakeGap{roadmap, d.value, options.surface_mode}; }, [] {});
    d.range = distance_range(d);
    return d;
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
        if (op != nullptr) op->transform.apply(x, y, z);
        if (skew != nullptr) skew->transform.apply(x, y, z);
        centres.push_back({x, y, z});
    }
    return NearestPoints(std::move(centres));
}

// What one task of rows found: its count and the ranges it widened, kept
// apart and merged in row order.
struct RowsFound {
    int found = 0;
    AtomRanges ranges;
    ValueRange range;
};

SurfaceDistances surface_to_atom(const PolarGrid& grid, const Roadmap& roadmap,
                                 const std::vector<PdbAtom>& against, const Matrices& matrices,
                                 const RunOptions& options) {
    SurfaceDistances d;
    d.value.assign(grid.size(), UNSET);
    // A direction with no roadmap atom has no surface point; with a matrix
    // file, an operator number outside the operators read has no placing.
    const int max_symm = options.matrix_given ? std::max(0, matrices.ncs_n) : 0;
    auto symm_of = [&](size_t g) {
        if (!roadmap.found(g)) return -1;
        const int symm = options.matrix_given ? roadmap.copy[g] : 0;
        return options.matrix_given && (symm < 1 || symm > max_symm) ? -1 : symm;
    };
    // The against structure placed once for every operator a direction needs.
    std::vector<int> needed;
    {
        std::vector<bool> seen(static_cast<size_t>(max_symm) + 1, false);
        for (size_t g = 0; g < grid.size(); ++g) {
            const int symm = symm_of(g);
            if (symm >= 0 && !seen[static_cast<size_t>(symm)]) {
                seen[static_cast<size_t>(symm)] = true;
                needed.push_back(symm);
            }
        }
    }
    const int threads = thread_count(options.threads);
    std::vector<std::unique_ptr<NearestPoints>> placings(static_cast<size_t>(max_symm) + 1);
    parallel_tasks(threads, static_cast<long>(needed.size()), [&](long t) {
        const int symm = needed[static_cast<size_t>(t)];
        placings[static_cast<size_t>(symm)] = std::make_unique<NearestPoints>(place_against(against, matrices, symm));
    });

    const double below = std::min(options.d_max, static_cast<double>(UNSET));
    // The distance of every direction of rows [row_begin, row_end), counted
    // and its ranges widened in the order of the grid.
    auto measure_rows = [&](long row_begin, long row_end, RowsFound& part) {
        const long T = grid.num_theta();
        for (long g_index = row_begin * T; g_index < row_end * T; ++g_index) {
            const size_t g = static_cast<size_t>(g_index);
            if (!roadmap.found(g) && !tracing()) continue;
            const GridPoint& point = grid[g];
            const double radius = roadmap.radius[g];
            const Vec3 n_dir = polar2cart(options.polar, point.theta, point.phi);
            const Vec3 S{radius * n_dir.x, radius * n_dir.y, radius * n_dir.z};
            if (tracing())
                std::printf("X, Y, Z, R, Theta, Phi, %f %f %f %f %f %f\n", S.x, S.y, S.z, radius, point.theta,
                            point.phi);
            const int symm = symm_of(g);
            if (symm < 0) continue;
            const NearestPoints& placed = *placings[static_cast<size_t>(symm)];
            const NearestHit hit = placed.nearest(S, options.d_min, below);
            if (hit.index < 0) continue;
            d.value[g] = hit.distance;
            ++part.found;
            const PdbAtom& b = against[static_cast<size_t>(hit.index)];
            const Vec3& moved = placed.point(hit.index);
            AtomRanges& l = part.ranges;
            widen(l.x_low, l.x_high, b.x);
            widen(l.y_low, l.y_high, b.y);
            widen(l.z_low, l.z_high, b.z);
            widen(l.radius_low, l.radius_high, b.radius);
            widen(l.R_low, l.R_high, std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z));
            widen(l.theta_low, l.theta_high, point.theta);
            widen(l.phi_low, l.phi_high, point.phi);
            part.range.add(hit.distance);
        }
    };

    // Under the trace the rows go in order on this thread, their lines with them.
    const long rows = grid.num_phi();
    const long tasks = tracing() ? 1 : std::min<long>(rows, static_cast<long>(threads) * 8);
    std::vector<RowsFound> parts(static_cast<size_t>(std::max(tasks, 0L)));
    parallel_tasks(tracing() ? 1 : threads, tasks, [&](long t) {
        measure_rows(part_begin(rows, tasks, t), part_begin(rows, tasks, t + 1), parts[static_cast<size_t>(t)]);
    });
    for (const RowsFound& part : parts) {
        merge_ranges(d.ranges, part.ranges);
        d.range.merge(part.range);
        d.found += part.found;
    }
    return d;
}

}  // namespace

void check_surface_gap_mode(const RunOptions& options) {
    const bool gap = colors_by_surface_gap(options.color_method);
    if (gap && options.surface_mode != SurfaceMode::OUTERMOST && options.surface_mode != SurfaceMode::INNERMOST) {
        print_refusal("Cannot assign the default distance value because color method and r_mode direction\n");
        error_exit(5);
    }
}

SurfaceDistances measure_surface_distances(const PolarGrid& grid, const Roadmap* roadmap,
                                           const std::vector<PdbAtom>& against, const Matrices& matrices,
                                           const RunOptions& options) {
    // Without a roadmap no direction has a surface to measure from.
    const Roadmap none_found = roadmap != nullptr ? Roadmap{} : Roadmap(grid.size(), empty_surface_radius(options));
    const Roadmap& surface = roadmap != nullptr ? *roadmap : none_found;
    if (colors_by_surface_gap(options.color_method)) {
        check_surface_gap_mode(options);
        return surface_to_surface(grid, surface, against, matrices, options);
    }
    return surface_to_atom(grid, surface, against, matrices, options);
}

std::vector<double> measure_atom_distances(const std::vector<PdbAtom>& atoms, const std::vector<PdbAtom>& against,
                                           int threads) {
    const size_t n = atoms.size();
    const size_t m = against.size();
    std::vector<double> distance(n, UNSET);
    std::vector<Vec3> centres;
    centres.reserve(m);
    for (size_t k = 0; k < m; ++k) centres.push_back({against[k].x, against[k].y, against[k].z});

    if (tracing()) {
        // Every pair, as the trace shows them.
        for (size_t i = 0; i < n; ++i) {
            const PdbAtom& a = atoms[i];
            const Vec3 p{a.x, a.y, a.z};
            for (size_t k = 0; k < m; ++k) {
                const Vec3& b = centres[k];
                const double d = point_distance(p, b);
                std::printf("atxyz: %f %f %f qatxyz: %f %f %f\n", a.x, a.y, a.z, b.x, b.y, b.z);
                std::printf("xyzd: %f %f %f d: %f\n", a.x - b.x, a.y - b.y, a.z - b.z, d);
                if (d < distance[i]) {
                    distance[i] = d;
                    std::printf("xyzd: %f %f %f d: %f atomd: %f\n", a.x - b.x, a.y - b.y, a.z - b.z, d, distance[i]);
                }
            }
        }
        return distance;
    }
    const NearestPoints tree(std::move(centres));
    const double inf = std::numeric_limits<double>::infinity();
    // Every atom asks alone: tasks of consecutive atoms share the threads.
    const int used = thread_count(threads);
    const long tasks = std::min<long>(static_cast<long>(n), static_cast<long>(used) * 8);
    parallel_tasks(used, tasks, [&](long t) {
        const size_t end = static_cast<size_t>(part_begin(static_cast<long>(n), tasks, t + 1));
        for (size_t i = static_cast<size_t>(part_begin(static_cast<long>(n), tasks, t)); i < end; ++i) {
            const PdbAtom& a = atoms[i];
            const NearestHit hit = tree.nearest({a.x, a.y, a.z}, -inf, inf);
            if (hit.index >= 0 && hit.distance < distance[i]) distance[i] = hit.distance;
        }
    });
    return distance;
}

}  // namespace talvex
