// Polar angles under the two conventions of -S, the stereographic projection
// of a direction and its place on the page, and the quadratic solver that the
// roadmap and the great-circle arcs share. All angles are degrees.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/polar_grid.h"
#include "core/run_options.h"

namespace talvex {

// Pi and the conversions between degrees and radians that every angle
// computation of the program shares.
inline const double PI = std::acos(-1.0);
inline const double DEG2RAD = PI / 180.0;
inline const double RAD2DEG = 180.0 / PI;

struct Vec3 {
    double x, y, z;
};

struct Point2 {
    double x, y;
};

struct Polar {
    double theta, phi;
};

// How far the drawing of a page reaches: a box in points from the page's
// lower-left corner that every mark widens. Empty until the first mark.
struct PageExtent {
    double x_low = HUGE_VAL, y_low = HUGE_VAL;
    double x_high = -HUGE_VAL, y_high = -HUGE_VAL;

    bool empty() const { return !(x_low <= x_high && y_low <= y_high); }

    // The square of half-side `pad` around (x, y), points; a point with no
    // place on the page (nan, inf) is left out.
    void add(double x, double y, double pad) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x_low = std::fmin(x_low, x - pad);
        x_high = std::fmax(x_high, x + pad);
        y_low = std::fmin(y_low, y - pad);
        y_high = std::fmax(y_high, y + pad);
    }

    void add(const PageExtent& other) {
        if (other.empty()) return;
        add(other.x_low, other.y_low, 0.0);
        add(other.x_high, other.y_high, 0.0);
    }
};

// Page frame: places the projection plane on the page (inches). The drawings
// made through it widen `extent` when there is one.
struct PsParams {
    double ps_xcent;
    double ps_ycent;
    double x_cent;
    double y_cent;
    double scalexy;
    double prj_xmin, prj_xmax;
    double prj_ymin, prj_ymax;
    PageExtent* extent = nullptr;
};

// polar 2: theta from +Y, phi in the XZ plane from +X away from +Z.
// Any other value: theta from +X, phi in the YZ plane from +Y toward +Z.
Vec3 polar2cart(PolarConvention polar, double theta, double phi);

// The sine and cosine of an angle in degrees, as polar2cart works them out,
// and polar2cart from those of theta and phi: the same bits.
struct SinCos {
    double sin, cos;
};
SinCos sincos_degrees(double degrees);
Vec3 polar2cart(PolarConvention polar, const SinCos& theta, const SinCos& phi);

// The unit vectors of the points of a polar grid. The points of a column
// share their theta and those of a row their phi, so the sines are worked
// out once per column and row instead of at every point; a point whose
// angles are not those of its column and row gets its own.
class GridDirections {
public:
    GridDirections(const PolarGrid& grid, PolarConvention polar);
    Vec3 at(int i, int j, const GridPoint& point) const {
        const size_t column = static_cast<size_t>(j), row = static_cast<size_t>(i);
        if (column < theta_.size() && row < phi_.size() && point.theta == theta_[column] && point.phi == phi_[row])
            return polar2cart(polar_, theta_sines_[column], phi_sines_[row]);
        return polar2cart(polar_, point.theta, point.phi);
    }

private:
    PolarConvention polar_;
    std::vector<double> theta_, phi_;
    std::vector<SinCos> theta_sines_, phi_sines_;
};

// Direction of (x, y, z); phi in [0, 360). The zero vector gives (0, 0).
Polar cart2polar(PolarConvention polar, double x, double y, double z);
// Its two angles apart, the same bits: theta of a point at distance r
// (sqrt(x^2 + y^2 + z^2), not zero) and phi, for a caller that may need
// only one of them.
double cart_theta(PolarConvention polar, double x, double y, double r);
double cart_phi(PolarConvention polar, double x, double y, double z);

// Angle between two directions, degrees.
double angle_between(PolarConvention polar, double theta1, double phi1, double theta2, double phi2);

// Stereographic projection along Z onto the unit disc; directions below the
// XY plane land on their mirror images above it.
Point2 polar2stprj(PolarConvention polar, double theta, double phi);
// The same for the unit vector of the direction.
Point2 stereographic(PolarConvention polar, const Vec3& v);

// Page offset in inches from the plot centre.
Point2 polar2stprj_scale(const PsParams& frame, PolarConvention polar, double theta, double phi);

// Page position in inches.
Point2 polar2ps(const PsParams& frame, PolarConvention polar, double theta, double phi);

// Real roots of a t^2 + b t + c = 0 (a != 0); returns their number. Without
// real roots both are -UNSET.
int quadratic_equation(double a, double b, double c, double& x1, double& x2);

}  // namespace talvex
