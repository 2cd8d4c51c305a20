#include "radial/operator_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/parallel.h"
#include "core/verbosity.h"
#include "geometry/polar.h"
#include "mapio/map_values.h"
#include "radial/radial_sampling.h"

namespace talvex {

namespace {

// The radii of the shell the map is sampled over: the fixed radius of
// -Rmod 2, else the middles of equal slices of begR..endR about two voxels
// thick, at most FIT_RADII of them, so that a wide range still meets the
// capsid's layer.
std::vector<double> shell_radii(const MapOptions& s, double voxel) {
    if (s.radial_mode == RadialMode::FIXED_RADIUS) return {s.fixR};
    if (!(s.endR > s.begR)) return {s.begR};
    const double slices = std::ceil((s.endR - s.begR) / (2.0 * voxel));
    const int n = !(slices < FIT_RADII) ? FIT_RADII : std::max(1, static_cast<int>(slices));
    std::vector<double> radii;
    for (int k = 0; k < n; ++k) radii.push_back(s.begR + (k + 0.5) * (s.endR - s.begR) / n);
    return radii;
}

// The points tried, about FIT_POINTS: directions spread evenly over the
// sphere (a Fibonacci lattice: z in equal steps, each turned by the golden
// angle from the last), each direction's radii one after the other, so that
// the points, and their images under any rotation, come close together in
// the map one after the other: point i lies at radius i % radii.size().
std::vector<Vec3> shell_points(const std::vector<double>& radii) {
    const int directions = FIT_POINTS / static_cast<int>(radii.size());
    const double golden_angle = PI * (3.0 - std::sqrt(5.0));
    std::vector<Vec3> points;
    points.reserve(radii.size() * static_cast<size_t>(directions));
    for (int i = 0; i < directions; ++i) {
        const double z = 1.0 - (2.0 * i + 1.0) / directions;
        const double across = std::sqrt(std::max(0.0, 1.0 - z * z));
        const double turn = golden_angle * i;
        for (double R : radii) points.push_back({R * across * std::cos(turn), R * across * std::sin(turn), R * z});
    }
    return points;
}

// Variation over the spheres below this fraction of the variation over the
// whole shell (a standard deviation of 1 per cent) is none.
constexpr double FLAT_FRACTION = 1e-4;

// What the guarded readings fill; they allocate nothing.
struct FitReading {
    const MapData* map;
    const RigidTransform* to_map;  // nullptr: the map as it stands
    const std::vector<Vec3>* points;
    size_t radii_n;  // point i lies at radius i % radii_n
    std::vector<double>* value;   // at each point; NaN outside the map
    std::vector<double>* centre;  // mean of the values inside, per radius
    std::vector<long long>* count;  // values inside, per radius
    long long inside = 0;
    bool flat = false;  // the density hardly varies over each sphere
};

bool density_at(const FitReading& r, double x, double y, double z, double& rho) {
    if (r.to_map != nullptr) r.to_map->apply(x, y, z);
    return rho_interp(r.map->density.data(), r.map->header, x, y, z, rho) == 1 && std::isfinite(rho);
}

// The density at every point, and its mean at each radius.
void read_points(FitReading& r) {
    const std::vector<Vec3>& points = *r.points;
    std::vector<double>& value = *r.value;
    std::vector<double>& centre = *r.centre;
    const double not_inside = std::nan("");
    for (size_t i = 0; i < points.size(); ++i) {
        double rho;
        value[i] = density_at(r, points[i].x, points[i].y, points[i].z, rho) ? rho : not_inside;
    }
    std::vector<long long>& count = *r.count;
    for (size_t i = 0; i < points.size(); ++i) {
        if (std::isnan(value[i])) continue;
        centre[i % r.radii_n] += value[i];
        ++count[i % r.radii_n];
    }
    double sum = 0.0;
    for (size_t k = 0; k < r.radii_n; ++k) {
        sum += centre[k];
        if (count[k] > 0) centre[k] /= static_cast<double>(count[k]);
        r.inside += count[k];
    }
    // The variation over each sphere against the variation over the whole
    // shell: a ball's density varies over a sphere only by the rounding of
    // the interpolation, which no rotation need keep.
    const double mean = r.inside > 0 ? sum / static_cast<double>(r.inside) : 0.0;
    double over_spheres = 0.0, over_shell = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (std::isnan(value[i])) continue;
        over_spheres += (value[i] - centre[i % r.radii_n]) * (value[i] - centre[i % r.radii_n]);
        over_shell += (value[i] - mean) * (value[i] - mean);
    }
    r.flat = !(over_spheres > FLAT_FRACTION * over_shell) || !(over_spheres > 0.0);
}

// One operator against the points: the correlation of the values about
// each radius's mean at the points and at their images.
struct OperatorReading {
    const FitReading* points;
    const RigidTransform* op;
    OperatorFit* fit;
};

void read_operator(OperatorReading& o) {
    const FitReading& r = *o.points;
    const std::vector<Vec3>& points = *r.points;
    const std::vector<double>& value = *r.value;
    OperatorFit& fit = *o.fit;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (std::isnan(value[i])) continue;
        double x = points[i].x, y = points[i].y, z = points[i].z;
        o.op->apply(x, y, z);
        double rho;
        if (!density_at(r, x, y, z, rho)) continue;
        const double m = (*r.centre)[i % r.radii_n];
        const double a = value[i] - m, b = rho - m;
        ab += a * b;
        aa += a * a;
        bb += b * b;
        ++fit.pairs;
    }
    // A density without variation over each sphere (a ball, a constant)
    // fits every rotation: nothing to judge by.
    const bool flat = r.flat || !(aa > 0.0 && bb > 0.0);
    fit.correlation = aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
    if (r.inside < FIT_MIN_POINTS)
        fit.verdict = OperatorFit::UNJUDGED;
    else if (fit.pairs * 4 < r.inside)
        fit.verdict = OperatorFit::OUTSIDE;
    else if (flat)
        fit.verdict = OperatorFit::UNJUDGED;
    else
        fit.verdict = fit.correlation >= FIT_CORRELATION ? OperatorFit::FITS : OperatorFit::OFF_DENSITY;
}

}  // namespace

