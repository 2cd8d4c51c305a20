// The machinery shared by the roadmap and the surface-to-surface distances:
// every atom copy the NCS operators make, and the grid directions whose rays
// from the particle centre pass through one copy's sphere.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "atoms/atom.h"
#include "core/ranges.h"
#include "core/parallel.h"
#include "core/polar_grid.h"
#include "core/run_options.h"
#include "core/verbosity.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "geometry/polar.h"

namespace talvex {

// The roots of A t^2 + B t + C = 0 with discriminant D >= 0, as
// quadratic_equation() gives them: the distances from the centre at which a
// ray leaves (larger) and enters (smaller) a sphere.
inline double larger_root(double A, double B, double D) {
    return D == 0.0 ? -B / (2.0 * A) : (std::sqrt(D) - B) / (2.0 * A);
}
inline double smaller_root(double A, double B, double D) {
    return D == 0.0 ? -B / (2.0 * A) : (-B - std::sqrt(D)) / (2.0 * A);
}

// One atom copy as the search sees it, and one ray through it.
struct CopyView {
    double x, y, z, r;
    double q;        // squared distance of the centre from the particle centre
    double R;        // its distance
    double theta, phi;  // its direction under the run's polar convention
    PolarConvention polar;
};

struct RayHit {
    Vec3 n;          // direction of the grid point (unit up to rounding)
    double A, B, D;  // ray-sphere equation and its discriminant (D >= 0)
};

// Thrown by a hit to end the search at its copy (a copy the roadmap cannot
// measure); the search reports it once every copy before it has been met.
struct CopyStop {};

// One atom copy placed ahead of its test: where it lies, which atom and
// operator made it, its place in the order copies are made, and the grid
// points to test (row i0 .. i_end - 1, column j0 .. j_end - 1).
struct PlacedCopy {
    CopyView view;
    long i0, i_end, j0, j_end;
    int atom, symm;
    long seq;
};

class SurfaceSearch {
public:
    // The rays of the grid directions are either worked out once for the
    // whole grid (a run places millions of copies) or per test (one copy).
    // The copies placed widen ranges.
    SurfaceSearch(const PolarGrid& grid, AtomRanges& ranges, const RunOptions& options, bool cache_directions);

    // Tests the copy of radius r centred at (x, y, z). Returns 0 when it lies
    // outside the -X/-Y/-Z box or its direction outside the plot region
    // widened by half a step (or at the particle centre, with no direction);
    // otherwise widens the ranges, calls hit(g, copy, ray) for every grid
    // point g of the window around it whose ray meets the sphere, and
    // returns 1.
    template <class Hit>
    int visit(double x, double y, double z, double r, Hit&& hit);

    // The first steps of visit without their traces: false when the copy is
    // not placed; otherwise its view and the grid points to test, narrowed
    // to those whose rays can meet its sphere (see narrow).
    bool prepare(double x, double y, double z, double r, PlacedCopy& copy) const;
    // The rest of visit for rows [row_begin, row_end) of the copy's points
    // (a search that keeps the rays of the grid).
    template <class Hit>
    void visit_rows(const PlacedCopy& copy, long row_begin, long row_end, Hit& hit) const;

    // Widens atom ranges by the copy.
    static void widen_ranges(AtomRanges& ranges, const CopyView& copy);

private:
    struct Window {
        long i0, i_end, j0, j_end;
        double sin_theta;  // |sin| of the copy's polar angle
    };

    // The copy's distance and direction; false when it has none (at the
    // particle centre, or a broken coordinate).
    static bool place(CopyView& copy);
    // Whether the copy lies in the -X/-Y/-Z box and its direction in the
    // plot region widened by half a step; the three tests apart.
    bool in_range(const CopyView& copy) const;
    bool in_box(const CopyView& copy) const;
    bool phi_in_range(double phi) const;
    bool theta_in_range(double theta) const;
    // A copy whose azimuth phi_in_range would surely refuse (false when in doubt).
    bool phi_surely_outside(double x, double y, double z) const;
    // The grid points around the copy's direction that its sphere may cover.
    Window window(const CopyView& copy) const;
    // The window cut down to the rows and columns whose rays can meet the
    // sphere at all; every ray the test would pass is kept.
    void narrow(const CopyView& copy, Window& w) const;

