// The machinery shared by the roadmap and the surface-to-surface distances:
// every atom copy the NCS operators make, and the grid directions whose rays
// from the particle centre pass through one copy's sphere.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "atoms/atom.h"
#include "control/run_params.h"
#include "control/verbose.h"
#include "geometry/matrix.h"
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
    int polar;
};

struct RayHit {
    Vec3 n;          // direction of the grid point (unit up to rounding)
    double A, B, D;  // ray-sphere equation and its discriminant (D >= 0)
};

class SurfaceSearch {
public:
    // The rays of the grid directions are either worked out once for the
    // whole grid (a run places millions of copies) or per test (one copy).
    SurfaceSearch(PolarGrid& grid, Limits& limits, const RunParams& params, bool cache_directions);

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

    // Range test, widening of the limits record and the search window.
    bool enter(CopyView& copy, Window& w);

    struct Ray {
        Vec3 n;
        double nn;  // its squared length, the leading coefficient of the equation
    };
    Ray ray(size_t g) const;
    static Ray grid_ray(int polar, const GridPoint& g);

    PolarGrid& grid_;
    Limits& limits_;
    const RunParams& params_;
    std::vector<Ray> rays_;
};

template <class Hit>
int SurfaceSearch::visit(double x, double y, double z, double r, Hit&& hit) {
    CopyView copy{x, y, z, r, 0.0, 0.0, 0.0, 0.0, params_.polar};
    Window w;
    if (!enter(copy, w)) return 0;
    const bool trace = verbose >= 99;
    const long num_theta = std::max(0, params_.numTheta);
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

// Calls place(k, symm, x, y, z, r) for every copy of the first n atoms that
// the run builds and returns the sum of its results. Without a matrix file
// each atom stands as read (symm 0); with one, NCS operator q gives a copy
// under symm q + 1, the skew matrix applied after the operator. An operator
// not in use contributes the atom where it stands.
template <class Place>
int for_each_copy(const std::vector<PdbAtom>& atoms, int n, MatrixSet& set, const RunParams& params, Place&& place) {
    const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(0, n)), atoms.size()));
    auto print_point = [](double x, double y, double z) {
        std::printf("Input: X: %10.3f Y: %10.3f Z: %10.3f\n", x, y, z);
    };
    auto print_output = [](double x, double y, double z) {
        std::printf(" Output: %10.3f %10.3f %10.3f\n", x, y, z);
    };
    int placed = 0;
    if (params.matrix_given == 0) {
        for (int k = 0; k < count; ++k) {
            const PdbAtom& a = atoms[static_cast<size_t>(k)];
            if (verbose >= 3) print_point(a.x, a.y, a.z);
            placed += place(k, 0, a.x, a.y, a.z, a.radius);
        }
        return placed;
    }

    // The operators are read out of the set once; an index outside it is a
    // fault of the caller (std::out_of_range), as for transformation().
    const int ncs_n = std::max(0, params.ncs_n);
    std::vector<const MatrixEntry*> operators;
    for (int q = 0; q < ncs_n; ++q) operators.push_back(&set.at(static_cast<size_t>(params.skew_n + q)));
    const bool skewed = params.skew_n == 1 && ncs_n > 0;
    const MatrixEntry* skew = skewed ? &set.at(0) : nullptr;

    for (int k = 0; k < count; ++k) {
        const PdbAtom& a = atoms[static_cast<size_t>(k)];
        for (int q = 0; q < ncs_n; ++q) {
            double x = a.x, y = a.y, z = a.z;
            const MatrixEntry& op = *operators[static_cast<size_t>(q)];
            if (op.use == 1) {
                if (verbose >= 2) {
                    print_point(x, y, z);
                    std::printf("rotation matrix No. %d\n", params.skew_n + q);
                    printmatrix(stdout, set, params.skew_n + q);
                }
                move_point(op, x, y, z);
                if (verbose >= 2) print_output(x, y, z);
                if (skewed) {
                    if (verbose >= 3) {
                        print_point(x, y, z);
                        std::printf("Skew Matrix:\n");
                        printmatrix(stdout, set, 0);
                    }
                    move_point(*skew, x, y, z);
                    if (verbose >= 3) print_output(x, y, z);
                }
            }
            placed += place(k, q + 1, x, y, z, a.radius);
        }
    }
    return placed;
}

}  // namespace talvex
