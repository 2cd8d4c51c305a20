#include "roadmap/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/fatal.h"
#include "control/verbose.h"
#include "geometry/polar.h"

namespace talvex {

namespace {

const double PI = std::acos(-1.0);
const double DEG2RAD = PI / 180.0;
const double RAD2DEG = 180.0 / PI;

// In mode 3 a ray that meets a sphere cannot pass its centre farther away
// than the radius; a candidate above it by no more than this fraction is
// rounding and must not stop the run.
constexpr double NEAREST_SLACK = 1e-9;

// Whole grid index in [lo, hi] from a value in grid steps. Clamping in
// double keeps absurd radii, steps or NaN from overflowing the conversion.
long clamp_index(double v, long lo, long hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (v > static_cast<double>(hi)) return hi;
    return static_cast<long>(v);
}

// Forward rigid transformation p' = rot p + vec, with the same arithmetic
// as transformation() in mode 0 so that the copies land on the same bits.
struct Forward {
    double rot[3][3];
    double vec[3];

    explicit Forward(const MatrixEntry& m) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) rot[r][c] = m.rot[r][c];
            vec[r] = m.vec[r];
        }
    }

    void apply(double& x, double& y, double& z) const {
        const double p[3] = {x, y, z};
        double q[3];
        for (int r = 0; r < 3; ++r) {
            q[r] = rot[r][0] * p[0] + rot[r][1] * p[1] + rot[r][2] * p[2];
            q[r] += vec[r];
        }
        x = q[0];
        y = q[1];
        z = q[2];
    }
};

void widen(double& low, double& high, double v) {
    if (v < low) low = v;
    if (v > high) high = v;
}

// Unit vector of a grid direction and its squared length (1 up to rounding),
// the leading coefficient of the ray-sphere equation.
struct Ray {
    Vec3 n;
    double nn;
};

Ray grid_ray(int polar, const GridPoint& g) {
    const Vec3 n = polar2cart(polar, g.theta, g.phi);
    return {n, n.x * n.x + n.y * n.y + n.z * n.z};
}

// Places atom copies on one polar grid. The rays of the grid directions are
// either worked out once for the whole grid (a run places millions of
// copies) or per test (a single copy).
class SurfaceSearch {
public:
    SurfaceSearch(PolarGrid& grid, Limits& limits, const RunParams& params, bool cache_directions)
        : grid_(grid), limits_(limits), params_(params) {
        if (!cache_directions) return;
        rays_.resize(grid.size());
        for (size_t g = 0; g < grid.size(); ++g) rays_[g] = grid_ray(params.polar, grid[g]);
    }

    int place(int atom, int symm, double x, double y, double z, double r);

private:
    Ray ray(size_t g) const {
        if (!rays_.empty()) return rays_[g];
        return grid_ray(params_.polar, grid_[g]);
    }

    PolarGrid& grid_;
    Limits& limits_;
    const RunParams& params_;
    std::vector<Ray> rays_;
};

