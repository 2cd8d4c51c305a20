#include "roadmap/surface.h"

#include "core/polar_grid.h"
#include "core/roadmap.h"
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

// Relative margin of the farthest exit a sphere can give a ray.
constexpr double REACH_SLACK = 1.0 + 1e-6;

// Whole grid index in [lo, hi] from a value in grid steps. Clamping in
// double keeps absurd radii, steps or NaN from overflowing the conversion.
long clamp_index(double v, long lo, long hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (v > static_cast<double>(hi)) return hi;
    return static_cast<long>(v);
}

// The candidate of one ray for the roadmap mode, and whether it takes the
// grid point; the winner's atom, copy and radius are kept.
struct TakeSurface {
    Roadmap& map;
    int atom, symm;
    SurfaceMode mode;
    // Mode 3 measures the angle to the copy through its polar angles, as the
    // angle between two directions is measured everywhere else; worked out
    // at the copy's first ray.
    bool toward_ready = false;
    Vec3 toward{0.0, 0.0, 0.0};
    double toward_norm = 0.0;

    void operator()(size_t g, const CopyView& copy, const RayHit& h) {
        const bool trace = tracing();
        double& radius = map.radius[g];
        // No ray leaves a sphere farther than R + r from the centre: a point
        // whose surface already lies that far is no contest for the copy.
        // The bound stays above any rounding of the root, the square root of
        // a rounded discriminant near zero included.
        if (mode == SurfaceMode::OUTERMOST && !trace && radius >= (copy.R + std::fabs(copy.r)) * REACH_SLACK)
            return;
        double candidate;
        bool wins;
        if (mode == SurfaceMode::OUTERMOST) {
            candidate = larger_root(h.A, h.B, h.D);
            wins = candidate > radius;
        } else if (mode == SurfaceMode::INNERMOST) {
            candidate = smaller_root(h.A, h.B, h.D);
            wins = candidate < radius;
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
            if (candidate > copy.r * (1.0 + NEAREST_SLACK)) throw CopyStop{};
            wins = candidate < radius;
        }
        if (trace)
            std::printf(" Rmax Ra Rb %f %f %f\n", candidate, larger_root(h.A, h.B, h.D), smaller_root(h.A, h.B, h.D));
        if (wins) {
            if (trace) std::printf(" Original R New R: %f %f\n", radius, candidate);
            map.atom[g] = atom;
            radius = candidate;
            map.copy[g] = symm;
        }
    }
};

// A copy whose line of sight passes its centre farther than its radius has
// no distance to measure: the run ends.
[[noreturn]] void nearest_beyond_radius() {
    print_refusal("shortest distance bigger than atom radius! error\n");
    error_exit(96);
}

}  // namespace

