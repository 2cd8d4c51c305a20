#include "radial/radial_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "core/fatal.h"
#include "core/limits.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "geometry/polar.h"

namespace talvex {

namespace {


// The per-sample steps are folded into the radial loop: a call per sample
// costs as much as the interpolation itself.
#if defined(__GNUC__)
#define SAMPLE_INLINE inline __attribute__((always_inline))
#else
#define SAMPLE_INLINE inline
#endif

// (3 + sqrt 5) and sqrt 3 * sqrt(10 + 2 sqrt 5): their ratio is the ratio of
// the inradius to the circumradius of a regular icosahedron.
constexpr double ICOS_INRADIUS = 5.23606797749979;
constexpr double ICOS_CIRCUMRADIUS = 6.589112828370655;

// One rigid transformation ready to apply to a point. The inverse of an
// operator is worked out once per sampling instead of once per sample.
// SINGULAR marks an inverse that cannot exist because a row of the rotation
// is zero: the run ends the moment a sample needs it, as it would have when
// the inversion was tried on the spot.
struct Transform {
    enum Kind { NONE, AFFINE, SINGULAR } kind = NONE;
    double rot[3][3] = {};
    double vec[3] = {};
};

// Leaves a point where it is.
const Transform UNTOUCHED{};

[[noreturn]] void singular_exit() {
    print_refusal("Singular matrix in routine ludcmp\n");
    error_exit(55);
}

// The same products and sums, in the same order, as applying the matrix
// entry directly, so the sampled values do not depend on the precomputation.
SAMPLE_INLINE void apply(const Transform& t, double& x, double& y, double& z) {
    if (t.kind == Transform::NONE) return;
    if (t.kind == Transform::SINGULAR) singular_exit();
    double q0 = t.rot[0][0] * x + t.rot[0][1] * y + t.rot[0][2] * z;
    double q1 = t.rot[1][0] * x + t.rot[1][1] * y + t.rot[1][2] * z;
    double q2 = t.rot[2][0] * x + t.rot[2][1] * y + t.rot[2][2] * z;
    q0 += t.vec[0];
    q1 += t.vec[1];
    q2 += t.vec[2];
    x = q0;
    y = q1;
    z = q2;
}

Transform forward_of(const MatrixEntry& m) {
    Transform t;
    t.kind = Transform::AFFINE;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) t.rot[r][c] = m.rot[r][c];
        t.vec[r] = m.vec[r];
    }
    return t;
}

// A rotation with a row of zeros has no inverse; the LU decomposition gives
// up on exactly these (the largest element of the row is not above 0).
bool has_zero_row(const MatrixEntry& m) {
    for (const auto& row : m.rot) {
        double big = 0.0;
        for (double v : row) big = std::fabs(v) > big ? std::fabs(v) : big;
        if (big == 0.0) return true;
    }
    return false;
}

// The inverse of an entry, or SINGULAR for a rotation with a zero row: the
// run ends only if a sample comes to need it.
Transform inverse_transform(const MatrixEntry& m) {
    if (has_zero_row(m)) {
        Transform t;
        t.kind = Transform::SINGULAR;
        return t;
    }
    return forward_of(inverse_of(m));
}

// The entry as its use says: forward, inverted, or (unused) not at all.
Transform transform_by_use(const MatrixEntry& m) {
    if (m.use == MatrixUse::INVERTED) return inverse_transform(m);
    if (m.use == MatrixUse::FORWARD) return forward_of(m);
    return UNTOUCHED;
}

