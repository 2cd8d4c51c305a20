#include "radial/radial_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <atomic>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Eight directions at a time in 512-bit registers, chosen when the run
// starts on a processor that has them; the program itself is built for any
// x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12 takes the deliberately undefined registers inside its own 512-bit
// intrinsics for uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define EIGHT_LANES 1
#define EIGHT_LANES_TARGET __attribute__((target("avx512f,avx512dq")))
#else
#define EIGHT_LANES 0
#endif

#include "core/fatal.h"
#include "core/ranges.h"
#include "core/parallel.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "core/warning.h"
#include "geometry/polar.h"
#include "geometry/rigid_transform.h"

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

// One step of a sample's way into the map: none (the point stays where it
// is), a rigid transformation, or the inverse of an operator that has none
// (a row of zeros): the run ends the moment a sample needs it, as it would
// have when the inversion was tried on the spot. Inverses are worked out
// once per sampling instead of once per sample.
struct MapStep {
    enum Kind { STAY, MOVE, NO_INVERSE } kind = STAY;
    RigidTransform by;
};

// Leaves a point where it is.
const MapStep STAY_PUT{};

// Ends the sampling of one task at an operator that cannot be inverted.
struct SingularStop {};

SAMPLE_INLINE void take_step(const MapStep& step, double& x, double& y, double& z, bool immediate) {
    if (step.kind == MapStep::STAY) return;
    if (step.kind == MapStep::NO_INVERSE) {
        if (immediate) refuse_singular_matrix();
        throw SingularStop{};
    }
    step.by.apply(x, y, z);
}

MapStep move_by(const RigidTransform& t) { return {MapStep::MOVE, t}; }

// The inverse of an entry, or NO_INVERSE for a rotation with a zero row:
// the run ends only if a sample comes to need it.
MapStep inverse_step(const MatrixEntry& m) {
    if (!m.transform.invertible()) return {MapStep::NO_INVERSE, {}};
    return move_by(m.transform.inverse());
}

// The entry as its use says: forward, inverted, or (unused) not at all.
MapStep step_by_use(const MatrixEntry& m) {
    if (m.use == MatrixUse::INVERTED) return inverse_step(m);
    if (m.use == MatrixUse::FORWARD) return move_by(m.transform);
    return STAY_PUT;
}

// Where the stored box lies and how to step through it. A position x (in
// Angstrom, in the frame of the map as read) is at fractional index
// (x - ox) / vx along x, and likewise along y and z: the origin and the
// voxel size enter the sampling here and nowhere else.
struct MapBox {
    const float* density = nullptr;  // widened to double as each value is read
    double ox = 0.0, oy = 0.0, oz = 0.0;  // position of the first stored voxel
    double vx = 0.0, vy = 0.0, vz = 0.0;  // voxel size along each axis
    // Upper bounds of the fractional coordinates whose interpolation cell is
    // stored: nx - 1 etc.; -1 when an axis holds fewer than two planes.
    double limx = -1.0, limy = -1.0, limz = -1.0;
    std::ptrdiff_t sy = 0, sz = 0;          // strides of y and z
};

// Samples outside the stored box and directions no copy could sample: each
// of the first few is reported as the walk meets it; a run over a small map
// can have billions, and the rest are counted and reported once.
constexpr long long OUTSIDE_WARNINGS = 10;

// What one task of the sampling met, in the order it met it. A task that
// reports as it goes (the trace, which interleaves with it) prints each
// warning at once; the others keep their first few warnings, which are
// printed in task order once every task has ended, as one walk over the
// whole grid would have printed them.
struct TaskLog {
    enum Kind : unsigned char { OUTSIDE, UNFOUND, SINGULAR };
    struct Event {
        Kind kind;
        int g;
    };
    bool immediate = false;
    long long outside = 0;
    long long inside = 0;  // samples that fell inside the box
    long long missing = 0;  // of the outside ones: inside, but touching a value that is not a number
    long long unfound = 0;
    int unwalkable = 0;  // directions whose radial walk would not end
    bool cut_short = false;  // the map file lost pages under the sampling
    int n_events = 0;
    Event events[2 * OUTSIDE_WARNINGS + 1];

    void outside_box() {
        ++outside;
        if (immediate) {
            if (reporting() && outside <= OUTSIDE_WARNINGS) print_outside();
        } else if (outside <= OUTSIDE_WARNINGS) {
            events[n_events++] = {OUTSIDE, 0};
        }
    }
    // A sample whose cell holds a NaN or infinite value is missing data,
    // counted and warned about as a sample outside the box.
    void missing_value() {
        ++missing;
        outside_box();
    }
    void not_found(int g) {
        ++unfound;
        if (immediate) {
            if (unfound <= OUTSIDE_WARNINGS) print_unfound(g);
        } else if (unfound <= OUTSIDE_WARNINGS) {
            events[n_events++] = {UNFOUND, g};
        }
    }
    void singular() { events[n_events++] = {SINGULAR, 0}; }