OperatorFitCheck check_operators_on_map(const MapData& map, const MatrixEntry* map_matrix, const Matrices& m,
                                        int threads) {
    OperatorFitCheck check;
    const MapHeader& h = map.header;
    const std::vector<double> radii = shell_radii(map.settings, std::min({h.voxel(0), h.voxel(1), h.voxel(2)}));
    check.r_begin = radii.front();
    check.r_end = radii.back();
    if (map.settings.radial_mode != RadialMode::FIXED_RADIUS) {
        check.r_begin = map.settings.begR;
        check.r_end = std::max(map.settings.begR, map.settings.endR);
    }
    RigidTransform to_map;
    const RigidTransform* forward = nullptr;
    if (map_matrix != nullptr && map_matrix->use != MatrixUse::UNUSED) {
        // The sampling ends the run on a map matrix that has no inverse.
        if (map_matrix->use == MatrixUse::INVERTED && !map_matrix->transform.invertible()) return check;
        to_map = as_used(*map_matrix);
        forward = &to_map;
    }
    for (double R : radii)
        if (!std::isfinite(R)) return check;

    const std::vector<Vec3> points = shell_points(radii);
    std::vector<double> value(points.size());
    std::vector<double> centre(radii.size(), 0.0);
    std::vector<long long> count(radii.size(), 0);
    std::vector<const RigidTransform*> ops;
    for (int q = 0; q < m.ncs_n; ++q) {
        if (m.ncs_operator(q).use != MatrixUse::FORWARD) continue;
        OperatorFit fit;
        fit.number = q + 1;
        check.operators.push_back(fit);
        ops.push_back(&m.ncs_operator(q).transform);
    }
    FitReading reading{&map, forward, &points, radii.size(), &value, &centre, &count, 0};
    // rho_interp reports each sample outside the map, and under the trace
    // each interpolation: the check's samples are its own.
    ScopedVerbosity quiet(QUIET);
    if (!guarded_reads([](void* r) { read_points(*static_cast<FitReading*>(r)); }, &reading)) return check;
    // Each operator is a task of its own, its findings in its own record.
    std::vector<char> lost(ops.size(), 0);
    parallel_tasks(thread_count(threads), static_cast<long>(ops.size()), [&](long t) {
        OperatorReading o{&reading, ops[static_cast<size_t>(t)], &check.operators[static_cast<size_t>(t)]};
        if (!guarded_reads([](void* p) { read_operator(*static_cast<OperatorReading*>(p)); }, &o))
            lost[static_cast<size_t>(t)] = 1;
    });
    for (char l : lost)
        if (l != 0) return check;
    check.done = true;
    check.points = static_cast<int>(points.size());
    check.inside = reading.inside;
    return check;
}

}  // namespace talvex