int SurfaceSearch::place(int atom, int symm, double x, double y, double z, double r) {
    const RunParams& p = params_;
    const bool trace = verbose >= 99;
    const double q = x * x + y * y + z * z;
    const double R = std::sqrt(q);
    // A centre on the origin (or a broken coordinate) has no direction.
    if (!(R > 0.0)) return 0;
    const double h = p.delta_angle / 2.0;

    double theta_a, phi_a;
    if (p.polar == 2) {
        theta_a = std::acos(y / R) * RAD2DEG;
        phi_a = std::atan2(-z, x) * RAD2DEG;
    } else {
        theta_a = std::acos(x / R) * RAD2DEG;
        phi_a = std::atan2(z, y) * RAD2DEG;
    }
    while (phi_a < 0.0) phi_a += 360.0;
    if (trace) std::printf("X, Y, Z, R, Theta, Phi, %f %f %f %f %f %f\n", x, y, z, R, theta_a, phi_a);

    if ((x - p.begX) * (x - p.endX) > 0.0 || (y - p.begY) * (y - p.endY) > 0.0 ||
        (z - p.begZ) * (z - p.endZ) > 0.0 || (phi_a + h - p.begPhi) * (phi_a - p.endPhi - h) > 0.0 ||
        (theta_a + h - p.begTheta) * (theta_a - p.endTheta - h) > 0.0)
        return 0;

    widen(limits_.x_low, limits_.x_high, x);
    widen(limits_.y_low, limits_.y_high, y);
    widen(limits_.z_low, limits_.z_high, z);
    widen(limits_.radius_low, limits_.radius_high, r);
    widen(limits_.R_low, limits_.R_high, R);
    widen(limits_.theta_low, limits_.theta_high, theta_a);
    widen(limits_.phi_low, limits_.phi_high, phi_a);

    // Search window around the copy's direction, a its angular radius.
    const double a = std::atan(r / R) * RAD2DEG;
    const double step = p.delta_angle;
    const long num_phi = std::max(0, p.numPhi);
    const long num_theta = std::max(0, p.numTheta);
    const long j0 = clamp_index(std::trunc((theta_a - p.begTheta - a) / step) - 1.0, 0, num_theta);
    const long width = clamp_index(std::trunc(2.0 * a / step) + 5.0, 0, num_theta);
    const long j_end = std::min(num_theta, j0 + width);

    // Along a circle of latitude the sphere spans more degrees of phi than
    // of theta, asin(sin a' / sin theta_a) on either side with a' = asin(r/R)
    // the angle of the tangent rays; when the sphere reaches over the pole
    // every phi is under it. A window square in grid steps would miss the
    // outer parts of the footprint of an atom near the pole.
    long i0, i_end;
    const double sin_theta = std::fabs(std::sin(theta_a * DEG2RAD));
    const double sin_reach = r / R;
    if (!(sin_reach < sin_theta)) {
        i0 = 0;
        i_end = num_phi;
    } else {
        const double a_phi = std::max(a, std::asin(sin_reach / sin_theta) * RAD2DEG);
        i0 = clamp_index(std::trunc((phi_a - p.begPhi - a_phi) / step) - 1.0, 0, num_phi);
        const long phi_width = clamp_index(std::trunc(2.0 * a_phi / step) + 5.0, 0, num_phi);
        i_end = std::min(num_phi, i0 + phi_width);
    }
    if (trace) {
        std::printf(" X Y Z: %f %f %f\n", x, y, z);
        std::printf(" Phi Theta delta_angle %f %f %f\n", phi_a, theta_a, step);
        std::printf(" angle_around: %f Phi_ard_min %d Theta_ard_min %d angle_sch_step %d\n", a,
                    static_cast<int>(i0), static_cast<int>(j0), static_cast<int>(width));
    }

    // Mode 3 measures the angle to the copy through its polar angles, as
    // the angle between two directions is measured everywhere else.
    const int mode = p.r_mod;
    const bool nearest = mode != 1 && mode != 2;
    const Vec3 toward = nearest ? polar2cart(p.polar, theta_a, phi_a) : Vec3{0.0, 0.0, 0.0};
    const double toward_norm = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
    const double C = q - r * r;

    for (long i = i0; i < i_end; ++i) {
        for (long j = j0; j < j_end; ++j) {
            const size_t g = static_cast<size_t>(i * num_theta + j);
            GridPoint& point = grid_[g];
            const Ray ray_g = ray(g);
            const Vec3& n = ray_g.n;
            const double A = ray_g.nn;
            const double B = -2.0 * (x * n.x + y * n.y + z * n.z);
            if (trace) {
                std::printf(" test Theta Phi, X_ard, Y_ard, Z_ard %20.13f %20.13f %20.13f %20.13f %20.13f\n",
                            point.theta, point.phi, n.x, n.y, n.z);
                std::printf(" R %20.13f X_ard Y_ard Z_ard: %20.13f %20.13f %20.13f\n", R, n.x, n.y, n.z);
                std::printf(" A B C %20.13f %20.13f %20.13f\n", A, B, C);
            }
            // The roots as quadratic_equation() gives them (x1 the larger),
            // solved in place and only the one the mode needs: most of the
            // window misses the sphere, and this loop runs for every copy of
            // every atom.
            const double D = B * B - 4.0 * A * C;
            if (D < 0.0) continue;
            auto larger = [&] { return D == 0.0 ? -B / (2.0 * A) : (std::sqrt(D) - B) / (2.0 * A); };
            auto smaller = [&] { return D == 0.0 ? -B / (2.0 * A) : (-B - std::sqrt(D)) / (2.0 * A); };

            double candidate;
            bool wins;
            if (mode == 1) {
                candidate = larger();
                wins = candidate > point.radius;
            } else if (mode == 2) {
                candidate = smaller();
                wins = candidate < point.radius;
            } else {
                // R sin(alpha), the sine taken from the cosine of the angle
                // between the two directions rather than through acos and sin.
                const double de = n.x * toward.x + n.y * toward.y + n.z * toward.z;
                const double cosine = de / (std::sqrt(A) * toward_norm);
                const double c = cosine > 1.0 ? 1.0 : (cosine < -1.0 ? -1.0 : cosine);
                candidate = R * std::sqrt((1.0 - c) * (1.0 + c));
                if (candidate > r * (1.0 + NEAREST_SLACK)) {
                    std::printf("shortest distance bigger than atom radius! error\n");
                    error_exit(96);
                }
                wins = candidate < point.radius;
            }
            if (trace) std::printf(" Rmax Ra Rb %f %f %f\n", candidate, larger(), smaller());
            if (wins) {
                if (trace) std::printf(" Original R New R: %f %f\n", point.radius, candidate);
                point.atom = atom;
                point.radius = candidate;
                point.symm = symm;
            }
        }
    }
    return 1;
}