    static void print_outside() {
        std::printf(" Warning!!!Point is out of the map boundary!!!\n");
        std::printf(" The density will be treated as 0.0!!!\n");
    }
    static void print_unfound(int g) {
        std::printf(" Warning!!!Cannot interpolate density grid %d\n", g);
        std::printf(" The density will be treated as 0.0!!!\n");
    }
};
static_assert(std::is_trivially_destructible<TaskLog>::value, "a task log outlives a cut-short read untouched");

MapBox box_of(const float* density, const MapHeader& h) {
    MapBox b;
    b.density = density;
    // Each axis with its own voxel size and the place of its first plane.
    b.vx = h.voxel(0);
    b.vy = h.voxel(1);
    b.vz = h.voxel(2);
    b.ox = h.plane(0, h.start[0]);
    b.oy = h.plane(1, h.start[1]);
    b.oz = h.plane(2, h.start[2]);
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
// the comparison before any conversion to an integer. Checked: the map holds
// values that are not numbers. A cell with one gives a value that is not
// finite (each corner enters the last term, and no sum of floats widened to
// double overflows), and the sample is missing data.
template <bool Trace, bool Checked = false>
SAMPLE_INLINE bool interpolate(const MapBox& b, double x, double y, double z, double& rho, TaskLog* log) {
    const double fx = (x - b.ox) / b.vx;
    const double fy = (y - b.oy) / b.vy;
    const double fz = (z - b.oz) / b.vz;
    if (!((fx > -1.0) & (fx < b.limx) & (fy > -1.0) & (fy < b.limy) & (fz > -1.0) & (fz < b.limz))) {
        rho = 0.0;
        if (log != nullptr) log->outside_box();
        return false;
    }
    const int i = static_cast<int>(fx);
    const int j = static_cast<int>(fy);
    const int k = static_cast<int>(fz);
    const double tx = fx - i;
    const double ty = fy - j;
    const double tz = fz - k;
    const float* c = b.density + (i + j * b.sy + k * b.sz);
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
    if (Checked && !std::isfinite(rho)) {
        rho = 0.0;
        if (log != nullptr) log->missing_value();
        return false;
    }
    if (Trace) {
        std::printf("Col: %d Rol: %d Sec: %d\n", i, j, k);
        std::printf("Rho %f\n", rho);
    }
    return true;
}

#if defined(__SSE2__)
// Two samples at once, for the walks that sample the point itself: each
// lane does interpolate's operations in interpolate's order (the vector
// instructions are the same IEEE operations), and the densities are added
// to value in the order of the walk. A pair with a sample outside the box
// goes through interpolate one sample after the other, its warnings with it.
SAMPLE_INLINE void add_pair(const MapBox& b, const Vec3& u, double R0, double R1, double& value, int& n,
                            TaskLog* log) {
    const double x0 = R0 * u.x, y0 = R0 * u.y, z0 = R0 * u.z;
    const double x1 = R1 * u.x, y1 = R1 * u.y, z1 = R1 * u.z;
    const __m128d fx = _mm_div_pd(_mm_sub_pd(_mm_set_pd(x1, x0), _mm_set1_pd(b.ox)), _mm_set1_pd(b.vx));
    const __m128d fy = _mm_div_pd(_mm_sub_pd(_mm_set_pd(y1, y0), _mm_set1_pd(b.oy)), _mm_set1_pd(b.vy));
    const __m128d fz = _mm_div_pd(_mm_sub_pd(_mm_set_pd(z1, z0), _mm_set1_pd(b.oz)), _mm_set1_pd(b.vz));
    const __m128d below = _mm_set1_pd(-1.0);
    __m128d inside = _mm_and_pd(_mm_cmpgt_pd(fx, below), _mm_cmplt_pd(fx, _mm_set1_pd(b.limx)));
    inside = _mm_and_pd(inside, _mm_and_pd(_mm_cmpgt_pd(fy, below), _mm_cmplt_pd(fy, _mm_set1_pd(b.limy))));
    inside = _mm_and_pd(inside, _mm_and_pd(_mm_cmpgt_pd(fz, below), _mm_cmplt_pd(fz, _mm_set1_pd(b.limz))));
    if (_mm_movemask_pd(inside) != 3) {
        double rho;
        if (interpolate<false>(b, x0, y0, z0, rho, log)) {
            value += rho;
            ++n;
        }
        if (interpolate<false>(b, x1, y1, z1, rho, log)) {
            value += rho;
            ++n;
        }
        return;
    }
    const __m128i i = _mm_cvttpd_epi32(fx), j = _mm_cvttpd_epi32(fy), k = _mm_cvttpd_epi32(fz);
    const __m128d tx = _mm_sub_pd(fx, _mm_cvtepi32_pd(i));
    const __m128d ty = _mm_sub_pd(fy, _mm_cvtepi32_pd(j));
    const __m128d tz = _mm_sub_pd(fz, _mm_cvtepi32_pd(k));
    auto lane = [](__m128i v, int l) { return _mm_cvtsi128_si32(l == 0 ? v : _mm_shuffle_epi32(v, 1)); };
    const float* c0 = b.density + (lane(i, 0) + lane(j, 0) * b.sy + lane(k, 0) * b.sz);
    const float* c1 = b.density + (lane(i, 1) + lane(j, 1) * b.sy + lane(k, 1) * b.sz);
    auto corner = [&](std::ptrdiff_t at) { return _mm_set_pd(c1[at], c0[at]); };
    const __m128d c000 = corner(0);
    const __m128d c100 = corner(1);
    const __m128d c010 = corner(b.sy);
    const __m128d c110 = corner(b.sy + 1);
    const __m128d c001 = corner(b.sz);
    const __m128d c101 = corner(b.sz + 1);
    const __m128d c011 = corner(b.sz + b.sy);
    const __m128d c111 = corner(b.sz + b.sy + 1);
    auto add = [](__m128d a, __m128d c) { return _mm_add_pd(a, c); };
    auto sub = [](__m128d a, __m128d c) { return _mm_sub_pd(a, c); };
    auto mul = [](__m128d a, __m128d c) { return _mm_mul_pd(a, c); };
    __m128d rho = add(c000, mul(sub(c100, c000), tx));
    rho = add(rho, mul(sub(c010, c000), ty));
    rho = add(rho, mul(sub(c001, c000), tz));
    rho = add(rho, mul(mul(add(sub(sub(c110, c100), c010), c000), tx), ty));
    rho = add(rho, mul(mul(add(sub(sub(c101, c100), c001), c000), tx), tz));
    rho = add(rho, mul(mul(add(sub(sub(c011, c010), c001), c000), ty), tz));
    const __m128d all = sub(add(add(add(sub(sub(sub(c111, c110), c101), c011), c100), c010), c001), c000);
    rho = add(rho, mul(mul(mul(all, tx), ty), tz));
    double r[2];
    _mm_storeu_pd(r, rho);
    value += r[0];
    value += r[1];
    n += 2;
}
#endif

#if EIGHT_LANES
// The float pairs (c, c + 1) of a gather, widened: the first of each pair
// and the second.
EIGHT_LANES_TARGET inline __m512d first_of_pairs(__m512i pairs) {
    return _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_cvtepi64_epi32(pairs)));
}
EIGHT_LANES_TARGET inline __m512d second_of_pairs(__m512i pairs) {
    return _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_cvtepi64_epi32(_mm512_srli_epi64(pairs, 32))));
}

