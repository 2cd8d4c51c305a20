#include "plot/geodesic.h"

#include <cmath>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "plot/page_extent.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

// Below this length of P1 x P2 (the sine of the angle between the ends) the
// ends coincide or are opposite and no single great circle joins them.
constexpr double MIN_NORMAL = 1e-9;

// Below this share of the plane normal along Z the arc's plane holds the
// projection axis: it projects to a straight line through the centre, and
// the slopes of the plane, which grow as the inverse of this share, would
// drown the intermediate points in rounding.
constexpr double MIN_TILT = 1e-5;

// A discriminant this small against its terms is zero spoilt by rounding:
// the stepping line only touches the circle there.
constexpr double ROUNDING = 1e-9;

// Slack, in radians along the arc, for points that rounding puts a hair
// before the previous point or beyond the far end.
constexpr double ARC_SLACK = 1e-7;

bool finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The widest line an arc is drawn with (line types 3) is a point wide.
constexpr double LINE_REACH = 1.0;

void write_point(std::FILE* out, const PsParams& frame, Point2 p, const char* op) {
    PsLines line;
    line.point(p.x, p.y, 8, op);
    line.write(out);
    extend(frame, p, LINE_REACH);
}

double dot(const Vec3& u, const Vec3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

Vec3 cross(const Vec3& u, const Vec3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double distance2(const Vec3& u, const Vec3& v) {
    const Vec3 d{u.x - v.x, u.y - v.y, u.z - v.z};
    return dot(d, d);
}

// The arc in its own plane: P1, the unit vector of the plane at right
// angles to P1 that leans toward P2, and the length of the arc (radians).
struct ArcFrame {
    Vec3 p1;
    Vec3 toward;
    double span;

    ArcFrame(const Vec3& a, const Vec3& b, const Vec3& normal, double normal_length) : p1(a) {
        const Vec3 t = cross(normal, a);
        const double len = std::sqrt(dot(t, t));
        toward = {t.x / len, t.y / len, t.z / len};
        span = std::atan2(normal_length, dot(a, b));
    }

    // How far along the arc, from P1, the direction of v lies.
    double along(const Vec3& v) const { return std::atan2(dot(v, toward), dot(v, p1)); }

    Vec3 at(double angle) const {
        const double c = std::cos(angle), s = std::sin(angle);
        return {c * p1.x + s * toward.x, c * p1.y + s * toward.y, c * p1.z + s * toward.z};
    }

    // Whether the coordinate along axis u rises or falls steadily from one
    // end to the other; with a turning point inside, stepping it would
    // cover only part of the arc.
    bool steady(const Vec3& u) const {
        double turn = std::atan2(dot(u, toward), dot(u, p1));
        if (turn < 0.0) turn += PI;
        return !(turn > ARC_SLACK && turn < span - ARC_SLACK);
    }
};

Point2 page_point(const PsParams& frame, PolarConvention polar, const Vec3& p, bool trace) {
    const double w = 1.0 + std::fabs(p.z);
    const Point2 stereo = polar == PolarConvention::FROM_Y ? Point2{p.x / w, p.y / w} : Point2{-p.y / w, p.x / w};
    if (trace) std::printf(" stero x y %f %f\n", stereo.x, stereo.y);
    const Point2 page{frame.ps_xcent + (stereo.x - frame.x_cent) * frame.scalexy,
                      frame.ps_ycent + (stereo.y - frame.y_cent) * frame.scalexy};
    if (trace) std::printf(" plot x y %f %f\n", page.x, page.y);
    return page;
}

}  // namespace

void geodesic_link(std::FILE* out, const PsParams& frame, PolarConvention polar, double theta1, double phi1, double theta2,
                   double phi2, int n) {
    const bool trace = tracing();
    const Vec3 p1 = polar2cart(polar, theta1, phi1);
    const Vec3 p2 = polar2cart(polar, theta2, phi2);
    const double x1 = p1.x, y1 = p1.y, z1 = p1.z;
    const double x2 = p2.x, y2 = p2.y, z2 = p2.z;
    if (trace) {
        std::printf("Theta1 Phi1 %f %f XYZ: %f %f %f\n", theta1, phi1, x1, y1, z1);
        std::printf("Theta2 Phi2 %f %f XYZ: %f %f %f\n", theta2, phi2, x2, y2, z2);
    }
    const Point2 start = polar2ps(frame, polar, theta1, phi1);
    const Point2 end = polar2ps(frame, polar, theta2, phi2);
    if (!finite(start) || !finite(end)) return;

    // The arc's plane through the centre, z = -a x - b y.
    const Vec3 normal = cross(p1, p2);
    const double normal_length = std::sqrt(dot(normal, normal));
    const double a = (z1 * y2 - z2 * y1) / (x2 * y1 - x1 * y2);
    const double b = (z2 * x1 - z1 * x2) / (y1 * x2 - y2 * x1);
    if (n < 1 || !(normal_length > MIN_NORMAL) || !(std::fabs(normal.z) > MIN_TILT * normal_length) ||
        !std::isfinite(a) || !std::isfinite(b)) {
        write_point(out, frame, start, "moveto");
        write_point(out, frame, end, "lineto");
        std::fprintf(out, " stroke\n");
        return;
    }
    const ArcFrame arc(p1, p2, normal, normal_length);

    // Step the coordinate that changes more, so that each step cuts the
    // circle well away from where the stepping line only touches it.
    const bool step_y = std::fabs(y2 - y1) > std::fabs(x2 - x1);
    const double origin = step_y ? y1 : x1;
    const double step = step_y ? (y2 - y1) / n : (x2 - x1) / n;
    if (trace) std::printf("test1 a %f b %f dy %f\n", a, b, step);

    // The unit sphere cut by the plane and by the stepping line at step k
    // has two crossings; the one nearer the previous point continues the arc.
    const auto crossing = [&](int k, const Vec3& previous, bool tell) {
        const double t = origin + k * step;
        const double qa = step_y ? a * a + 1.0 : b * b + 1.0;
        const double qb = 2.0 * a * b * t;
        const double qc = step_y ? (b * b + 1.0) * t * t - 1.0 : (a * a + 1.0) * t * t - 1.0;
        double r1, r2;
        if (quadratic_equation(qa, qb, qc, r1, r2) == 0) {
            // t lies between the values at the two ends, so the line meets
            // the circle; a discriminant below zero is rounding unless it is
            // far below.
            const double d = qb * qb - 4.0 * qa * qc;
            if (!(d >= -ROUNDING * (qb * qb + std::fabs(4.0 * qa * qc)))) {
                print_refusal(" Can not solve the quadratic equation to find the great arc!!!\n");
                std::printf(" Aborting!!!\n");
                error_exit(102);
            }
            r1 = r2 = -qb / (2.0 * qa);
        }
        const Vec3 c1 = step_y ? Vec3{r1, t, -a * r1 - b * t} : Vec3{t, r1, -a * t - b * r1};
        const Vec3 c2 = step_y ? Vec3{r2, t, -a * r2 - b * t} : Vec3{t, r2, -a * t - b * r2};
        if (tell) {
            if (step_y)
                std::printf("ya %f yb %f xa %f xb %f\n", t, t, r1, r2);
            else
                std::printf("ya %f yb %f xa %f xb %f\n", r1, r2, t, t);
        }
        return distance2(c2, previous) < distance2(c1, previous) ? c2 : c1;
    };

    // The crossings follow the arc as long as the stepped coordinate runs
    // steadily from one end to the other and neither end sits so close to
    // where the stepping line only touches the circle that the nearer
    // crossing is the wrong one. Where that fails they would leave the arc,
    // and the points are spaced evenly along it instead.
    bool on_arc = arc.steady(step_y ? Vec3{0.0, 1.0, 0.0} : Vec3{1.0, 0.0, 0.0});
    {
        Vec3 previous = p1;
        double reached = 0.0;
        for (int k = 1; k < n && on_arc; ++k) {
            const Vec3 p = crossing(k, previous, false);
            const double angle = arc.along(p);
            if (angle < reached - ARC_SLACK || angle > arc.span + ARC_SLACK) on_arc = false;
            reached = angle;
            previous = p;
        }
    }

    write_point(out, frame, start, "moveto");
    if (trace) std::printf("start: %f %f\n", start.x, start.y);
    Vec3 previous = p1;
    for (int k = 1; k < n; ++k) {
        const Vec3 p = on_arc ? crossing(k, previous, trace) : arc.at(arc.span * k / n);
        if (trace) std::printf("z %f\n", p.z);
        write_point(out, frame, page_point(frame, polar, p, trace), "lineto");
        previous = p;
    }
    write_point(out, frame, end, "lineto");
    std::fprintf(out, " stroke\n");
}

}  // namespace talvex
