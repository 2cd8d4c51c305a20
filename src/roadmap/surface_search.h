// The machinery shared by the roadmap and the surface-to-surface distances:
// every atom copy the NCS operators make, and the grid directions whose rays
// from the particle centre pass through one copy's sphere.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "atoms/atom.h"
#include "core/limits.h"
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

class SurfaceSearch {
public:
    // The rays of the grid directions are either worked out once for the
    // whole grid (a run places millions of copies) or per test (one copy).
    SurfaceSearch(PolarGrid& grid, Limits& limits, const RunOptions& options, bool cache_directions);

    // Tests the copy of radius r centred at (x, y, z). Returns 0 when it lies
    // outside the -X/-Y/-Z box or its direction outside the plot region
    // widened by half a step (or at the particle centre, with no direction);
    // otherwise widens the limits record, calls hit(point, copy, ray) for
    // every grid point of the window around it whose ray meets the sphere,
    // and returns 1.
    template <class Hit>
    int visit(double x, double y, double z, double r, Hit&& hit);

private:
    struct Window {
        long i0, i_end, j0, j_end;
    };

    // The copy's distance and direction; false when it has none (at the
    // particle centre, or a broken coordinate).
    static bool place(CopyView& copy);
    // Whether the copy lies in the -X/-Y/-Z box and its direction in the
    // plot region widened by half a step.
    bool in_range(const CopyView& copy) const;
    // Widens the limits record by the copy.
    void widen_limits(const CopyView& copy);
    // The grid points around the copy's direction that its sphere may cover.
    Window window(const CopyView& copy) const;

    struct Ray {
        Vec3 n;
        double nn;  // its squared length, the leading coefficient of the equation
    };
    Ray ray(size_t g) const;
    static Ray grid_ray(PolarConvention polar, const GridPoint& g);

    PolarGrid& grid_;
    Limits& limits_;
    const RunOptions& options_;
    std::vector<Ray> rays_;
};

template <class Hit>
int SurfaceSearch::visit(double x, double y, double z, double r, Hit&& hit) {
    CopyView copy{x, y, z, r, 0.0, 0.0, 0.0, 0.0, options_.polar};
    if (!place(copy) || !in_range(copy)) return 0;
    widen_limits(copy);
    const Window w = window(copy);
    const bool trace = tracing();
    const long num_theta = grid_.num_theta();
    const double C = copy.q - r * r;
    for (long i = w.i0; i < w.i_end; ++i) {
        for (long j = w.j0; j < w.j_end; ++j) {
            const size_t g = static_cast<size_t>(i * num_theta + j);
            GridPoint& point = grid_[g];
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
            hit(point, copy, RayHit{n, A, B, D});
        }
    }
    return 1;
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
    auto print_point = [](double x, double y, double z) {
        std::printf("Input: X: %10.3f Y: %10.3f Z: %10.3f\n", x, y, z);
    };
    auto print_output = [](double x, double y, double z) {
        std::printf(" Output: %10.3f %10.3f %10.3f\n", x, y, z);
    };
    int placed = 0;
    if (!options.matrix_given) {
        for (int k = 0; k < count; ++k) {
            const PdbAtom& a = atoms[static_cast<size_t>(k)];
            if (recording()) print_point(a.x, a.y, a.z);
            placed += place(k, 0, a.x, a.y, a.z, a.radius);
        }
        return placed;
    }

    const int ncs_n = std::max(0, matrices.ncs_n);
    const bool skewed = matrices.skew() != nullptr && ncs_n > 0;
    const MatrixEntry* skew = skewed ? matrices.skew() : nullptr;

    for (int k = 0; k < count; ++k) {
        const PdbAtom& a = atoms[static_cast<size_t>(k)];
        for (int q = 0; q < ncs_n; ++q) {
            double x = a.x, y = a.y, z = a.z;
            const MatrixEntry& op = matrices.ncs_operator(q);
            if (op.use == MatrixUse::FORWARD) {
                if (tabling()) {
                    print_point(x, y, z);
                    std::printf("rotation matrix No. %d\n", matrices.operator_slot(q));
                    print_matrix(stdout, op, matrices.operator_slot(q));
                }
                move_point(op, x, y, z);
                if (tabling()) print_output(x, y, z);
                if (skewed) {
                    if (recording()) {
                        print_point(x, y, z);
                        std::printf("Skew Matrix:\n");
                        print_matrix(stdout, *skew, 0);
                    }
                    move_point(*skew, x, y, z);
                    if (recording()) print_output(x, y, z);
                }
            }
            placed += place(k, q + 1, x, y, z, a.radius);
        }
    }
    return placed;
}

}  // namespace talvex