SurfaceSearch::SurfaceSearch(const PolarGrid& grid, AtomRanges& ranges, const RunOptions& options,
                             bool cache_directions)
    : grid_(grid), ranges_(ranges), options_(options) {
    // The azimuths of the region widened by half a step, as phi_in_range
    // takes them, with a margin for its rounding.
    const double h = options.delta_angle / 2.0;
    phi_low_ = std::min(options.begPhi - h, options.endPhi + h);
    phi_high_ = std::max(options.begPhi - h, options.endPhi + h);
    phi_margin_ = 1e-6 + 1e-12 * (std::fabs(options.begPhi) + std::fabs(options.endPhi) + std::fabs(h));
    if (!std::isfinite(phi_margin_) || !(phi_low_ <= phi_high_)) {
        phi_low_ = -HUGE_VAL;  // nothing is surely outside
        phi_high_ = HUGE_VAL;
    }
    // Narrowing the windows needs the grid of the region: polar angles
    // begTheta + j step within [0, 180] along every row, azimuths begPhi +
    // i step down the rows.
    if (grid.num_theta() > 0 && grid.num_phi() > 0) {
        const double step = options.delta_angle;
        const double first = grid.at(0, 0).theta, last = grid.at(0, grid.num_theta() - 1).theta;
        bool regular = first >= 0.0 && last <= 180.0 && first <= last;
        for (int j = 0; regular && j < grid.num_theta(); ++j)
            regular = std::fabs(grid.at(0, j).theta - (options.begTheta + j * step)) <= 1e-9;
        for (int i = 0; regular && i < grid.num_phi(); ++i)
            regular = std::fabs(grid.at(i, 0).phi - (options.begPhi + i * step)) <= 1e-9;
        narrows_ = regular;
    }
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

bool SurfaceSearch::in_box(const CopyView& c) const {
    const RunOptions& p = options_;
    return !((c.x - p.region_x_min) * (c.x - p.region_x_max) > 0.0 ||
             (c.y - p.region_y_min) * (c.y - p.region_y_max) > 0.0 ||
             (c.z - p.region_z_min) * (c.z - p.region_z_max) > 0.0);
}

bool SurfaceSearch::phi_in_range(double phi) const {
    const RunOptions& p = options_;
    const double h = p.delta_angle / 2.0;
    return !((phi + h - p.begPhi) * (phi - p.endPhi - h) > 0.0);
}

bool SurfaceSearch::theta_in_range(double theta) const {
    const RunOptions& p = options_;
    const double h = p.delta_angle / 2.0;
    return !((theta + h - p.begTheta) * (theta - p.endTheta - h) > 0.0);
}

bool SurfaceSearch::in_range(const CopyView& c) const {
    return in_box(c) && phi_in_range(c.phi) && theta_in_range(c.theta);
}

void SurfaceSearch::widen_ranges(AtomRanges& ranges, const CopyView& c) {
    widen(ranges.x_low, ranges.x_high, c.x);
    widen(ranges.y_low, ranges.y_high, c.y);
    widen(ranges.z_low, ranges.z_high, c.z);
    widen(ranges.radius_low, ranges.radius_high, c.r);
    widen(ranges.R_low, ranges.R_high, c.R);
    widen(ranges.theta_low, ranges.theta_high, c.theta);
    widen(ranges.phi_low, ranges.phi_high, c.phi);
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
    w.sin_theta = sin_theta;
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

// A ray that meets the sphere makes an angle psi of at most a = asin(r / R)
// with the direction of the centre (the ray test D >= 0 can pass a ray a
// few units in the last place beyond). Its polar angle then differs from the
// copy's by at most psi, and, unless the sphere covers a pole, its azimuth by
// at most asin(sin a / sin theta). Rows and columns beyond these bounds, with
// margins far above the rounding of every angle involved, hold no ray the
// test passes and are left out; the window itself stays the outer bound.
// Spheres seen under more than 60 degrees, grid steps beyond 5 degrees,
// spheres too small for a margin of meaning and copies too far for the ray
// test to stay finite keep the window as it is. (asin u <= u / sqrt(1 - u^2)
// bounds the angles without a call to asin.)
void SurfaceSearch::narrow(const CopyView& c, Window& w) const {
    const double step = options_.delta_angle;
    const double s = std::fabs(c.r) / c.R;
    if (w.i_end <= w.i0 || w.j_end <= w.j0) return;
    if (!narrows_ || !(s >= 1e-6 && s <= 0.5) || !(c.R <= 1e150) || !(step > 0.0 && step <= 5.0)) return;
    const double sin_theta = w.sin_theta;
    if (!(sin_theta > 1e-6)) return;
    const double cos_a = std::sqrt(1.0 - s * s);
    const double slack = 1e-9 * (1.0 + 1.0 / (2.0 * s * cos_a) + 1.0 / sin_theta);  // radians

    const long num_theta = grid_.num_theta();
    auto theta_of = [&](long j) { return grid_[static_cast<size_t>(j)].theta; };
    auto phi_of = [&](long i) { return grid_[static_cast<size_t>(i * num_theta)].phi; };
    // The line of a ray pointing away from the copy meets the sphere too
    // (D >= 0) when the ray lies within a of the opposite direction. A
    // window that can reach so far keeps all its points: over every azimuth
    // (the sphere covers a pole) it must stay 60 degrees of polar angle
    // short of the opposite direction, otherwise within 90 degrees of
    // azimuth of its own.
    const bool pole = !(s < sin_theta);
    if (pole) {
        const double opposite = 180.0 - c.theta;
        if (theta_of(w.j_end - 1) >= opposite - 60.0 && theta_of(w.j0) <= opposite + 60.0) return;
    } else if (!(phi_of(w.i_end - 1) - phi_of(w.i0) < 90.0)) {
        return;
    }

    // The columns of polar angles within the bound, then the rows of
    // azimuths within theirs, from the step of the grid (whose values are
    // first + index * step); the slack in the bounds is far above the
    // rounding of those values and of this arithmetic.
    const double per_step = 1.0 / step;
    auto keep_within = [per_step](double centre, double half, double first, long& begin, long& end) {
        const double lo = (centre - half - first) * per_step;  // the first index may not lie below
        const double hi = (centre + half - first) * per_step;  // the last index may not lie above
        long b = begin;
        if (lo > static_cast<double>(begin)) {
            b = lo < static_cast<double>(end) ? static_cast<long>(lo) : end;
            if (b < end && static_cast<double>(b) < lo) ++b;
        }
        long e = end;
        if (hi < static_cast<double>(end)) e = hi < static_cast<double>(b) ? b : static_cast<long>(hi) + 1;
        begin = b;
        end = std::max(b, e);
    };
    keep_within(c.theta, (s / cos_a + slack) * RAD2DEG, options_.begTheta, w.j0, w.j_end);
    if (pole) return;  // every azimuth
    const double x = s / sin_theta;
    if (!(x < 0.99)) return;
    const double cos_phi = std::sqrt(1.0 - x * x);
    const double half_phi = (x / cos_phi + slack * (1.0 + 1.0 / cos_phi)) * RAD2DEG;
    keep_within(c.phi, half_phi, options_.begPhi, w.i0, w.i_end);
}

// Whether the azimuth of (x, y, z) lies surely outside the region's, told
// without computing it: the signs of the two coordinates it is measured in
// and how they compare give a sector of 22.5 degrees that holds it, and a
// sector whose every azimuth, with a margin far above the rounding of the
// azimuth and of the comparisons, falls outside the region's needs no more.
// The last sector, where an azimuth a hair below 360 can come out as 0, and
// the axes themselves (a coordinate zero) are always worked out.
bool SurfaceSearch::phi_surely_outside(double x, double y, double z) const {
    const bool from_y = options_.polar == PolarConvention::FROM_Y;
    const double a = from_y ? x : y, b = from_y ? -z : z;  // phi = atan2(b, a)
    if (!(a != 0.0 && b != 0.0)) return false;
    // Quadrant, and the angle within it measured from its first axis: atan(u / v).
    const int quadrant = a > 0.0 ? (b > 0.0 ? 0 : 3) : (b > 0.0 ? 1 : 2);
    const double u = quadrant % 2 == 0 ? std::fabs(b) : std::fabs(a);
    const double v = quadrant % 2 == 0 ? std::fabs(a) : std::fabs(b);
    constexpr double TAN_22_5 = 0.41421356237309503, TAN_67_5 = 2.414213562373095;
    const int part = (u > TAN_22_5 * v) + (u > v) + (u > TAN_67_5 * v);
    const double low = 90.0 * quadrant + 22.5 * part;
    const double high = low + 22.5;
    if (high >= 360.0) return false;
    return high + phi_margin_ < phi_low_ || low - phi_margin_ > phi_high_;
}

bool SurfaceSearch::prepare(double x, double y, double z, double r, PlacedCopy& placed) const {
    CopyView& copy = placed.view;
    copy = CopyView{x, y, z, r, 0.0, 0.0, 0.0, 0.0, options_.polar};
    copy.q = x * x + y * y + z * z;
    copy.R = std::sqrt(copy.q);
    // The tests of in_range one at a time, each angle worked out only for a
    // copy that passed the ones before.
    if (!(copy.R > 0.0) || !in_box(copy) || phi_surely_outside(x, y, z)) return false;
    copy.phi = cart_phi(copy.polar, x, y, z);
    if (!phi_in_range(copy.phi)) return false;
    copy.theta = cart_theta(copy.polar, x, y, copy.R);
    if (!theta_in_range(copy.theta)) return false;
    Window w = window(copy);
    narrow(copy, w);
    placed.i0 = w.i0;
    placed.i_end = w.i_end;
    placed.j0 = w.j0;
    placed.j_end = w.j_end;
    return true;
}

double empty_surface_radius(const RunOptions& options) {
    return options.surface_mode == SurfaceMode::OUTERMOST ? 0.0 : UNSET;
}

int polar_res_assign(const PolarGrid& grid, Roadmap& roadmap, int atom, int symm, double x, double y, double z,
                     const RunOptions& options, double r) {
    SurfaceSearch search(grid, roadmap.ranges, options, false);
    TakeSurface take{roadmap, atom, symm, options.surface_mode};
    try {
        return search.visit(x, y, z, r, take);
    } catch (const CopyStop&) {
        nearest_beyond_radius();
    }
}

Roadmap find_surface_atoms(const PolarGrid& grid, const std::vector<PdbAtom>& atoms, const Matrices& matrices,
                           const RunOptions& options) {
    Roadmap roadmap(grid.size(), empty_surface_radius(options));
    roadmap.placed = search_copies(
        grid, roadmap.ranges, options, atoms, matrices,
        [&](int atom, int symm) { return TakeSurface{roadmap, atom, symm, options.surface_mode}; }, nearest_beyond_radius);
    return roadmap;
}

}  // namespace talvex