// Eight directions walked from Rb to Re together, one in each lane of a
// register: every lane does interpolate's operations in interpolate's order
// on the radii of the single walk (vector instructions are the same IEEE
// operations, and nothing is fused), and adds its densities in the order of
// its walk. A step with a sample outside the box goes through interpolate
// lane by lane, warnings and all. The cell's x-neighbours are read as one
// 64-bit pair. value and n, zeroed by the caller, take each direction's sum
// and count.
EIGHT_LANES_TARGET void walk_eight(const MapBox& b, const double* ux, const double* uy, const double* uz, double Rb,
                                   double Re, double delta, double* value, int* n, TaskLog& log) {
    const __m512d ox = _mm512_set1_pd(b.ox), oy = _mm512_set1_pd(b.oy), oz = _mm512_set1_pd(b.oz);
    const __m512d vx = _mm512_set1_pd(b.vx), vy = _mm512_set1_pd(b.vy), vz = _mm512_set1_pd(b.vz);
    const __m512d below = _mm512_set1_pd(-1.0);
    const __m512d limx = _mm512_set1_pd(b.limx), limy = _mm512_set1_pd(b.limy), limz = _mm512_set1_pd(b.limz);
    const __m512i sy = _mm512_set1_epi64(b.sy), sz = _mm512_set1_epi64(b.sz);
    const __m256i one = _mm256_set1_epi32(1);
    const float* const row = b.density + b.sy;
    const float* const plane = b.density + b.sz;
    const float* const both = b.density + b.sz + b.sy;
    const __m512d dx = _mm512_loadu_pd(ux), dy = _mm512_loadu_pd(uy), dz = _mm512_loadu_pd(uz);
    __m512d sum = _mm512_loadu_pd(value);
    __m256i count = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n));
    for (double R = Rb; R < Re; R += delta) {
        const __m512d r = _mm512_set1_pd(R);
        const __m512d x = _mm512_mul_pd(r, dx);
        const __m512d y = _mm512_mul_pd(r, dy);
        const __m512d z = _mm512_mul_pd(r, dz);
        const __m512d fx = _mm512_div_pd(_mm512_sub_pd(x, ox), vx);
        const __m512d fy = _mm512_div_pd(_mm512_sub_pd(y, oy), vy);
        const __m512d fz = _mm512_div_pd(_mm512_sub_pd(z, oz), vz);
        const __mmask8 inside =
            _mm512_cmp_pd_mask(fx, below, _CMP_GT_OQ) & _mm512_cmp_pd_mask(fx, limx, _CMP_LT_OQ) &
            _mm512_cmp_pd_mask(fy, below, _CMP_GT_OQ) & _mm512_cmp_pd_mask(fy, limy, _CMP_LT_OQ) &
            _mm512_cmp_pd_mask(fz, below, _CMP_GT_OQ) & _mm512_cmp_pd_mask(fz, limz, _CMP_LT_OQ);
        if (inside != 0xFF) {
            alignas(64) double xs[8], ys[8], zs[8], acc[8];
            alignas(32) int counted[8];
            _mm512_store_pd(xs, x);
            _mm512_store_pd(ys, y);
            _mm512_store_pd(zs, z);
            _mm512_store_pd(acc, sum);
            _mm256_store_si256(reinterpret_cast<__m256i*>(counted), count);
            for (int l = 0; l < 8; ++l) {
                double rho;
                if (interpolate<false>(b, xs[l], ys[l], zs[l], rho, &log)) {
                    acc[l] += rho;
                    ++counted[l];
                }
            }
            sum = _mm512_load_pd(acc);
            count = _mm256_load_si256(reinterpret_cast<const __m256i*>(counted));
            continue;
        }
        const __m512i i = _mm512_cvttpd_epi64(fx), j = _mm512_cvttpd_epi64(fy), k = _mm512_cvttpd_epi64(fz);
        const __m512d tx = fx - _mm512_cvtepi64_pd(i);
        const __m512d ty = fy - _mm512_cvtepi64_pd(j);
        const __m512d tz = fz - _mm512_cvtepi64_pd(k);
        const __m512i at =
            _mm512_add_epi64(_mm512_add_epi64(i, _mm512_mullo_epi64(j, sy)), _mm512_mullo_epi64(k, sz));
        const __m512i p00 = _mm512_i64gather_epi64(at, b.density, 4);
        const __m512i p10 = _mm512_i64gather_epi64(at, row, 4);
        const __m512i p01 = _mm512_i64gather_epi64(at, plane, 4);
        const __m512i p11 = _mm512_i64gather_epi64(at, both, 4);
        const __m512d c000 = first_of_pairs(p00), c100 = second_of_pairs(p00);
        const __m512d c010 = first_of_pairs(p10), c110 = second_of_pairs(p10);
        const __m512d c001 = first_of_pairs(p01), c101 = second_of_pairs(p01);
        const __m512d c011 = first_of_pairs(p11), c111 = second_of_pairs(p11);
        const __m512d rho = c000 + (c100 - c000) * tx + (c010 - c000) * ty + (c001 - c000) * tz +
                            (c110 - c100 - c010 + c000) * tx * ty + (c101 - c100 - c001 + c000) * tx * tz +
                            (c011 - c010 - c001 + c000) * ty * tz +
                            (c111 - c110 - c101 - c011 + c100 + c010 + c001 - c000) * tx * ty * tz;
        sum = _mm512_add_pd(sum, rho);
        count = _mm256_add_epi32(count, one);
    }
    _mm512_storeu_pd(value, sum);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(n), count);
}

