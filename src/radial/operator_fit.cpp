#include "radial/operator_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/verbosity.h"
#include "geometry/polar.h"
#include "mapio/map_values.h"
#include "radial/radial_sampling.h"

namespace talvex {

namespace {

// The points tried: FIT_DIRECTIONS spread evenly over the sphere (a
// Fibonacci lattice: z in equal steps, each turned by the golden angle from
// the last) at each radius.
std::vector<Vec3> shell_points(const std::vector<double>& radii) {
    const double golden_angle = PI * (3.0 - std::sqrt(5.0));
    std::vector<Vec3> points;
    points.reserve(radii.size() * FIT_DIRECTIONS);
    for (double R : radii) {
        for (int i = 0; i < FIT_DIRECTIONS; ++i) {
            const double z = 1.0 - (2.0 * i + 1.0) / FIT_DIRECTIONS;
            const double across = std::sqrt(std::max(0.0, 1.0 - z * z));
            const double turn = golden_angle * i;
            points.push_back({R * across * std::cos(turn), R * across * std::sin(turn), R * z});
        }
    }
    return points;
}

// The radii of the shell the map is sampled over: the fixed radius of
// -Rmod 2, else the middles of FIT_RADII equal slices of begR..endR.
std::vector<double> shell_radii(const MapOptions& s) {
    if (s.Rmod == RadialMode::FIXED_RADIUS) return {s.fixR};
    if (!(s.endR > s.begR)) return {s.begR};
    std::vector<double> radii;
    for (int k = 0; k < FIT_RADII; ++k) radii.push_back(s.begR + (k + 0.5) * (s.endR - s.begR) / FIT_RADII);
    return radii;
}

bool has_zero_row(const MatrixEntry& e) {
    for (const auto& row : e.rot)
        if (row[0] == 0.0 && row[1] == 0.0 && row[2] == 0.0) return true;
    return false;
}

// What the guarded reading fills; it allocates nothing.
struct FitReading {
    const MapData* map;
    const MatrixEntry* to_map;  // forward, or nullptr
    const Matrices* matrices;
    const std::vector<Vec3>* points;
    int per_radius;
    std::vector<double>* value;   // at each point; NaN outside the map
    std::vector<double>* centre;  // mean of the values inside, per radius
    std::vector<OperatorFit>* fits;
    std::vector<int>* slots;      // the slot of each operator checked
    long long inside = 0;
};

bool density_at(const FitReading& r, double x, double y, double z, double& rho) {
    if (r.to_map != nullptr) move_point(*r.to_map, x, y, z);
    return rho_interp(r.map->density.data(), r.map->header, x, y, z, rho) == 1 && std::isfinite(rho);
}

void read_fit(FitReading& r) {
    const std::vector<Vec3>& points = *r.points;
    std::vector<double>& value = *r.value;
    std::vector<double>& centre = *r.centre;
    const double not_inside = std::nan("");
    for (size_t i = 0; i < points.size(); ++i) {
        double rho;
        value[i] = density_at(r, points[i].x, points[i].y, points[i].z, rho) ? rho : not_inside;
    }
    for (size_t k = 0; k < centre.size(); ++k) {
        double sum = 0.0;
        long long n = 0;
        for (int i = 0; i < r.per_radius; ++i) {
            const double v = value[k * r.per_radius + i];
            if (std::isnan(v)) continue;
            sum += v;
            ++n;
        }
        centre[k] = n > 0 ? sum / n : 0.0;
        r.inside += n;
    }
    for (size_t f = 0; f < r.fits->size(); ++f) {
        OperatorFit& fit = (*r.fits)[f];
        const MatrixEntry& op = r.matrices->entries[static_cast<size_t>((*r.slots)[f])];
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (std::isnan(value[i])) continue;
            double x = points[i].x, y = points[i].y, z = points[i].z;
            move_point(op, x, y, z);
            double rho;
            if (!density_at(r, x, y, z, rho)) continue;
            const double m = centre[i / static_cast<size_t>(r.per_radius)];
            const double a = value[i] - m, b = rho - m;
            ab += a * b;
            aa += a * a;
            bb += b * b;
            ++fit.pairs;
        }
        fit.correlation = aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
        // A density with no variation over the shell (a ball, a constant)
        // fits every rotation: nothing to judge by.
        const bool flat = !(aa > 0.0 && bb > 0.0);
        if (r.inside < FIT_MIN_POINTS)
            fit.verdict = OperatorFit::UNJUDGED;
        else if (fit.pairs * 4 < r.inside)
            fit.verdict = OperatorFit::OUTSIDE;
        else if (flat)
            fit.verdict = OperatorFit::UNJUDGED;
        else
            fit.verdict = fit.correlation >= FIT_CORRELATION ? OperatorFit::FITS : OperatorFit::OFF_DENSITY;
    }
}

}  // namespace

OperatorFitCheck check_operators_on_map(const MapData& map, const MatrixEntry* map_matrix, const Matrices& m) {
    OperatorFitCheck check;
    const std::vector<double> radii = shell_radii(map.settings);
    check.r_begin = radii.front();
    check.r_end = radii.back();
    if (map.settings.Rmod != RadialMode::FIXED_RADIUS) {
        check.r_begin = map.settings.begR;
        check.r_end = std::max(map.settings.begR, map.settings.endR);
    }
    MatrixEntry to_map;
    const MatrixEntry* forward = nullptr;
    if (map_matrix != nullptr && map_matrix->use == MatrixUse::FORWARD) {
        forward = map_matrix;
    } else if (map_matrix != nullptr && map_matrix->use == MatrixUse::INVERTED) {
        // The sampling ends the run on a map matrix that has no inverse.
        if (has_zero_row(*map_matrix)) return check;
        to_map = inverse_of(*map_matrix);
        forward = &to_map;
    }
    for (double R : radii)
        if (!std::isfinite(R)) return check;

    const std::vector<Vec3> points = shell_points(radii);
    std::vector<double> value(points.size());
    std::vector<double> centre(radii.size());
    std::vector<int> slots;
    for (int q = 0; q < m.ncs_n; ++q) {
        if (m.ncs_operator(q).use != MatrixUse::FORWARD) continue;
        OperatorFit fit;
        fit.number = q + 1;
        check.operators.push_back(fit);
        slots.push_back(m.operator_slot(q));
    }
    FitReading reading{&map, forward, &m, &points, FIT_DIRECTIONS, &value, &centre, &check.operators, &slots, 0};
    {
        // rho_interp reports each sample outside the map, and under the
        // trace each interpolation: the check's samples are its own.
        ScopedVerbosity quiet(QUIET);
        if (!guarded_reads([](void* r) { read_fit(*static_cast<FitReading*>(r)); }, &reading)) return check;
    }
    check.done = true;
    check.points = static_cast<int>(points.size());
    check.inside = reading.inside;
    return check;
}

}  // namespace talvex
