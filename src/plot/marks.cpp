#include "plot/marks.h"

#include <cmath>
#include <cstddef>

#include "plot/colors.h"
#include "plot/geodesic.h"
#include "plot/page_extent.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

constexpr int LINE_PIECES = 200;

// Each record that the filter keeps, drawn in its own colour between gsave
// and grestore.
template <typename Record, typename Keep, typename Draw>
void draw_records(std::FILE* out, const std::vector<Record>& records, Keep&& keep, Draw&& draw) {
    for (const Record& r : records) {
        if (!keep(r)) continue;
        std::fprintf(out, " gsave\n");
        ps_setcolor(out, r.color);
        draw(r);
        std::fprintf(out, " grestore\n");
    }
}

bool strictly_inside(const LabelRecord& label, const RunOptions& p) {
    return label.theta > p.begTheta && label.theta < p.endTheta && label.phi > p.begPhi && label.phi < p.endPhi;
}

}  // namespace

void ps_add_axes(std::FILE* out, const PsParams& frame, const RunOptions& options) {
    std::fprintf(out, "%%%% Add customer Axes\n");
    draw_records(out, options.axes, [](const AxisRecord&) { return true; },
                 [&](const AxisRecord& axis) {
                     const Point2 p = polar2ps(frame, options.polar, axis.theta, axis.phi);
                     // A direction given as nan or inf has no place on the page.
                     if (std::isfinite(p.x) && std::isfinite(p.y)) {
                         std::fprintf(out, " %8.4f inch %8.4f inch moveto\n", p.x, p.y);
                         std::fprintf(out, " symbl%-d_%-d\n", axis.fold, axis.size);
                         extend(frame, p, axis.size);
                     }
                 });
}

void ps_add_lines(std::FILE* out, const PsParams& frame, const RunOptions& options) {
    std::fprintf(out, "%%%% Add customer Lines\n");
    draw_records(out, options.lines, [](const LineRecord&) { return true; },
                 [&](const LineRecord& line) {
                     std::fputs(get_linetype(line.type).c_str(), out);
                     geodesic_link(out, frame, options.polar, line.theta_start, line.phi_start, line.theta_end,
                                   line.phi_end, LINE_PIECES);
                 });
}

void ps_add_labels(std::FILE* out, const PsParams& frame, const RunOptions& options) {
    std::fprintf(out, "%%%% Add customer Labels\n");
    draw_records(out, options.labels,
                 [&](const LabelRecord& label) { return strictly_inside(label, options); },
                 [&](const LabelRecord& label) {
                     std::fprintf(out, " %d TRfont\n", label.size);
                     const Point2 p = polar2ps(frame, options.polar, label.theta, label.phi);
                     ps_moveto(out, p.x, p.y);
                     // Escaped so that any word of the command line is one string.
                     std::fprintf(out, " (%s) show\n", ps_escape(label.text.str().c_str()).c_str());
                     extend_text(frame, p, Face::TIMES_ROMAN, label.size, label.text.str());
                 });
}

}  // namespace talvex