bool eight_lanes_supported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}
#else
bool eight_lanes_supported() { return false; }
#endif

int widest_lanes() {
    static const int widest = eight_lanes_supported() ? 8 : 1;
    return widest;
}

// 0: as many as the processor allows.
std::atomic<int> lanes_asked{0};

// Everything a sample needs, prepared once per sampling.
struct Sampler {
    MapBox box;
    MapStep to_map;                 // standard orientation -> map as read
    std::vector<MapStep> ncs_use;   // operator q applied as its use says
    std::vector<MapStep> ncs_back;  // inverse of operator q, for a found atom's copy
    const GridDirections* directions = nullptr;  // the unit vector of every grid point
    const Roadmap* roadmap = nullptr;            // the surface found, when there is one
    double* values = nullptr;                    // what the sampling gives each direction
    AverageMode average = AverageMode::NONE;
    int ncs_n = 0;
    int skew_n = 0;                   // operator q is matrix entry skew_n + q
    // The map holds values that are not numbers: every sample is checked,
    // on the walk of one direction at a time.
    bool checked = false;

    // The map as it stands: no matrix moves the point and no copies are
    // averaged, so the sample is the point itself.
    bool as_it_stands() const { return average == AverageMode::NONE && to_map.kind == MapStep::STAY; }
    // ... and its values need no check: the walks of two samples or eight
    // directions at a time.
    bool walks_fast() const { return as_it_stands() && !checked; }
    // The roadmap atom of direction g, -1 for none.
    int atom_at(int g) const { return roadmap != nullptr ? roadmap->atom[static_cast<size_t>(g)] : -1; }
};