// Where the stored box lies and how to step through it.
struct MapBox {
    const double* density = nullptr;
    double ox = 0.0, oy = 0.0, oz = 0.0;  // first stored index times the voxel size
    double s = 0.0;                         // voxel size
    // Upper bounds of the fractional coordinates whose interpolation cell is
    // stored: nx - 1 etc.; -1 when an axis holds fewer than two planes.
    double limx = -1.0, limy = -1.0, limz = -1.0;
    std::ptrdiff_t sy = 0, sz = 0;          // strides of y and z
    // Samples that fell outside the stored box. Each of the first few is
    // reported as it happens; a run over a small map can have billions, and
    // the rest are counted and reported once.
    mutable long long outside = 0;
    mutable long long unfound = 0;  // directions that no copy could sample
};

constexpr long long OUTSIDE_WARNINGS = 10;

MapBox box_of(const double* density, const MapHeader& h) {
    MapBox b;
    b.density = density;
    b.s = h.voxel_size;
    b.ox = h.start[0] * b.s;
    b.oy = h.start[1] * b.s;
    b.oz = h.start[2] * b.s;
    const int nx = h.actual[0], ny = h.actual[1], nz = h.actual[2];
    if (density != nullptr && nx >= 2 && ny >= 2 && nz >= 2) {
        b.limx = nx - 1.0;
        b.limy = ny - 1.0;
        b.limz = nz - 1.0;
    }
    b.sy = nx;
    b.sz = static_cast<std::ptrdiff_t>(nx) * ny;
    return b;
}

// The cell of a fractional coordinate starts at its integer part (truncated
// toward zero) and must be followed by one more stored plane: integer part
// 0 .. n - 2, that is -1 < f < n - 1. NaN and values beyond any index fail
// the comparison before any conversion to an integer.
template <bool Trace>
SAMPLE_INLINE bool interpolate(const MapBox& b, double x, double y, double z, double& rho) {
    const double fx = (x - b.ox) / b.s;
    const double fy = (y - b.oy) / b.s;
    const double fz = (z - b.oz) / b.s;
    if (!(fx > -1.0 && fx < b.limx && fy > -1.0 && fy < b.limy && fz > -1.0 && fz < b.limz)) {
        rho = 0.0;
        if (reporting() && ++b.outside <= OUTSIDE_WARNINGS) {
            std::printf(" Warning!!!Point is out of the map boundary!!!\n");
            std::printf(" The density will be treated as 0.0!!!\n");
        }
        return false;
    }
    const int i = static_cast<int>(fx);
    const int j = static_cast<int>(fy);
    const int k = static_cast<int>(fz);
    const double tx = fx - i;
    const double ty = fy - j;
    const double tz = fz - k;
    const double* c = b.density + (i + j * b.sy + k * b.sz);
    const double c000 = c[0];
    const double c100 = c[1];
    const double c010 = c[b.sy];
    const double c110 = c[b.sy + 1];
    const double c001 = c[b.sz];
    const double c101 = c[b.sz + 1];
    const double c011 = c[b.sz + b.sy];
    const double c111 = c[b.sz + b.sy + 1];
    rho = c000 + (c100 - c000) * tx + (c010 - c000) * ty + (c001 - c000) * tz +
          (c110 - c100 - c010 + c000) * tx * ty + (c101 - c100 - c001 + c000) * tx * tz +
          (c011 - c010 - c001 + c000) * ty * tz +
          (c111 - c110 - c101 - c011 + c100 + c010 + c001 - c000) * tx * ty * tz;
    if (Trace) {
        std::printf("Col: %d Rol: %d Sec: %d\n", i, j, k);
        std::printf("Rho %f\n", rho);
    }
    return true;
}

// Everything a sample needs, prepared once per sampling.
struct Sampler {
    MapBox box;
    Transform to_map;                 // standard orientation -> map as read
    std::vector<Transform> ncs_use;   // operator q applied as its use says
    std::vector<Transform> ncs_back;  // inverse of operator q, for a found atom's copy
    AverageMode average = AverageMode::NONE;
    int ncs_n = 0;
    int skew_n = 0;                   // operator q is matrix entry skew_n + q
};

