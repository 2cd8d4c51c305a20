#include "plot/axes.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/verbosity.h"
#include "plot/colors.h"
#include "plot/geodesic.h"

namespace talvex {

namespace {

constexpr int BORDER_PIECES = 200;
constexpr double FIVE_TO_THREE = 40.0;  // degrees; icosahedral 5-fold to 3-fold is 37.4
constexpr double TWO_TO_THREE = 22.0;   // degrees; icosahedral 2-fold to 3-fold is 20.9

// The colour continues the line: the next command follows on it.
void set_color_inline(std::FILE* out, int color_index) {
    const Rgb c = get_rgb(color_index);
    std::fprintf(out, " %8.4f %8.4f %8.4f setrgbcolor", c.red, c.green, c.blue);
}

// A direction at a pole, or at phi 0 against a region that ends at 360, has
// another name inside the region; the symbol and the borders use that one.
void bring_into_region(AxisRecord& axis, const RunOptions& p) {
    if (p.endPhi == 360.0 && axis.phi == 0.0) axis.phi = 360.0;
    if (p.begPhi == 0.0 && axis.theta == 0.0 && axis.phi == 270.0) axis.phi = 90.0;
    if (p.endPhi == 180.0 && axis.theta == 180.0 && axis.phi == 270.0) axis.phi = 90.0;
}

bool in_region(const AxisRecord& axis, const RunOptions& p) {
    return axis.theta >= p.begTheta && axis.theta <= p.endTheta && axis.phi >= p.begPhi && axis.phi <= p.endPhi;
}

// Joins every shown axis of fold `from` to the shown 3-folds nearer than
// `limit` degrees.
void join_to_threefolds(std::FILE* out, const PsParams& frame, const std::vector<const AxisRecord*>& shown, int from,
                        double limit, bool with_angle, PolarConvention polar) {
    for (const AxisRecord* a : shown) {
        if (a->fold != from) continue;
        for (const AxisRecord* b : shown) {
            if (b == a || b->fold != 3) continue;
            const double angle = angle_between(polar, a->theta, a->phi, b->theta, b->phi);
            if (!(angle < limit)) continue;
            if (tracing()) {
                if (with_angle)
                    std::printf("t1 %f p1 %f t2 %f p2 %f angle %f\n", a->theta, a->phi, b->theta, b->phi, angle);
                else
                    std::printf("t1 %f p1 %f t2 %f p2 %f\n", a->theta, a->phi, b->theta, b->phi);
            }
            geodesic_link(out, frame, polar, a->theta, a->phi, b->theta, b->phi, BORDER_PIECES);
        }
    }
}

}  // namespace

void ps_axes(std::FILE* out, const PsParams& frame, std::vector<AxisRecord>& axes, const RunOptions& options) {
    const std::size_t count = axes.size();

    std::fprintf(out, "%%%% Draw the symmetry axes\n");
    std::fprintf(out, "%%%% Put the axes symbols\n");
    std::fprintf(out, " gsave\n");
    set_color_inline(out, options.axis_color);
    std::vector<const AxisRecord*> shown;
    for (std::size_t i = 0; i < count; ++i) {
        AxisRecord& axis = axes[i];
        bring_into_region(axis, options);
        if (!in_region(axis, options)) continue;
        shown.push_back(&axis);
        const Point2 p = polar2ps(frame, options.polar, axis.theta, axis.phi);
        std::fprintf(out, " %8.4f inch %8.4f inch moveto\n", p.x, p.y);
        std::fprintf(out, " symbl%-d_%-d\n", axis.fold, options.symbol_size);
    }
    std::fprintf(out, " grestore\n");
    if (tracing())
        for (std::size_t i = 0; i < shown.size(); ++i)
            std::printf(" axis %d Theta %f Phi %f Kapa %f\n", static_cast<int>(i), shown[i]->theta, shown[i]->phi,
                        shown[i]->angle);

    if (options.plot_axis > 1) {
        std::fprintf(out, "%%%% Draw the asymetric unit borders\n");
        std::fprintf(out, " gsave\n");
        std::fputs(get_linetype(options.asu_border_linetype).c_str(), out);
        set_color_inline(out, options.asu_border_color);
        join_to_threefolds(out, frame, shown, 5, FIVE_TO_THREE, true, options.polar);
        join_to_threefolds(out, frame, shown, 2, TWO_TO_THREE, false, options.polar);
        std::fprintf(out, " grestore\n");
    }
    std::fprintf(out, "%%%% End of Drawing the Symmetry Axes\n");
}

}  // namespace talvex