// One copy of the point R u: through transform t (matrix entry, for the
// trace), then into the map, then interpolated.
template <bool Trace>
SAMPLE_INLINE bool sample_copy(const Sampler& s, const MapStep& t, int entry, const Vec3& u,
                               double R, double& rho, TaskLog& log) {
    const bool trace99 = Trace && tracing();
    double x = R * u.x, y = R * u.y, z = R * u.z;
    if (Trace) {
        std::printf("XYZ %f %f %f\n", x, y, z);
        if (trace99 && entry >= 0) std::printf("Original XYZ: %f %f %f matrix %d\n", x, y, z, entry);
    }
    take_step(t, x, y, z, log.immediate);
    if (trace99 && entry >= 0) std::printf("rot back XYZ: %f %f %f\n", x, y, z);
    take_step(s.to_map, x, y, z, log.immediate);
    if (Trace) {
        std::printf("XYZ_rotate: %f %f %f\n", x, y, z);
        if (trace99) std::printf("rot map XYZ: %f %f %f\n", x, y, z);
    }
    if (s.checked) return interpolate<Trace, true>(s.box, x, y, z, rho, &log);
    return interpolate<Trace>(s.box, x, y, z, rho, &log);
}

// The density at radius R along u: added to value, each value counted in n.
template <bool Trace>
SAMPLE_INLINE void add_density_at_radius(const Sampler& s, int g, const Vec3& u,
                                         double R, double& value, int& n, TaskLog& log) {
    const bool trace99 = Trace && tracing();
    if (trace99) std::printf("average? %d\n", static_cast<int>(s.average));
    double rho;
    if (s.average == AverageMode::NONE) {
        if (sample_copy<Trace>(s, STAY_PUT, -1, u, R, rho, log)) {
            value += rho;
            ++n;
        }
    } else if (s.average == AverageMode::NCS_AVERAGE) {
        for (int q = 0; q < s.ncs_n; ++q) {
            if (sample_copy<Trace>(s, s.ncs_use[q], s.skew_n + q, u, R, rho, log)) {
                value += rho;
                ++n;
            }
        }
    } else if (s.atom_at(g) == -1) {
        bool found = false;
        for (int q = 0; q < s.ncs_n && !found; ++q) {
            if (sample_copy<Trace>(s, s.ncs_use[q], s.skew_n + q, u, R, rho, log)) {
                value += rho;
                ++n;
                found = true;
            }
        }
        if (!found) log.not_found(g);
    } else {
        // The atom was found in copy symm (1-based); without an operator
        // behind it (symm 0) the copy is the unit itself.
        const int q = s.roadmap->copy[static_cast<size_t>(g)] - 1;
        const bool has_op = q >= 0 && q < s.ncs_n;
        if (sample_copy<Trace>(s, has_op ? s.ncs_back[q] : STAY_PUT, has_op ? s.skew_n + q : -1, u,
                               R, rho, log)) {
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

// A grid point's value from its walk's sum of n densities.
template <bool Trace>
void store_point(const Sampler& s, const GridPoint& gp, int g, const MapOptions& map, double value, int n,
                 TaskLog& log) {
    log.inside += n;
    if (n == 0) {
        value = 0.0;
    } else if (map.radial_mode == RadialMode::MEAN) {
        value = value / n;
    }
    s.values[g] = value;
    if (Trace) std::printf("index %d Phi Theta Density %f %f %f\n", g, gp.phi, gp.theta, value);
}

// The walk from Rb to Re along u of the map as it stands: the sample is the
// point itself.
void walk_point_itself(const MapBox& box, const Vec3& u, double Rb, double Re, double delta, double& value,
                       int& n, TaskLog& log) {
    double R = Rb;
#if defined(__SSE2__)
    for (;;) {
        if (!(R < Re)) break;
        const double R0 = R;
        R += delta;
        if (!(R < Re)) {
            R = R0;
            break;
        }
        const double R1 = R;
        R += delta;
        add_pair(box, u, R0, R1, value, n, &log);
    }
#endif
    for (; R < Re; R += delta) {
        double rho;
        if (interpolate<false>(box, R * u.x, R * u.y, R * u.z, rho, &log)) {
            value += rho;
            ++n;
        }
    }
}

// Whether the rows go eight directions at a time: the map as it stands on a
// spherical shell (every direction walks the same radii, a walk that ends)
// where the processor has the lanes.
bool walks_eight_at_a_time(const Sampler& s, const MapOptions& map) {
    const char* why = nullptr;
    return sampling_lanes() == 8 && !map.icosahedral_shell && s.walks_fast() &&
           (map.radial_mode == RadialMode::SUM || map.radial_mode == RadialMode::MEAN) && map.begR < map.endR &&
           walk_ends(map.begR, map.endR, map.delta_R, &why);
}

// The first columns of row i, a multiple of eight, sampled by walk_eight
// with the values they take; returns the first column left for the walk of
// one direction.
template <bool Trace>
int sample_row_eight_at_a_time(const Sampler& s, const MapOptions& map, const PolarGrid& grid, int i,
                               TaskLog& log) {
#if EIGHT_LANES
    // Fixed arrays, not containers: a map file cut short under the walk
    // leaves it by a jump that runs no destructor.
    const int columns = grid.num_theta() / 8 * 8;
    for (int j = 0; j < columns; j += 8) {
        double ux[8], uy[8], uz[8], value[8] = {};
        int n[8] = {};
        for (int l = 0; l < 8; ++l) {
            const Vec3 u = s.directions->at(i, j + l, grid.at(i, j + l));
            ux[l] = u.x;
            uy[l] = u.y;
            uz[l] = u.z;
        }
        walk_eight(s.box, ux, uy, uz, map.begR, map.endR, map.delta_R, value, n, log);
        for (int l = 0; l < 8; ++l)
            store_point<Trace>(s, grid.at(i, j + l), i * grid.num_theta() + j + l, map, value[l], n[l], log);
    }
    return columns;
#else
    (void)s, (void)map, (void)grid, (void)i, (void)log;
    return 0;
#endif
}

// The value of every grid point of phi rows [row_begin, row_end).
template <bool Trace>
void sample_rows(const Sampler& s, const MapOptions& map, const PolarGrid& grid, PolarConvention polar,
                 const std::vector<AxisRecord>& axes, int row_begin, int row_end, TaskLog& log) {
    const bool icos = map.icosahedral_shell;
    const bool in_eights = !Trace && walks_eight_at_a_time(s, map);
    for (int i = row_begin; i < row_end; ++i) {
        for (int j = in_eights ? sample_row_eight_at_a_time<Trace>(s, map, grid, i, log) : 0; j < grid.num_theta();
             ++j) {
            const int g = i * grid.num_theta() + j;
            const GridPoint& gp = grid[static_cast<size_t>(g)];
            double value = 0.0;
            int n = 0;
            const Vec3 u = s.directions->at(i, j, gp);
            if (map.radial_mode == RadialMode::SUM || map.radial_mode == RadialMode::MEAN) {
                double Rb = map.begR, Re = map.endR;
                if (icos) {
                    Rb = icosahedron_radius(axes, polar, gp.theta, gp.phi, map.begR);
                    Re = icosahedron_radius(axes, polar, gp.theta, gp.phi, map.endR);
                    if (Trace)
                        std::printf("begR: %f endR: %f new BegR: %f endR: %f\n", map.begR, map.endR,
                                    Rb, Re);
                }
                const char* why = nullptr;
                if (Rb < Re) {
                    if (walk_ends(Rb, Re, map.delta_R, &why)) {
                        if (!Trace && s.walks_fast()) {
                            walk_point_itself(s.box, u, Rb, Re, map.delta_R, value, n, log);
                        } else {
                            for (double R = Rb; R < Re; R += map.delta_R)
                                add_density_at_radius<Trace>(s, g, u, R, value, n, log);
                        }
                    } else {
                        ++log.unwalkable;
                    }
                }
            } else if (map.radial_mode == RadialMode::FIXED_RADIUS) {
                const double R =
                    icos ? icosahedron_radius(axes, polar, gp.theta, gp.phi, map.fixR) : map.fixR;
                add_density_at_radius<Trace>(s, g, u, R, value, n, log);
            } else if (s.atom_at(g) != -1) {
                const double radius = s.roadmap->radius[static_cast<size_t>(g)];
                if (Trace)
                    std::printf("index %d Phi %f Theta %f UnitXYZ %f %f %f R %f nvxl %d\n", g,
                                gp.phi, gp.theta, u.x, u.y, u.z, radius, n);
                add_density_at_radius<Trace>(s, g, u, radius, value, n, log);
            }
            store_point<Trace>(s, gp, g, map, value, n, log);
        }
    }
}

// One task's rows, read under the guard of a mapped map file. An operator
// that cannot be inverted ends the task where the walk would have ended.
struct RowsTask {
    const Sampler* s;
    const MapOptions* map;
    const PolarGrid* grid;
    PolarConvention polar;
    const std::vector<AxisRecord>* axes;
    int row_begin, row_end;
    TaskLog* log;

    void operator()() {
        try {
            if (log->immediate && tracing())
                sample_rows<true>(*s, *map, *grid, polar, *axes, row_begin, row_end, *log);
            else
                sample_rows<false>(*s, *map, *grid, polar, *axes, row_begin, row_end, *log);
        } catch (const SingularStop&) {
            log->singular();
        }
    }
};

// The end of a run whose mapped map file lost pages while it was sampled.
[[noreturn]] void map_cut_short(const MapData& map) {
    std::printf("Map %s reading error!!! Aborting!!!\n", map.file != nullptr ? map.file : "");
    print_refusal("The file %s is shorter than when its header was read!!!\n", map.file != nullptr ? map.file : "");
    error_exit(map.read_error_code);
}

// Samples every grid point. Under the trace the rows are walked in order by
// this thread, each warning printed as it comes between the trace lines;
// otherwise tasks of a few rows share the threads and their warnings are
// printed afterwards in task order. Returns the totals of the logs.
TaskLog sample_grid(const Sampler& s, const MapData& data, const PolarGrid& grid, const RunOptions& options,
                    const std::vector<AxisRecord>& axes) {
    const MapOptions& map = data.settings;
    const int rows = grid.num_phi();
    TaskLog total;
    if (tracing()) {
        total.immediate = true;
        RowsTask task{&s, &map, &grid, options.polar, &axes, 0, rows, &total};
        if (!guarded_reads(task)) map_cut_short(data);
        return total;
    }

    const int threads = thread_count(options.threads);
    const long tasks = std::min<long>(rows, static_cast<long>(threads) * 8);
    std::vector<TaskLog> logs(static_cast<size_t>(std::max(tasks, 0L)));
    parallel_tasks(threads, tasks, [&](long t) {
        TaskLog& log = logs[static_cast<size_t>(t)];
        RowsTask task{&s, &map, &grid, options.polar, &axes, static_cast<int>(part_begin(rows, tasks, t)),
                      static_cast<int>(part_begin(rows, tasks, t + 1)), &log};
        if (!guarded_reads(task)) log.cut_short = true;
    });

    for (const TaskLog& log : logs) {
        for (int e = 0; e < log.n_events; ++e) {
            const TaskLog::Event& ev = log.events[e];
            if (ev.kind == TaskLog::OUTSIDE) {
                if (reporting() && total.outside < OUTSIDE_WARNINGS) TaskLog::print_outside();
                ++total.outside;
            } else if (ev.kind == TaskLog::UNFOUND) {
                if (total.unfound < OUTSIDE_WARNINGS) TaskLog::print_unfound(ev.g);
                ++total.unfound;
            } else {
                refuse_singular_matrix();
            }
        }
        if (log.cut_short) map_cut_short(data);
        // The task's warnings beyond the first few are counted, not shown.
        total.outside += log.outside - std::min(log.outside, OUTSIDE_WARNINGS);
        total.unfound += log.unfound - std::min(log.unfound, OUTSIDE_WARNINGS);
        total.unwalkable += log.unwalkable;
        total.inside += log.inside;
        total.missing += log.missing;
    }
    return total;
}

// What to do about a map of which no sample was taken: the hint fits how
// the map was placed. --center is suggested only where it would move the
// map: not in use, and the box sampled as it stands not already centred on
// the origin.
std::string nothing_sampled(const MapData& map, const TaskLog& found, bool centered, bool as_it_stands) {
    const std::string name = map.file != nullptr ? map.file : "";
    if (found.missing == found.outside)
        return "Warning! Every sample of map " + name +
               " touches voxels that are not numbers (NaN or Inf): the shell lies where the map holds no data. "
               "Choose -Rbeg and -Rend (or -Rfix) where it does.\n";
    // The largest radius about the origin that stays in the box, and whether
    // the box's centre is the origin (within the voxel --center leaves).
    const MapHeader& h = map.header;
    double reach = UNSET;
    bool around_origin = true;
    for (int a = 0; a < 3; ++a) {
        const double low = h.plane(a, h.start[a]);
        const double high = h.plane(a, static_cast<long long>(h.start[a]) + h.actual[a] - 1);
        reach = std::min(reach, std::min(-low, high));
        around_origin = around_origin && std::fabs(low + high) <= 1.0001 * h.voxel(a);
    }
    if (!centered && !(as_it_stands && around_origin))
        return "Warning! No sample of map " + name +
               " falls inside its box: the shell lies outside the map. A map stored from index 0 (as EMDB stores "
               "them) has the particle centre in the middle of its box: --center takes it from there, a map "
               "matrix in the -m file places it anywhere.\n";
    char radius[64];
    std::snprintf(radius, sizeof radius, "%.1f", std::max(0.0, reach));
    return "Warning! No sample of map " + name + " falls inside its box: the shell lies outside the map. " +
           (centered ? "--center put the particle centre in the middle of the box"
                     : "The box is centred on the origin, where the sampling starts") +
           ", and it reaches " + radius +
           " A from there: choose -Rbeg and -Rend (or -Rfix) within that radius, or place the map with a map "
           "matrix in the -m file.\n";
}

}  // namespace

int sampling_lanes() {
    const int asked = lanes_asked.load(std::memory_order_relaxed);
    return asked != 0 ? asked : widest_lanes();
}

int set_sampling_lanes(int lanes) {
    lanes_asked.store(lanes >= 8 && widest_lanes() >= 8 ? 8 : 1, std::memory_order_relaxed);
    return sampling_lanes();
}

bool radial_settings_usable(const MapOptions& map, std::string* why) {
    auto refuse = [&](const std::string& reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    if (!std::isfinite(map.begR) || !std::isfinite(map.endR) || !std::isfinite(map.fixR))
        return refuse("the radii of the radial projection must be finite numbers");
    if (map.radial_mode == RadialMode::SUM || map.radial_mode == RadialMode::MEAN) {
        const char* reason = nullptr;
        if (!walk_ends(map.begR, map.endR, map.delta_R, &reason)) return refuse(reason);
    }
    return true;
}

int rho_interp(const float* density, const MapHeader& header, double x, double y, double z,
               double& rho) {
    const MapBox box = box_of(density, header);
    TaskLog log;
    log.immediate = true;
    const bool inside = tracing() ? interpolate<true, true>(box, x, y, z, rho, &log)
                                  : interpolate<false, true>(box, x, y, z, rho, &log);
    return inside ? 1 : 0;
}

double icosahedron_radius(const std::vector<AxisRecord>& axes, PolarConvention polar, double theta,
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

SampledMap radial_map(const MapData& map, const MatrixEntry* map_matrix, const PolarGrid& grid,
                      const Roadmap* roadmap, const RunOptions& options, const Matrices& matrices,
                      const std::vector<AxisRecord>& axes) {
    SampledMap sampled;
    sampled.values.assign(grid.size(), 0.0);
    Sampler s;
    const GridDirections directions(grid, options.polar);
    s.directions = &directions;
    s.roadmap = roadmap;
    s.values = sampled.values.data();
    s.box = box_of(map.density.data(), map.header);
    s.checked = map.header.nonfinite > 0;
    s.average = map.settings.average;
    if (map_matrix != nullptr) s.to_map = step_by_use(*map_matrix);
    if (s.average != AverageMode::NONE) {
        s.ncs_n = std::max(matrices.ncs_n, 0);
        s.skew_n = matrices.skew_n;
        s.ncs_use.resize(static_cast<size_t>(s.ncs_n));
        for (int q = 0; q < s.ncs_n; ++q) s.ncs_use[q] = step_by_use(matrices.ncs_operator(q));
        if (s.average == AverageMode::ONE_UNIT) {
            // Only the copies that the roadmap atoms were found in.
            s.ncs_back.resize(static_cast<size_t>(s.ncs_n));
            std::vector<bool> needed(static_cast<size_t>(s.ncs_n), false);
            for (size_t g = 0; roadmap != nullptr && g < roadmap->size(); ++g) {
                const int copy = roadmap->copy[g];
                if (roadmap->found(g) && copy >= 1 && copy <= s.ncs_n) needed[copy - 1] = true;
            }
            for (int q = 0; q < s.ncs_n; ++q)
                if (needed[q]) s.ncs_back[q] = inverse_step(matrices.ncs_operator(q));
        }
    }

    const TaskLog found = sample_grid(s, map, grid, options, axes);
    // The statistics of the values in grid order, as one walk sums them.
    DensityStats& stats = sampled.stats;
    double sum = 0.0, sum_sq = 0.0;
    for (const double value : sampled.values) {
        if (value < stats.min) stats.min = value;
        if (value > stats.max) stats.max = value;
        sum += value;
        sum_sq += value * value;
    }
    if (reporting() && found.outside > OUTSIDE_WARNINGS) {
        std::printf(" Warning!!!%lld points in all were out of the map boundary!!!\n", found.outside);
        std::printf(" The density will be treated as 0.0!!!\n");
    }
    if (found.unfound > OUTSIDE_WARNINGS) {
        std::printf(" Warning!!!%lld density grid points in all cannot be interpolated!!!\n", found.unfound);
        std::printf(" The density will be treated as 0.0!!!\n");
    }
    // Not one sample inside: the shell and the box do not meet, the mark of
    // a map whose particle centre is not where the sampling starts; or the
    // shell lies where the map holds no numbers.
    if (found.inside == 0 && found.outside > 0)
        warn(nothing_sampled(map, found, options.center_maps, s.as_it_stands()));
    if (found.unwalkable > 0) {
        std::printf(" Warning!!!The radial range of %d directions cannot be stepped through!!!\n",
                    found.unwalkable);
        std::printf(" The density will be treated as 0.0!!!\n");
    }

    stats.absmax = std::max(std::fabs(stats.min), std::fabs(stats.max));
    const double N = static_cast<double>(grid.num_phi()) * grid.num_theta();
    if (N > 0) {
        stats.average = sum / N;
        // Rounding can leave the difference a hair below zero for a map of
        // equal values; their spread is 0.
        const double variance = sum_sq / N - stats.average * stats.average;
        stats.rmsd = std::sqrt(std::max(0.0, variance));
    }
    sampled.counts = {found.inside, found.outside, found.missing};
    return sampled;
}

}  // namespace talvex