// One copy of the point R u: through transform t (matrix entry, for the
// trace), then into the map, then interpolated.
template <bool Trace>
SAMPLE_INLINE bool sample_copy(const Sampler& s, const Transform& t, int entry, const Vec3& u,
                               double R, double& rho) {
    const bool trace99 = Trace && tracing();
    double x = R * u.x, y = R * u.y, z = R * u.z;
    if (Trace) {
        std::printf("XYZ %f %f %f\n", x, y, z);
        if (trace99 && entry >= 0) std::printf("Original XYZ: %f %f %f matrix %d\n", x, y, z, entry);
    }
    apply(t, x, y, z);
    if (trace99 && entry >= 0) std::printf("rot back XYZ: %f %f %f\n", x, y, z);
    apply(s.to_map, x, y, z);
    if (Trace) {
        std::printf("XYZ_rotate: %f %f %f\n", x, y, z);
        if (trace99) std::printf("rot map XYZ: %f %f %f\n", x, y, z);
    }
    return interpolate<Trace>(s.box, x, y, z, rho);
}

// The density at radius R along u: added to value, each value counted in n.
// (Once get_sumof_density.)
template <bool Trace>
SAMPLE_INLINE void add_density_at_radius(const Sampler& s, const GridPoint& gp, int g, const Vec3& u,
                                     double R, double& value, int& n) {
    const bool trace99 = Trace && tracing();
    if (trace99) std::printf("average? %d\n", static_cast<int>(s.average));
    double rho;
    if (s.average == AverageMode::NONE) {
        if (sample_copy<Trace>(s, UNTOUCHED, -1, u, R, rho)) {
            value += rho;
            ++n;
        }
    } else if (s.average == AverageMode::NCS_AVERAGE) {
        for (int q = 0; q < s.ncs_n; ++q) {
            if (sample_copy<Trace>(s, s.ncs_use[q], s.skew_n + q, u, R, rho)) {
                value += rho;
                ++n;
            }
        }
    } else if (gp.atom == -1) {
        bool found = false;
        for (int q = 0; q < s.ncs_n && !found; ++q) {
            if (sample_copy<Trace>(s, s.ncs_use[q], s.skew_n + q, u, R, rho)) {
                value += rho;
                ++n;
                found = true;
            }
        }
        if (!found && ++s.box.unfound <= OUTSIDE_WARNINGS) {
            std::printf(" Warning!!!Cannot interpolate density grid %d\n", g);
            std::printf(" The density will be treated as 0.0!!!\n");
        }
    } else {
        // The atom was found in copy symm (1-based); without an operator
        // behind it (symm 0) the copy is the unit itself.
        const int q = gp.symm - 1;
        const bool has_op = q >= 0 && q < s.ncs_n;
        if (sample_copy<Trace>(s, has_op ? s.ncs_back[q] : UNTOUCHED, has_op ? s.skew_n + q : -1, u,
                               R, rho)) {
            value += rho;
            ++n;
        }
    }
    if (trace99) std::printf("index %d density %f nvxl %d\n", g, value, n);
}

// A radial walk from Rb to Re in steps of delta ends after a bounded number
// of samples: the range and step are finite, the step is positive, small
// enough and yet large enough to move every radius of the range (at least
// one unit in the last place of the largest one).
bool walk_ends(double Rb, double Re, double delta, const char** why) {
    if (!std::isfinite(delta) || !(delta > 0.0)) {
        *why = "the radial step must be a positive number";
        return false;
    }
    if (!std::isfinite(Rb) || !std::isfinite(Re)) {
        *why = "the radial range must be finite";
        return false;
    }
    if (!(Rb < Re)) return true;  // nothing to walk
    if (!((Re - Rb) / delta <= MAX_RADIAL_STEPS)) {
        *why = "the radial range holds more than 1e8 steps";
        return false;
    }
    const double far = std::max(std::fabs(Rb), std::fabs(Re));
    if (delta < std::nextafter(far, HUGE_VAL) - far) {
        *why = "the radial step is too small to advance the radius";
        return false;
    }
    return true;
}