    struct Ray {
        Vec3 n;
        double nn;  // its squared length, the leading coefficient of the equation
    };
    Ray ray(size_t g) const;
    static Ray grid_ray(PolarConvention polar, const GridPoint& g);

    const PolarGrid& grid_;
    AtomRanges& ranges_;
    const RunOptions& options_;
    std::vector<Ray> rays_;
    // The grid is the region's, every column's polar angle in [0, 180] (so
    // that the angle between two directions is at least the difference of
    // their polar angles): the windows may be narrowed.
    bool narrows_ = false;
    double phi_low_ = 0.0, phi_high_ = 0.0, phi_margin_ = 0.0;
};

template <class Hit>
int SurfaceSearch::visit(double x, double y, double z, double r, Hit&& hit) {
    CopyView copy{x, y, z, r, 0.0, 0.0, 0.0, 0.0, options_.polar};
    if (!place(copy) || !in_range(copy)) return 0;
    widen_ranges(ranges_, copy);
    const Window w = window(copy);
    const bool trace = tracing();
    const long num_theta = grid_.num_theta();
    const double C = copy.q - r * r;
    for (long i = w.i0; i < w.i_end; ++i) {
        for (long j = w.j0; j < w.j_end; ++j) {
            const size_t g = static_cast<size_t>(i * num_theta + j);
            const GridPoint& point = grid_[g];
            const Ray ray_g = ray(g);
            const Vec3& n = ray_g.n;
            const double A = ray_g.nn;
            const double B = -2.0 * (x * n.x + y * n.y + z * n.z);
            if (trace) {
                std::printf(" test Theta Phi, X_ard, Y_ard, Z_ard %20.13f %20.13f %20.13f %20.13f %20.13f\n",
                            point.theta, point.phi, n.x, n.y, n.z);
                std::printf(" R %20.13f X_ard Y_ard Z_ard: %20.13f %20.13f %20.13f\n", copy.R, n.x, n.y, n.z);
                std::printf(" A B C %20.13f %20.13f %20.13f\n", A, B, C);
            }
            // Most of the window misses the sphere; the roots are worked out
            // only by the callers that need them.
            const double D = B * B - 4.0 * A * C;
            if (D < 0.0) continue;
            hit(g, copy, RayHit{n, A, B, D});
        }
    }
    return 1;
}

template <class Hit>
void SurfaceSearch::visit_rows(const PlacedCopy& placed, long row_begin, long row_end, Hit& hit) const {
    const CopyView& copy = placed.view;
    const long num_theta = grid_.num_theta();
    const double x = copy.x, y = copy.y, z = copy.z, r = copy.r;
    const double C = copy.q - r * r;
    for (long i = std::max(placed.i0, row_begin); i < std::min(placed.i_end, row_end); ++i) {
        for (long j = placed.j0; j < placed.j_end; ++j) {
            const size_t g = static_cast<size_t>(i * num_theta + j);
            const Ray& ray_g = rays_[g];
            const Vec3& n = ray_g.n;
            const double A = ray_g.nn;
            const double B = -2.0 * (x * n.x + y * n.y + z * n.z);
            const double D = B * B - 4.0 * A * C;
            if (D < 0.0) continue;
            hit(g, copy, RayHit{n, A, B, D});
        }
    }
}

// Where copy q of atom a lies (q -1: the atom as read, without a matrix
// file), with the steps printed at the levels that show them when show is
// set. Operator q gives the copy under symm q + 1, the skew matrix applied
// after the operator; an operator not in use leaves the atom where it is.
inline void copy_position(const PdbAtom& a, const Matrices& matrices, int q, bool show, double& x, double& y,
                          double& z) {
    auto print_point = [](double px, double py, double pz) {
        std::printf("Input: X: %10.3f Y: %10.3f Z: %10.3f\n", px, py, pz);
    };
    auto print_output = [](double px, double py, double pz) {
        std::printf(" Output: %10.3f %10.3f %10.3f\n", px, py, pz);
    };
    x = a.x;
    y = a.y;
    z = a.z;
    if (q < 0) {
        if (show && recording()) print_point(x, y, z);
        return;
    }
    const MatrixEntry& op = matrices.ncs_operator(q);
    if (op.use != MatrixUse::FORWARD) return;
    if (show && tabling()) {
        print_point(x, y, z);
        std::printf("rotation matrix No. %d\n", matrices.operator_slot(q));
        print_matrix(stdout, op, matrices.operator_slot(q));
    }
    op.transform.apply(x, y, z);
    if (show && tabling()) print_output(x, y, z);
    const MatrixEntry* skew = matrices.skew();
    if (skew != nullptr && matrices.ncs_n > 0) {
        if (show && recording()) {
            print_point(x, y, z);
            std::printf("Skew Matrix:\n");
            print_matrix(stdout, *skew, 0);
        }
        skew->transform.apply(x, y, z);
        if (show && recording()) print_output(x, y, z);
    }
}

// Calls place(k, symm, x, y, z, r) for every copy of every atom that the
// run builds and returns the sum of its results. Without a matrix file each
// atom stands as read (symm 0); with one, NCS operator q gives a copy under
// symm q + 1, the skew matrix applied after the operator. An operator not
// in use contributes the atom where it stands.
template <class Place>
int for_each_copy(const std::vector<PdbAtom>& atoms, const Matrices& matrices, const RunOptions& options,
                  Place&& place) {
    const int count = static_cast<int>(atoms.size());
    const int ncs_n = options.matrix_given ? std::max(0, matrices.ncs_n) : 0;
    int placed = 0;
    for (int k = 0; k < count; ++k) {
        const PdbAtom& a = atoms[static_cast<size_t>(k)];
        double x, y, z;
        if (!options.matrix_given) {
            copy_position(a, matrices, -1, true, x, y, z);
            placed += place(k, 0, x, y, z, a.radius);
            continue;
        }
        for (int q = 0; q < ncs_n; ++q) {
            copy_position(a, matrices, q, true, x, y, z);
            placed += place(k, q + 1, x, y, z, a.radius);
        }
    }
    return placed;
}

// The copy steps a search of the copies prints (-v 2 with a matrix file,
// -v 3 without), for a page that shows a search's result again.
inline void show_copy_steps(const std::vector<PdbAtom>& atoms, const Matrices& matrices, const RunOptions& options) {
    const bool shows_steps = options.matrix_given ? tabling() : recording();
    if (!shows_steps) return;
    const int ncs_n = options.matrix_given ? std::max(0, matrices.ncs_n) : 1;
    double x, y, z;
    for (const PdbAtom& a : atoms)
        for (int q = 0; q < ncs_n; ++q) copy_position(a, matrices, options.matrix_given ? q : -1, true, x, y, z);
}

// Tests every copy that for_each_copy would place, on the threads the
// options allow, with the result of one walk through them in their order;
// the copies placed widen ranges.
// Copies are placed a batch at a time (the batch cut into tasks of a few
// atoms); then the grid is cut into bands of rows, and each band takes the
// batch's copies in their order, so that every grid point meets the copies
// in the order of the walk and a tie stays with the copy met first.
// make_hit(atom, symm) gives the hit functor of one copy (in one band), which
// is called with the index of every grid point the copy's sphere covers; a
// hit that throws CopyStop ends the search at its copy: the steps of the
// copies up to it are printed and stopped() is called (it ends the run).
// The copy steps printed at -v 2 and above come out batch by batch, as the
// walk prints them. Under the trace this is the walk itself, its lines in
// their order. Returns the number of copies placed.
template <class MakeHit, class Stopped>
int search_copies(const PolarGrid& grid, AtomRanges& ranges, const RunOptions& options,
                  const std::vector<PdbAtom>& atoms, const Matrices& matrices, MakeHit&& make_hit, Stopped&& stopped) {
    SurfaceSearch search(grid, ranges, options, true);
    if (tracing()) {
        return for_each_copy(atoms, matrices, options, [&](int k, int symm, double x, double y, double z, double r) {
            auto hit = make_hit(k, symm);
            try {
                return search.visit(x, y, z, r, hit);
            } catch (const CopyStop&) {
                stopped();
                return 0;
            }
        });
    }
    const int count = static_cast<int>(atoms.size());
    const int ncs_n = options.matrix_given ? std::max(0, matrices.ncs_n) : 1;
    const bool shows_steps = options.matrix_given ? tabling() : recording();
    const int threads = thread_count(options.threads);
    constexpr long BATCH_COPIES = 32768;
    const int batch_atoms = static_cast<int>(std::max(1L, BATCH_COPIES / std::max(1, ncs_n)));

    // The grid is cut into bands of rows; each part of a batch files its
    // copies under every band their rows reach.
    const long rows = grid.num_phi();
    const long bands = std::max(1L, std::min<long>(rows, static_cast<long>(threads) * 4));
    auto band_of_row = [&](long i) {
        long b = std::min(bands - 1, i * bands / std::max(1L, rows));
        while (b + 1 < bands && part_begin(rows, bands, b + 1) <= i) ++b;
        while (b > 0 && part_begin(rows, bands, b) > i) --b;
        return b;
    };
    struct Part {
        std::vector<std::vector<PlacedCopy>> by_band;
        AtomRanges ranges;
        int placed = 0;
    };
    const long parts_n = std::max(1, threads * 2);
    std::vector<Part> parts(static_cast<size_t>(parts_n));
    for (Part& part : parts) part.by_band.resize(static_cast<size_t>(bands));
    std::vector<long> band_stop(static_cast<size_t>(bands));
    int placed = 0;

    for (int first = 0; first < count; first += batch_atoms) {
        const int last = std::min(count, first + batch_atoms);
        // The batch's copies, placed on every thread.
        parallel_tasks(threads, parts_n, [&](long t) {
            Part& part = parts[static_cast<size_t>(t)];
            for (std::vector<PlacedCopy>& band : part.by_band) band.clear();
            part.ranges = AtomRanges{};
            part.placed = 0;
            const int k0 = first + static_cast<int>(part_begin(last - first, parts_n, t));
            const int k1 = first + static_cast<int>(part_begin(last - first, parts_n, t + 1));
            for (int k = k0; k < k1; ++k) {
                const PdbAtom& a = atoms[static_cast<size_t>(k)];
                for (int q = 0; q < ncs_n; ++q) {
                    PlacedCopy c;
                    double x, y, z;
                    copy_position(a, matrices, options.matrix_given ? q : -1, false, x, y, z);
                    if (!search.prepare(x, y, z, a.radius, c)) continue;
                    c.atom = k;
                    c.symm = options.matrix_given ? q + 1 : 0;
                    c.seq = static_cast<long>(k) * ncs_n + q;
                    SurfaceSearch::widen_ranges(part.ranges, c.view);
                    ++part.placed;
                    if (c.i_end <= c.i0 || c.j_end <= c.j0) continue;  // no grid point to test
                    for (long b = band_of_row(c.i0), b_end = band_of_row(c.i_end - 1); b <= b_end; ++b)
                        part.by_band[static_cast<size_t>(b)].push_back(c);
                }
            }
        });
        for (const Part& part : parts) {
            merge_ranges(ranges, part.ranges);
            placed += part.placed;
        }

        // The grid, a band of rows per task, each band taking its copies in order.
        std::fill(band_stop.begin(), band_stop.end(), -1L);
        parallel_tasks(threads, bands, [&](long b) {
            const long row_begin = part_begin(rows, bands, b);
            const long row_end = part_begin(rows, bands, b + 1);
            for (const Part& part : parts) {
                for (const PlacedCopy& c : part.by_band[static_cast<size_t>(b)]) {
                    auto hit = make_hit(c.atom, c.symm);
                    try {
                        search.visit_rows(c, row_begin, row_end, hit);
                    } catch (const CopyStop&) {
                        band_stop[static_cast<size_t>(b)] = c.seq;
                        return;
                    }
                }
            }
        });
        long stop = -1;
        for (long s : band_stop)
            if (s >= 0 && (stop < 0 || s < stop)) stop = s;

        // The steps of the batch's copies, up to the one that stopped it.
        const long shown_end = stop >= 0 ? stop + 1 : static_cast<long>(last) * ncs_n;
        for (long seq = static_cast<long>(first) * ncs_n; shows_steps && seq < shown_end; ++seq) {
            const int q = static_cast<int>(seq % ncs_n);
            double x, y, z;
            copy_position(atoms[static_cast<size_t>(seq / ncs_n)], matrices, options.matrix_given ? q : -1, true, x,
                          y, z);
        }
        if (stop >= 0) stopped();
    }
    return placed;
}

}  // namespace talvex
