#include "plot/marks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "plot/colors.h"
#include "plot/geodesic.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

constexpr int LINE_PIECES = 200;

// Each of the first `number` records (never more than there are) that the
// filter keeps, drawn in its own colour between gsave and grestore.
template <typename Record, typename Keep, typename Draw>
void draw_records(std::FILE* out, const std::vector<Record>& v, int number, Keep&& keep, Draw&& draw) {
    const std::size_t n = std::min(v.size(), static_cast<std::size_t>(std::max(number, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        if (!keep(v[i])) continue;
        std::fprintf(out, " gsave\n");
        ps_setcolor(out, v[i].color);
        draw(v[i]);
        std::fprintf(out, " grestore\n");
    }
}

bool strictly_inside(const LabelRecord& label, const RunParams& p) {
    return label.theta > p.begTheta && label.theta < p.endTheta && label.phi > p.begPhi && label.phi < p.endPhi;
}

}  // namespace

void ps_add_axes(std::FILE* out, const PsParams& frame, const RunParams& params) {
    std::fprintf(out, "%%%% Add customer Axes\n");
    draw_records(out, params.axes, params.axis_number, [](const AxisRecord&) { return true; },
                 [&](const AxisRecord& axis) {
                     const Point2 p = polar2ps(frame, params.polar, axis.theta, axis.phi);
                     // A direction given as nan or inf has no place on the page.
                     if (std::isfinite(p.x) && std::isfinite(p.y)) {
                         std::fprintf(out, " %8.4f inch %8.4f inch moveto\n", p.x, p.y);
                         std::fprintf(out, " symbl%-d_%-d\n", axis.fold, axis.size);
                     }
                 });
}

void ps_add_lines(std::FILE* out, const PsParams& frame, const RunParams& params) {
    std::fprintf(out, "%%%% Add customer Lines\n");
    draw_records(out, params.lines, params.line_number, [](const LineRecord&) { return true; },
                 [&](const LineRecord& line) {
                     std::fputs(get_linetype(line.type).c_str(), out);
                     geodesic_link(out, frame, params.polar, line.theta_start, line.phi_start, line.theta_end,
                                   line.phi_end, LINE_PIECES);
                 });
}

void ps_add_labels(std::FILE* out, const PsParams& frame, const RunParams& params) {
    std::fprintf(out, "%%%% Add customer Labels\n");
    draw_records(out, params.labels, params.label_number,
                 [&](const LabelRecord& label) { return strictly_inside(label, params); },
                 [&](const LabelRecord& label) {
                     std::fprintf(out, " %d TRfont\n", label.size);
                     const Point2 p = polar2ps(frame, params.polar, label.theta, label.phi);
                     ps_moveto(out, p.x, p.y);
                     // Escaped so that any word of the command line is one string.
                     std::fprintf(out, " (%s) show\n", ps_escape(label.text).c_str());
                 });
}

}  // namespace talvex