struct Statistics {
    double sum = 0.0;
    double sum_sq = 0.0;
    int unwalkable = 0;  // directions whose radial walk would not end
};

template <bool Trace>
void sample_grid(const Sampler& s, const MapOptions& map, PolarGrid& grid, PolarConvention polar,
                 Limits& limits, const std::vector<AxisRecord>& axes, Statistics& st) {
    const bool icos = map.icosahedral_shell;
    for (int i = 0; i < grid.num_phi(); ++i) {
        for (int j = 0; j < grid.num_theta(); ++j) {
            const int g = i * grid.num_theta() + j;
            GridPoint& gp = grid[static_cast<size_t>(g)];
            double value = 0.0;
            int n = 0;
            const Vec3 u = polar2cart(polar, gp.theta, gp.phi);
            if (map.Rmod == RadialMode::SUM || map.Rmod == RadialMode::MEAN) {
                double Rb = map.begR, Re = map.endR;
                if (icos) {
                    Rb = get_icoR(axes, polar, gp.theta, gp.phi, map.begR);
                    Re = get_icoR(axes, polar, gp.theta, gp.phi, map.endR);
                    if (Trace)
                        std::printf("begR: %f endR: %f new BegR: %f endR: %f\n", map.begR, map.endR,
                                    Rb, Re);
                }
                const char* why = nullptr;
                if (Rb < Re) {
                    if (walk_ends(Rb, Re, map.delta_R, &why)) {
                        for (double R = Rb; R < Re; R += map.delta_R)
                            add_density_at_radius<Trace>(s, gp, g, u, R, value, n);
                    } else {
                        ++st.unwalkable;
                    }
                }
            } else if (map.Rmod == RadialMode::FIXED_RADIUS) {
                const double R =
                    icos ? get_icoR(axes, polar, gp.theta, gp.phi, map.fixR) : map.fixR;
                add_density_at_radius<Trace>(s, gp, g, u, R, value, n);
            } else if (gp.atom != -1) {
                if (Trace)
                    std::printf("index %d Phi %f Theta %f UnitXYZ %f %f %f R %f nvxl %d\n", g,
                                gp.phi, gp.theta, u.x, u.y, u.z, gp.radius, n);
                add_density_at_radius<Trace>(s, gp, g, u, gp.radius, value, n);
            }
            if (n == 0) {
                value = 0.0;
            } else if (map.Rmod == RadialMode::MEAN) {
                value = value / n;
            }
            gp.value = value;
            if (Trace)
                std::printf("index %d Phi Theta Density %f %f %f\n", g, gp.phi, gp.theta, value);
            if (value < limits.density_min) limits.density_min = value;
            if (value > limits.density_max) limits.density_max = value;
            st.sum += value;
            st.sum_sq += value * value;
        }
    }
}

}  // namespace

