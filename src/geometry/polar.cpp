/*
 * Converts between polar angles and unit vectors under the two conventions of -S, and carries a
 * direction onto the page in three steps: polar2stprj projects it onto the unit disc,
 * polar2stprj_scale subtracts the frame's plot centre and scales, and polar2ps adds the page
 * centre. The SinCos overload of polar2cart is the one place a vector is formed, so
 * GridDirections, which keeps the sines of each grid column and row, gives the same bits as a
 * direct call. cart_theta and cart_phi are the two halves of cart2polar.
 */
#include "geometry/polar.h"

#include <cmath>
#include <cstdio>

#include "core/run_options.h"
#include "core/verbosity.h"

namespace talvex {

SinCos sincos_degrees(double degrees) {
    const double a = degrees * DEG2RAD;
    return {std::sin(a), std::cos(a)};
}

Vec3 polar2cart(PolarConvention polar, const SinCos& t, const SinCos& p) {
    // Under FROM_Y, y is cos theta and phi turns from +X toward -Z: theta 90, phi 90 gives about
    // (0, 0, -1).
    if (polar == PolarConvention::FROM_Y) return {t.sin * p.cos, t.cos, -t.sin * p.sin};
    return {t.cos, t.sin * p.cos, t.sin * p.sin};
}

Vec3 polar2cart(PolarConvention polar, double theta, double phi) {
    return polar2cart(polar, sincos_degrees(theta), sincos_degrees(phi));
}

// Theta is taken from row 0 of each column and phi from column 0 of each row; at() compares every
// point with these, so a grid whose rows or columns do not share angles still gives right vectors.
GridDirections::GridDirections(const PolarGrid& grid, PolarConvention polar) : polar_(polar) {
    if (grid.empty()) return;
    for (int j = 0; j < grid.num_theta(); ++j) {
        theta_.push_back(grid.at(0, j).theta);
        theta_sines_.push_back(sincos_degrees(theta_.back()));
    }
    for (int i = 0; i < grid.num_phi(); ++i) {
        phi_.push_back(grid.at(i, 0).phi);
        phi_sines_.push_back(sincos_degrees(phi_.back()));
    }
}

Polar cart2polar(PolarConvention polar, double x, double y, double z) {
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r == 0.0) return {0.0, 0.0};  // no direction at all
    return {cart_theta(polar, x, y, r), cart_phi(polar, x, y, z)};
}

// r must be non-zero; cart2polar returns early for the zero vector before calling this.
double cart_theta(PolarConvention polar, double x, double y, double r) {
    return std::acos((polar == PolarConvention::FROM_Y ? y : x) / r) * RAD2DEG;
}

double cart_phi(PolarConvention polar, double x, double y, double z) {
    // atan2 lies in [-180, 180], so one addition of 360 is enough: -90 becomes 270.
    double phi = polar == PolarConvention::FROM_Y ? std::atan2(-z, x) * RAD2DEG : std::atan2(z, y) * RAD2DEG;
    while (phi < 0.0) phi += 360.0;
    // A tiny negative angle plus 360 rounds to 360 itself, which is 0.
    if (phi >= 360.0) phi -= 360.0;
    return phi;
}

double angle_between(PolarConvention polar, double theta1, double phi1, double theta2, double phi2) {
    const Vec3 a = polar2cart(polar, theta1, phi1);
    const Vec3 b = polar2cart(polar, theta2, phi2);
    const double de = a.x * b.x + a.y * b.y + a.z * b.z;
    const double no = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) *
                      std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    const double cosf = de / no;
    // Rounding can push the cosine of (nearly) parallel directions past +-1.
    const double clamped = cosf > 1.0 ? 1.0 : (cosf < -1.0 ? -1.0 : cosf);
    const double result = std::acos(clamped) * RAD2DEG;
    if (tracing()) {
        std::printf("Theta1 %f Phi1 %f Theta2 %f Phi2 %f\n", theta1, phi1, theta2, phi2);
        std::printf("x1,y1,z1 %f %f %f x2,y2,z2 %f %f %f\n", a.x, a.y, a.z, b.x, b.y, b.z);
        std::printf("de %f no %f\n", de, no);
        std::printf("cosf %f\n", cosf);
        std::printf("return %f\n", result);
    }
    return result;
}

Point2 polar2stprj(PolarConvention polar, double theta, double phi) {
    return stereographic(polar, polar2cart(polar, theta, phi));
}

Point2 stereographic(PolarConvention polar, const Vec3& v) {
    // Dividing by 1 + |z| projects each hemisphere from its opposite pole, so a unit vector lands
    // inside the unit disc.
    const double d = 1.0 + std::fabs(v.z);
    if (polar == PolarConvention::FROM_Y) return {v.x / d, v.y / d};
    return {-v.y / d, v.x / d};
}

Point2 polar2stprj_scale(const PsParams& frame, PolarConvention polar, double theta, double phi) {
    const Point2 p = polar2stprj(polar, theta, phi);
    return {(p.x - frame.x_cent) * frame.scalexy, (p.y - frame.y_cent) * frame.scalexy};
}

Point2 polar2ps(const PsParams& frame, PolarConvention polar, double theta, double phi) {
    const Point2 d = polar2stprj_scale(frame, polar, theta, phi);
    return {frame.ps_xcent + d.x, frame.ps_ycent + d.y};
}

// With D > 0 and a > 0, x1 is the larger root: a 1, b -3, c 2 gives D 1, x1 2, x2 1.
int quadratic_equation(double a, double b, double c, double& x1, double& x2) {
    const double D = b * b - 4.0 * a * c;
    if (D < 0.0) {
        x1 = x2 = -UNSET;
        return 0;
    }
    if (D == 0.0) {
        x1 = x2 = -b / (2.0 * a);
        return 1;
    }
    const double s = std::sqrt(D);
    x1 = (s - b) / (2.0 * a);
    x2 = (-b - s) / (2.0 * a);
    return 2;
}

}  // namespace talvex