void print_point(const char* label, double x, double y, double z) {
    std::printf("%s X: %10.3f Y: %10.3f Z: %10.3f\n", label, x, y, z);
}

void print_output(double x, double y, double z) { std::printf(" Output: %10.3f %10.3f %10.3f\n", x, y, z); }

}  // namespace

int polar_res_assign(PolarGrid& grid, Limits& limits, int atom, int symm, double x, double y, double z,
                     const RunParams& params, double r) {
    SurfaceSearch search(grid, limits, params, false);
    return search.place(atom, symm, x, y, z, r);
}

int korvex(PolarGrid& grid, const std::vector<PdbAtom>& atoms, MatrixSet& set, Limits& limits,
           const RunParams& params) {
    SurfaceSearch search(grid, limits, params, true);
    const int atom_n = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(0, params.atom_n)), atoms.size()));
    int placed = 0;

    if (params.matrix_given == 0) {
        for (int k = 0; k < atom_n; ++k) {
            const PdbAtom& a = atoms[static_cast<size_t>(k)];
            if (verbose >= 3) print_point("Input:", a.x, a.y, a.z);
            placed += search.place(k, 0, a.x, a.y, a.z, a.radius);
        }
        return placed;
    }

    // The operators are read out of the set once; an index outside it is a
    // fault of the caller (std::out_of_range), as for transformation().
    const int ncs_n = std::max(0, params.ncs_n);
    std::vector<Forward> operators;
    std::vector<int> used;
    for (int q = 0; q < ncs_n; ++q) {
        const MatrixEntry& e = set.at(static_cast<size_t>(params.skew_n + q));
        operators.emplace_back(e);
        used.push_back(e.use);
    }
    const bool skewed = params.skew_n == 1 && ncs_n > 0;
    const Forward skew = skewed ? Forward(set.at(0)) : Forward(MatrixEntry{});

    for (int k = 0; k < atom_n; ++k) {
        const PdbAtom& a = atoms[static_cast<size_t>(k)];
        for (int q = 0; q < ncs_n; ++q) {
            double x = a.x, y = a.y, z = a.z;
            // An operator not in use contributes the atom where it stands.
            if (used[static_cast<size_t>(q)] == 1) {
                const int e = params.skew_n + q;
                if (verbose >= 2) {
                    print_point("Input:", x, y, z);
                    std::printf("rotation matrix No. %d\n", e);
                    printmatrix(stdout, set, e);
                }
                operators[static_cast<size_t>(q)].apply(x, y, z);
                if (verbose >= 2) print_output(x, y, z);
                if (skewed) {
                    if (verbose >= 3) {
                        print_point("Input:", x, y, z);
                        std::printf("Skew Matrix:\n");
                        printmatrix(stdout, set, 0);
                    }
                    skew.apply(x, y, z);
                    if (verbose >= 3) print_output(x, y, z);
                }
            }
            placed += search.place(k, q + 1, x, y, z, a.radius);
        }
    }
    return placed;
}

}  // namespace talvex