bool radial_settings_usable(const MapOptions& map, std::string* why) {
    auto refuse = [&](const std::string& reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    if (!std::isfinite(map.begR) || !std::isfinite(map.endR) || !std::isfinite(map.fixR))
        return refuse("the radii of the radial projection must be finite numbers");
    if (map.Rmod == RadialMode::SUM || map.Rmod == RadialMode::MEAN) {
        const char* reason = nullptr;
        if (!walk_ends(map.begR, map.endR, map.delta_R, &reason)) return refuse(reason);
    }
    return true;
}

int rho_interp(const double* density, const MapHeader& header, double x, double y, double z,
               double& rho) {
    const MapBox box = box_of(density, header);
    const bool inside = tracing() ? interpolate<true>(box, x, y, z, rho)
                                      : interpolate<false>(box, x, y, z, rho);
    return inside ? 1 : 0;
}

double get_icoR(const std::vector<AxisRecord>& axes, PolarConvention polar, double theta,
                double phi, double R) {
    const bool trace = tracing();
    if (trace) std::printf("theta: %f Phi %f\n", theta, phi);
    double alpha = -1.0;
    int closest = -1;
    for (size_t a = 0; a < axes.size(); ++a) {
        if (axes[a].fold != 3) continue;
        const double angle = angle_between(polar, axes[a].theta, axes[a].phi, theta, phi);
        if (closest < 0 || angle < alpha) {
            alpha = angle;
            closest = static_cast<int>(a);
            if (trace) std::printf("id %d closest %f\n", closest, alpha);
        }
    }
    if (trace && closest >= 0)
        std::printf("closes three fold: %f %f\n", axes[closest].theta, axes[closest].phi);
    return R * ICOS_INRADIUS / ICOS_CIRCUMRADIUS / std::cos(alpha * PI / 180.0);
}

void radial_map(const MapData& map, const MatrixEntry* map_matrix, PolarGrid& grid, const RunOptions& options,
                Limits& limits, const Matrices& matrices, const std::vector<AxisRecord>& axes) {
    Sampler s;
    s.box = box_of(map.density.get(), map.header);
    s.average = map.settings.average;
    if (map_matrix != nullptr) s.to_map = transform_by_use(*map_matrix);
    if (s.average != AverageMode::NONE) {
        s.ncs_n = std::max(matrices.ncs_n, 0);
        s.skew_n = matrices.skew_n;
        s.ncs_use.resize(static_cast<size_t>(s.ncs_n));
        for (int q = 0; q < s.ncs_n; ++q) s.ncs_use[q] = transform_by_use(matrices.ncs_operator(q));
        if (s.average == AverageMode::ONE_UNIT) {
            // Only the copies that the roadmap atoms were found in.
            s.ncs_back.resize(static_cast<size_t>(s.ncs_n));
            std::vector<bool> needed(static_cast<size_t>(s.ncs_n), false);
            for (const GridPoint& gp : grid)
                if (gp.atom != -1 && gp.symm >= 1 && gp.symm <= s.ncs_n) needed[gp.symm - 1] = true;
            for (int q = 0; q < s.ncs_n; ++q)
                if (needed[q]) s.ncs_back[q] = inverse_transform(matrices.ncs_operator(q));
        }
    }

    Statistics st;
    if (tracing()) {
        sample_grid<true>(s, map.settings, grid, options.polar, limits, axes, st);
    } else {
        sample_grid<false>(s, map.settings, grid, options.polar, limits, axes, st);
    }
    if (reporting() && s.box.outside > OUTSIDE_WARNINGS) {
        std::printf(" Warning!!!%lld points in all were out of the map boundary!!!\n", s.box.outside);
        std::printf(" The density will be treated as 0.0!!!\n");
    }
    if (s.box.unfound > OUTSIDE_WARNINGS) {
        std::printf(" Warning!!!%lld density grid points in all cannot be interpolated!!!\n", s.box.unfound);
        std::printf(" The density will be treated as 0.0!!!\n");
    }
    if (st.unwalkable > 0) {
        std::printf(" Warning!!!The radial range of %d directions cannot be stepped through!!!\n",
                    st.unwalkable);
        std::printf(" The density will be treated as 0.0!!!\n");
    }

    limits.density_absmax = std::max(std::fabs(limits.density_min), std::fabs(limits.density_max));
    const double N = static_cast<double>(grid.num_phi()) * grid.num_theta();
    if (N > 0) {
        limits.density_average = st.sum / N;
        // Rounding can leave the difference a hair below zero for a map of
        // equal values; their spread is 0.
        const double variance = st.sum_sq / N - limits.density_average * limits.density_average;
        limits.density_rmsd = std::sqrt(std::max(0.0, variance));
    } else {
        limits.density_average = 0.0;
        limits.density_rmsd = 0.0;
    }
}

}  // namespace talvex
