#include "plot/axes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/verbosity.h"
#include "plot/colors.h"
#include "plot/geodesic.h"
#include "plot/page_extent.h"
#include "plot/ps_text.h"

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

// Whether a direction lies in the region, its phi taken round the circle to
// the turn the region uses; at a pole every phi names the same direction.
bool direction_in_region(const Polar& d, const RunOptions& p) {
    constexpr double SLACK = 1e-9;  // degrees: points on an edge are in
    if (!(d.theta >= p.begTheta - SLACK && d.theta <= p.endTheta + SLACK)) return false;
    if (d.theta < SLACK || d.theta > 180.0 - SLACK) return true;
    const double phi = d.phi + 360.0 * std::ceil((p.begPhi - SLACK - d.phi) / 360.0);
    return phi <= p.endPhi + SLACK;
}

// A great-circle arc between two axes, by the fraction t of the way along it.
class AxisArc {
public:
    AxisArc(const AxisRecord& a, const AxisRecord& b, PolarConvention polar)
        : polar_(polar), p_(polar2cart(polar, a.theta, a.phi)), q_(polar2cart(polar, b.theta, b.phi)) {
        const double c = p_.x * q_.x + p_.y * q_.y + p_.z * q_.z;
        span_ = std::acos(std::max(-1.0, std::min(1.0, c)));
    }

    double span() const { return span_; }

    Polar at(double t) const {
        if (!(span_ > 1e-12)) return cart2polar(polar_, p_.x, p_.y, p_.z);
        const double s = std::sin(span_);
        const double u = std::sin((1.0 - t) * span_) / s, v = std::sin(t * span_) / s;
        return cart2polar(polar_, u * p_.x + v * q_.x, u * p_.y + v * q_.y, u * p_.z + v * q_.z);
    }

private:
    PolarConvention polar_;
    Vec3 p_, q_;
    double span_ = 0.0;
};

// Samples taken along an arc to find where it runs in the region: one every
// twentieth of a degree (in radians; a literal, since a constant worked out
// from DEG2RAD could be set before DEG2RAD itself is), and bisections that
// pin each crossing of an edge well below the width of a line.
constexpr double SAMPLE_STEP = 0.05 * 3.14159265358979323846 / 180.0;
constexpr int BISECTIONS = 40;
// A piece shorter than this, radians, only touches the region (an axis on
// its edge, a corner grazed) and is not drawn: its stroke would be a dot.
constexpr double MIN_PIECE = 1e-4;

// The pieces of an arc inside the region, as fractions of the way along it.
std::vector<std::pair<double, double>> pieces_in_region(const AxisArc& arc, const RunOptions& p) {
    const auto inside = [&](double t) { return direction_in_region(arc.at(t), p); };
    // The fraction where the arc crosses an edge between t_in (inside) and
    // t_out (outside).
    const auto edge = [&](double t_in, double t_out) {
        for (int k = 0; k < BISECTIONS; ++k) {
            const double mid = 0.5 * (t_in + t_out);
            (inside(mid) ? t_in : t_out) = mid;
        }
        return t_in;
    };
    std::vector<std::pair<double, double>> pieces;
    const int n = std::max(8, static_cast<int>(std::ceil(arc.span() / SAMPLE_STEP)));
    bool was_in = inside(0.0);
    double start = 0.0;
    for (int k = 1; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        const double before = static_cast<double>(k - 1) / n;
        const bool in = inside(t);
        if (in && !was_in) start = edge(t, before);
        if (!in && was_in) pieces.emplace_back(start, edge(before, t));
        was_in = in;
    }
    if (was_in) pieces.emplace_back(start, 1.0);
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [&](const std::pair<double, double>& piece) {
                                    return (piece.second - piece.first) * arc.span() < MIN_PIECE;
                                }),
                 pieces.end());
    return pieces;
}

// The borders between an axis of fold `from` and a 3-fold nearer than
// `limit` degrees that has one end or both outside the region: the pieces
// of each that run inside it, drawn under the clip of the region's frame.
// Returns the number of pieces drawn.
int join_across_the_frame(std::FILE* out, const PsParams& frame, const std::vector<AxisRecord>& axes, int from,
                          double limit, const RunOptions& options) {
    int drawn = 0;
    for (const AxisRecord& a : axes) {
        if (a.fold != from) continue;
        for (const AxisRecord& b : axes) {
            if (&b == &a || b.fold != 3) continue;
            if (in_region(a, options) && in_region(b, options)) continue;  // drawn whole already
            const double angle = angle_between(options.polar, a.theta, a.phi, b.theta, b.phi);
            if (!(angle < limit)) continue;
            const AxisArc arc(a, b, options.polar);
            for (const auto& piece : pieces_in_region(arc, options)) {
                const Polar p1 = arc.at(piece.first), p2 = arc.at(piece.second);
                if (tracing())
                    std::printf("t1 %f p1 %f t2 %f p2 %f across the frame: t1 %f p1 %f t2 %f p2 %f\n", a.theta,
                                a.phi, b.theta, b.phi, p1.theta, p1.phi, p2.theta, p2.phi);
                geodesic_link(out, frame, options.polar, p1.theta, p1.phi, p2.theta, p2.phi, BORDER_PIECES);
                ++drawn;
            }
        }
    }
    return drawn;
}

// The region's frame as the current clip path.
void clip_to_outline(std::FILE* out, const std::vector<Point2>& outline) {
    std::fprintf(out, " newpath\n");
    for (std::size_t k = 0; k < outline.size(); ++k) {
        if (k == 0)
            ps_moveto(out, outline[k].x, outline[k].y);
        else
            ps_lineto(out, outline[k].x, outline[k].y);
    }
    std::fprintf(out, " closepath clip newpath\n");
}

}  // namespace

void ps_axes(std::FILE* out, const PsParams& frame, std::vector<AxisRecord>& axes, const RunOptions& options,
             const std::vector<Point2>& outline) {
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
        extend(frame, p, options.symbol_size);  // every symbol lies within its size of its centre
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
        // The borders that reach beyond the region, cut at its frame. They
        // are written to memory first: a region that holds both ends of
        // every border it shows gets no section for them.
        if (!outline.empty()) {
            MemoryText across;
            const int n = join_across_the_frame(across.stream, frame, axes, 5, FIVE_TO_THREE, options) +
                          join_across_the_frame(across.stream, frame, axes, 2, TWO_TO_THREE, options);
            across.close();
            if (n > 0) {
                std::fprintf(out, "%%%% Draw the asymetric unit borders that leave the region, cut at its frame\n");
                std::fprintf(out, " gsave\n");
                clip_to_outline(out, outline);
                std::fputs(get_linetype(options.asu_border_linetype).c_str(), out);
                set_color_inline(out, options.asu_border_color);
                std::fwrite(across.text, 1, across.size, out);
                std::fprintf(out, " grestore\n");
            }
        }
    }
    std::fprintf(out, "%%%% End of Drawing the Symmetry Axes\n");
}

}  // namespace talvex
