#include "roadmap/surface.h"

#include "core/limits.h"
#include "core/polar_grid.h"
#include "roadmap/surface_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "geometry/polar.h"

namespace talvex {

namespace {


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

// The candidate of one ray for the roadmap mode, and whether it takes the
// grid point; the winner's atom, operator and radius are kept.
struct TakeSurface {
    int atom, symm;
    SurfaceMode mode;
    // Mode 3 measures the angle to the copy through its polar angles, as the
    // angle between two directions is measured everywhere else; worked out
    // at the copy's first ray.
    bool toward_ready = false;
    Vec3 toward{0.0, 0.0, 0.0};
    double toward_norm = 0.0;

    void operator()(GridPoint& point, const CopyView& copy, const RayHit& h) {
        const bool trace = tracing();
        double candidate;
        bool wins;
        if (mode == SurfaceMode::OUTERMOST) {
            candidate = larger_root(h.A, h.B, h.D);
            wins = candidate > point.radius;
        } else if (mode == SurfaceMode::INNERMOST) {
            candidate = smaller_root(h.A, h.B, h.D);
            wins = candidate < point.radius;
        } else {
            // R sin(alpha), the sine taken from the cosine of the angle
            // between the two directions rather than through acos and sin.
            if (!toward_ready) {
                toward = polar2cart(copy.polar, copy.theta, copy.phi);
                toward_norm = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
                toward_ready = true;
            }
            const Vec3& n = h.n;
            const double de = n.x * toward.x + n.y * toward.y + n.z * toward.z;
            const double cosine = de / (std::sqrt(h.A) * toward_norm);
            const double c = cosine > 1.0 ? 1.0 : (cosine < -1.0 ? -1.0 : cosine);
            candidate = copy.R * std::sqrt((1.0 - c) * (1.0 + c));
            if (candidate > copy.r * (1.0 + NEAREST_SLACK)) {
                print_refusal("shortest distance bigger than atom radius! error\n");
                error_exit(96);
            }
            wins = candidate < point.radius;
        }
        if (trace)
            std::printf(" Rmax Ra Rb %f %f %f\n", candidate, larger_root(h.A, h.B, h.D), smaller_root(h.A, h.B, h.D));
        if (wins) {
            if (trace) std::printf(" Original R New R: %f %f\n", point.radius, candidate);
            point.atom = atom;
            point.radius = candidate;
            point.symm = symm;
        }
    }
};

int place_copy(SurfaceSearch& search, const RunOptions& options, int atom, int symm, double x, double y, double z,
               double r) {
    TakeSurface take{atom, symm, options.r_mod};
    return search.visit(x, y, z, r, take);
}

}  // namespace

SurfaceSearch::SurfaceSearch(PolarGrid& grid, Limits& limits, const RunOptions& options, bool cache_directions)
    : grid_(grid), limits_(limits), options_(options) {
    if (!cache_directions) return;
    rays_.resize(grid.size());
    for (size_t g = 0; g < grid.size(); ++g) rays_[g] = grid_ray(options.polar, grid[g]);
}

// Unit vector of a grid direction and its squared length (1 up to rounding).
SurfaceSearch::Ray SurfaceSearch::grid_ray(PolarConvention polar, const GridPoint& g) {
    const Vec3 n = polar2cart(polar, g.theta, g.phi);
    return {n, n.x * n.x + n.y * n.y + n.z * n.z};
}

SurfaceSearch::Ray SurfaceSearch::ray(size_t g) const {
    return rays_.empty() ? grid_ray(options_.polar, grid_[g]) : rays_[g];
}

bool SurfaceSearch::place(CopyView& copy) {
    const double x = copy.x, y = copy.y, z = copy.z;
    copy.q = x * x + y * y + z * z;
    copy.R = std::sqrt(copy.q);
    // A centre on the origin (or a broken coordinate) has no direction.
    if (!(copy.R > 0.0)) return false;
    const Polar direction = cart2polar(copy.polar, x, y, z);
    copy.theta = direction.theta;
    copy.phi = direction.phi;
    if (tracing())
        std::printf("X, Y, Z, R, Theta, Phi, %f %f %f %f %f %f\n", x, y, z, copy.R, copy.theta, copy.phi);
    return true;
}

bool SurfaceSearch::in_range(const CopyView& c) const {
    const RunOptions& p = options_;
    const double h = p.delta_angle / 2.0;
    return !((c.x - p.begX) * (c.x - p.endX) > 0.0 || (c.y - p.begY) * (c.y - p.endY) > 0.0 ||
             (c.z - p.begZ) * (c.z - p.endZ) > 0.0 || (c.phi + h - p.begPhi) * (c.phi - p.endPhi - h) > 0.0 ||
             (c.theta + h - p.begTheta) * (c.theta - p.endTheta - h) > 0.0);
}

void SurfaceSearch::widen_limits(const CopyView& c) {
    widen(limits_.x_low, limits_.x_high, c.x);
    widen(limits_.y_low, limits_.y_high, c.y);
    widen(limits_.z_low, limits_.z_high, c.z);
    widen(limits_.radius_low, limits_.radius_high, c.r);
    widen(limits_.R_low, limits_.R_high, c.R);
    widen(limits_.theta_low, limits_.theta_high, c.theta);
    widen(limits_.phi_low, limits_.phi_high, c.phi);
}

SurfaceSearch::Window SurfaceSearch::window(const CopyView& c) const {
    const RunOptions& p = options_;
    Window w;
    // Search window around the copy's direction, a its angular radius.
    const double a = std::atan(c.r / c.R) * RAD2DEG;
    const double step = p.delta_angle;
    const long num_phi = grid_.num_phi();
    const long num_theta = grid_.num_theta();
    w.j0 = clamp_index(std::trunc((c.theta - p.begTheta - a) / step) - 1.0, 0, num_theta);
    const long width = clamp_index(std::trunc(2.0 * a / step) + 5.0, 0, num_theta);
    w.j_end = std::min(num_theta, w.j0 + width);

    // Along a circle of latitude the sphere spans more degrees of phi than
    // of theta, asin(sin a' / sin theta_a) on either side with a' = asin(r/R)
    // the angle of the tangent rays; when the sphere reaches over the pole
    // every phi is under it. A window square in grid steps would miss the
    // outer parts of the footprint of an atom near the pole.
    const double sin_theta = std::fabs(std::sin(c.theta * DEG2RAD));
    const double sin_reach = c.r / c.R;
    if (!(sin_reach < sin_theta)) {
        w.i0 = 0;
        w.i_end = num_phi;
    } else {
        const double a_phi = std::max(a, std::asin(sin_reach / sin_theta) * RAD2DEG);
        w.i0 = clamp_index(std::trunc((c.phi - p.begPhi - a_phi) / step) - 1.0, 0, num_phi);
        const long phi_width = clamp_index(std::trunc(2.0 * a_phi / step) + 5.0, 0, num_phi);
        w.i_end = std::min(num_phi, w.i0 + phi_width);
    }
    if (tracing()) {
        std::printf(" X Y Z: %f %f %f\n", c.x, c.y, c.z);
        std::printf(" Phi Theta delta_angle %f %f %f\n", c.phi, c.theta, step);
        std::printf(" angle_around: %f Phi_ard_min %d Theta_ard_min %d angle_sch_step %d\n", a,
                    static_cast<int>(w.i0), static_cast<int>(w.j0), static_cast<int>(width));
    }
    return w;
}

int polar_res_assign(PolarGrid& grid, Limits& limits, int atom, int symm, double x, double y, double z,
                     const RunOptions& options, double r) {
    SurfaceSearch search(grid, limits, options, false);
    return place_copy(search, options, atom, symm, x, y, z, r);
}

int find_surface_atoms(PolarGrid& grid, const std::vector<PdbAtom>& atoms, const Matrices& matrices, Limits& limits,
                       const RunOptions& options) {
    SurfaceSearch search(grid, limits, options, true);
    return for_each_copy(atoms, matrices, options,
                         [&](int k, int symm, double x, double y, double z, double r) {
                             return place_copy(search, options, k, symm, x, y, z, r);
                         });
}

}  // namespace talvex
