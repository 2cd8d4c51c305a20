#include "plot/grid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "plot/page_extent.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

// How far a stroke reaches round the points it is drawn through, points:
// half its width, the square end of a tick, a mitred corner of the frame.
constexpr double FRAME_REACH = 1.0;  // the frame's line and ticks, 1 point wide
constexpr double THIN_REACH = 0.5;   // the grid curves and the arrows
constexpr double OUTWARD_SHIFT = 5.0;  // degrees beyond an edge that orient its ticks
constexpr double MIN_DIRECTION = 0.1;  // points; below this a tick has no direction
constexpr int MAX_STEPS = INT_MAX / 4;  // keeps 2 * labelfrq and index sums in int

// Grid steps that span the given number of degrees, rounded to the nearest
// whole step. A grid coarser than the span still steps one point at a time,
// so every positive angle step gives a finite walk along the edges.
int steps_spanning(double degrees, double delta_angle) {
    const double n = degrees / delta_angle + 0.5;
    if (!(n >= 1.0)) return 1;  // coarse grid, or a step that is not positive
    if (n >= static_cast<double>(MAX_STEPS)) return MAX_STEPS;
    return static_cast<int>(n);
}

// Direction in which a label is written: its angle on the page, turned by
// half a turn when the text would otherwise read upside down.
struct LabelAngle {
    double a;
    bool flipped;
};

LabelAngle label_angle(Point2 d) {
    double a = std::atan2(d.y, d.x) * 180.0 / PI;
    bool flipped = false;
    if (a < 0.0) a += 360.0;
    if (a >= 90.0 && a < 270.0) {
        a += 180.0;
        flipped = true;
    }
    if (a >= 360.0) a -= 360.0;
    return {a, flipped};
}

bool horizontal(double a) { return std::fabs(a) < 2.0 || std::fabs(a - 180.0) < 2.0; }

class GridWriter {
public:
    GridWriter(std::FILE* out, const PolarGrid& grid, const PsParams& frame, const RunOptions& options)
        : out_(out),
          grid_(grid),
          frame_(frame),
          p_(options),
          num_phi_(grid.num_phi()),
          num_theta_(grid.num_theta()),
          step_(steps_spanning(1.0, options.delta_angle)),
          labelfrq_(steps_spanning(5.0, options.delta_angle)),
          b_(0.375 - 0.375 * options.tick_label_size),
          s_(options.tick_label_size + 4) {}

    // A region without points, or a frame that cannot place one on the page,
    // leaves nothing to draw.
    bool drawable() const {
        if (num_phi_ < 1 || num_theta_ < 1) return false;
        const std::size_t n = static_cast<std::size_t>(num_phi_) * static_cast<std::size_t>(num_theta_);
        if (grid_.size() < n) return false;
        return std::isfinite(frame_.ps_xcent) && std::isfinite(frame_.ps_ycent) && std::isfinite(frame_.x_cent) &&
               std::isfinite(frame_.y_cent) && std::isfinite(frame_.scalexy);
    }

    void write() {
        if (tracing())
            std::printf("numPhi %d numTheta %d labelfrq %d step %d\n", num_phi_, num_theta_, labelfrq_, step_);
        std::fprintf(out_, "%%%% Draw the Grids\n");
        ps_setcolor(out_, p_.tick_label_color);
        std::fprintf(out_, " 1.0 setlinewidth %d TRfont\n", p_.tick_label_size);
        std::fprintf(out_, "%%%% Draw the Axes\n");
        for (int edge = 0; edge < 4; ++edge) {
            write_edge(edge);
            write_axis_name(edge);
        }
        write_poles();
        std::fprintf(out_, "%%%% Fill in the missing ticks for Phi when Theta is from 0.0 to 180.0\n");
        if (p_.begTheta == 0.0 && p_.endTheta == 180.0) {
            write_middle_column();
            write_phi_arrow();
            write_theta_arrow();
        }
        write_dashed_grid();
    }

    // The frame's line as write_edge draws it, once round: the begTheta edge
    // toward endPhi, the endPhi edge toward endTheta, then the other two
    // back to the start.
    std::vector<Point2> outline() const {
        std::vector<Point2> points;
        for (int edge : {0, 3, 1, 2}) {
            std::vector<int> ks;
            const int last = edge_last(edge);
            int k = 0;
            for (;;) {
                ks.push_back(k);
                if (last - k < step_) break;
                k += step_;
            }
            if (k != last) ks.push_back(last);
            if (edge == 1 || edge == 2) std::reverse(ks.begin(), ks.end());
            for (int kk : ks) {
                const GridPoint& pt = edge_point(edge, kk);
                points.push_back(page(pt.theta, pt.phi));
            }
        }
        return points;
    }

private:
    bool has(long long i, long long j) const { return i >= 0 && i < num_phi_ && j >= 0 && j < num_theta_; }

    const GridPoint& at(int i, int j) const {
        return grid_[static_cast<std::size_t>(i) * static_cast<std::size_t>(num_theta_) + static_cast<std::size_t>(j)];
    }

    Point2 page(double theta, double phi) const { return polar2ps(frame_, p_.polar, theta, phi); }

    // Edges 0 and 1 run along phi at the ends of the theta range, edges 2 and
    // 3 along theta at the ends of the phi range.
    static bool along_phi(int edge) { return edge < 2; }

    int edge_last(int edge) const { return along_phi(edge) ? num_phi_ - 1 : num_theta_ - 1; }

    const GridPoint& edge_point(int edge, int k) const {
        switch (edge) {
            case 0: return at(k, 0);
            case 1: return at(k, num_theta_ - 1);
            case 2: return at(0, k);
            default: return at(num_phi_ - 1, k);
        }
    }

    // The theta ends carry no ticks or names within five degrees of a pole,
    // where every phi meets in one point.
    static bool near_pole(int edge, const GridPoint& pt) {
        return (edge == 0 && pt.theta < 5.0) || (edge == 1 && pt.theta > 175.0);
    }

    // Page direction, in points and of the given length, from a grid point
    // toward the same direction moved outward across its edge. Across a phi
    // end the shifted point can fold back over the projection axis, so there
    // the direction is turned away from the plot centre. False where the shift
    // barely moves the point (a pole), which leaves no direction to draw.
    bool outward(int edge, const GridPoint& pt, double length, Point2& d) const {
        double dtheta = 0.0;
        double dphi = 0.0;
        switch (edge) {
            case 0: dtheta = -OUTWARD_SHIFT; break;
            case 1: dtheta = OUTWARD_SHIFT; break;
            case 2: dphi = -OUTWARD_SHIFT; break;
            default: dphi = OUTWARD_SHIFT; break;
        }
        const Point2 from = polar2stprj_scale(frame_, p_.polar, pt.theta, pt.phi);
        const Point2 to = polar2stprj_scale(frame_, p_.polar, pt.theta + dtheta, pt.phi + dphi);
        return scaled_direction(from, to, length, !along_phi(edge), d);
    }

    static bool scaled_direction(Point2 from, Point2 to, double length, bool away_from_centre, Point2& d) {
        d = {(to.x - from.x) * POINTS_PER_INCH, (to.y - from.y) * POINTS_PER_INCH};
        const double norm = std::hypot(d.x, d.y);
        if (!(norm >= MIN_DIRECTION) || !std::isfinite(norm)) return false;
        d.x *= length / norm;
        d.y *= length / norm;
        if (away_from_centre && d.x * from.x + d.y * from.y < 0.0) {
            d.x = -d.x;
            d.y = -d.y;
        }
        return true;
    }

    // A number of the scale as the label shows it.
    static std::string number(const char* format, double value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }

    // A tick label written from `tip`, `dx` and `dy` points along and across
    // its baseline at `angle`: what it adds to the page's extent.
    void label_extent(Point2 tip, double dx, double dy, double angle, const std::string& text, bool right) const {
        extend_text(frame_, offset_by(tip, dx, dy, angle), Face::TIMES_ROMAN, p_.tick_label_size, text, angle,
                    right ? 1.0 : 0.0);
    }

    void edge_label(int edge, Point2 tip, Point2 d, double value) const {
        const LabelAngle la = label_angle(d);
        // On the theta ends the text ends at the tick when it reads toward
        // it. On the phi ends of a hemisphere the start lies on the left rim,
        // where numbers end at the tick, the end on the right rim, where they
        // start there.
        const bool before = edge == 2 || (along_phi(edge) && la.flipped);
        label_extent(tip, before ? -3.0 : 3.0, b_, horizontal(la.a) ? 0.0 : la.a,
                     number(before ? "%7.1f" : "%-7.1f", value), la.flipped);
        if (horizontal(la.a)) {
            std::fprintf(out_, before ? " -3.0 %6.1f rmoveto \n" : " 3.0 %6.1f rmoveto \n", b_);
            std::fprintf(out_, before ? " (%7.1f)\n" : " (%-7.1f)\n", value);
            std::fprintf(out_, la.flipped ? " rshow moveto\n" : " show moveto\n");
        } else {
            std::fprintf(out_, " gsave\n");
            std::fprintf(out_, " %7.2f\n", la.a);
            std::fprintf(out_, before ? " rotate -3.0 %6.1f rmoveto\n" : " rotate 3.0 %6.1f rmoveto\n", b_);
            std::fprintf(out_, before ? " (%7.1f)\n" : " (%-7.1f)\n", value);
            std::fprintf(out_, la.flipped ? " rshow grestore moveto\n" : " show grestore moveto\n");
        }
    }

    // One edge point: the line to it, its tick and, every ten degrees and at
    // the ends, its label. The tick and label return to the point through the
    // saved current point so the edge line carries on from there.
    void edge_point_marks(int edge, int k, int last) const {
        const GridPoint& pt = edge_point(edge, k);
        const Point2 pos = page(pt.theta, pt.phi);
        path_point(pos, k == 0, FRAME_REACH);
        if (near_pole(edge, pt)) return;
        const bool end = k == last;
        Point2 d;
        if (!outward(edge, pt, (k % labelfrq_ == 0 || end) ? 7.0 : 5.0, d)) return;
        std::fprintf(out_, " currentpoint\n");
        std::fprintf(out_, " %10.5f %10.5f rlineto\n", d.x, d.y);
        const Point2 tip = offset_by(pos, d.x, d.y);
        extend(frame_, tip, FRAME_REACH);
        if (k % (2 * labelfrq_) == 0 || end)
            edge_label(edge, tip, d, along_phi(edge) ? pt.phi : pt.theta);
        else
            std::fprintf(out_, " moveto\n");
    }

    // Ticks every degree along the edge, and always at its far end.
    void write_edge(int edge) const {
        const int last = edge_last(edge);
        int k = 0;
        for (;;) {
            edge_point_marks(edge, k, last);
            if (last - k < step_) break;
            k += step_;
        }
        if (k != last) edge_point_marks(edge, last, last);
        std::fprintf(out_, " stroke\n");
    }

    // The axis symbol (phi or theta in the Symbol font) beside the middle of
    // an edge, pushed outward past the tick labels.
    void write_axis_name(int edge) const {
        std::fprintf(out_, "%%%% Label on the axes\n");
        const GridPoint& m = edge == 0   ? at(num_phi_ / 2, 0)
                             : edge == 1 ? at(num_phi_ / 2, num_theta_ - 1)
                             : edge == 2 ? at(0, num_theta_ / 2)
                                         : at(num_phi_ - 1, num_theta_ / 2);
        if (near_pole(edge, m)) return;
        const Point2 pos = page(m.theta, m.phi);
        ps_moveto(out_, pos.x, pos.y);
        static const double DISTANCE[4] = {36.0, 32.0, 33.0, 36.0};
        Point2 d;
        if (!outward(edge, m, DISTANCE[edge], d)) return;
        std::fprintf(out_, " %10.5f %10.5f rmoveto\n", d.x, d.y);
        std::fprintf(out_, " gsave %d Sfont\n", s_);
        const double centre = 0.375 - 0.375 * s_;
        if (along_phi(edge)) {
            std::fprintf(out_, " 0.0 %6.1f rmoveto \n", centre);
            std::fprintf(out_, " (f)\n");
            extend_text(frame_, offset_by(pos, d.x, d.y + centre), Face::SYMBOL, s_, "f", 0.0, 0.5);
        } else {
            const double x = edge == 2 ? 25.0 - 2.0 * s_ : 2.0 * s_ - 29.0;
            std::fprintf(out_, " %6.1f %6.1f rmoveto \n", x, centre);
            std::fprintf(out_, " (q)\n");
            extend_text(frame_, offset_by(pos, d.x + x, d.y + centre), Face::SYMBOL, s_, "q", 0.0, 0.5);
        }
        std::fprintf(out_, " cshow grestore\n");
    }

    // The theta ends of a hemisphere are poles, where the edges draw no tick,
    // so their values are written here.
    void write_poles() const {
        std::fprintf(out_, "%%%% Fill in the missing 0.0 and 180.0\n");
        if (p_.begTheta == 0.0) {
            const Point2 pos = page(0.0, 90.0);
            ps_moveto(out_, pos.x, pos.y + 0.2);
            std::fprintf(out_, " gsave 90.0 rotate %6.1f %6.1f rmoveto\n", static_cast<double>(p_.tick_label_size),
                         b_);
            std::fprintf(out_, " (0.0) rshow grestore\n");
            label_extent(Point2{pos.x, pos.y + 0.2}, p_.tick_label_size, b_, 90.0, "0.0", true);
        }
        if (p_.endTheta == 180.0) {
            const Point2 pos = page(180.0, 90.0);
            ps_moveto(out_, pos.x, pos.y);
            std::fprintf(out_, " gsave 90.0 rotate -10.0 %6.1f rmoveto\n", b_);
            std::fprintf(out_, " (180.0) rshow grestore\n");
            label_extent(pos, -10.0, b_, 90.0, "180.0", true);
        }
    }

    void middle_label(int i, Point2 tip, Point2 d, double phi) const {
        const LabelAngle la = label_angle(d);
        if (tracing() && (i == 0 || i == num_phi_ - 1)) std::printf("X %f\n", la.a);
        const std::string text = number(la.flipped ? "%7.1f" : "%-7.1f", phi);
        if (horizontal(la.a)) {
            label_extent(tip, la.flipped ? -2.0 : 2.0, b_, 0.0, text, la.flipped);
            if (la.flipped) {
                std::fprintf(out_, " -2.0 %6.1f rmoveto \n", b_);
                std::fprintf(out_, " (%7.1f)\n", phi);
                std::fprintf(out_, " rshow moveto\n");
            } else {
                std::fprintf(out_, " 2.0 %6.1f rmoveto \n", b_);
                std::fprintf(out_, " (%-7.1f)\n", phi);
                std::fprintf(out_, " show moveto\n");
            }
            return;
        }
        std::fprintf(out_, " gsave\n");
        std::fprintf(out_, " %7.2f\n", la.a);
        // The first and last labels of the column sit beside the ends of the
        // diameter and are pushed clear of the edge labels there.
        const double clear = -b_ - 0.2 * p_.tick_label_size;
        if (i == 0) {
            std::fprintf(out_, " rotate 2.0 %6.1f rmoveto\n", clear);
            label_extent(tip, 2.0, clear, la.a, text, la.flipped);
        } else if (i == num_phi_ - 1) {
            if (p_.endPhi >= 270.0)
                std::fprintf(out_, " rotate -2.0  2.0 rmoveto\n");
            else
                std::fprintf(out_, " rotate -2.0  %6.1f rmoveto\n", clear);
            label_extent(tip, -2.0, p_.endPhi >= 270.0 ? 2.0 : clear, la.a, text, la.flipped);
        } else {
            std::fprintf(out_, la.flipped ? " rotate -2.0 %6.1f rmoveto\n" : " rotate 2.0 %6.1f rmoveto\n", b_);
            label_extent(tip, la.flipped ? -2.0 : 2.0, b_, la.a, text, la.flipped);
        }
        if (la.flipped) {
            std::fprintf(out_, " (%7.1f)\n", phi);
            std::fprintf(out_, " rshow grestore moveto\n");
        } else {
            std::fprintf(out_, " (%-7.1f)\n", phi);
            std::fprintf(out_, " show grestore moveto\n");
        }
    }

    // On a hemisphere the equator (theta 90) crosses the plot; it carries its
    // own phi scale, since the phi edges collapse into the poles.
    void write_middle_column() const {
        std::fprintf(out_, " gsave 0.3 setlinewidth\n");
        const int j = num_theta_ / 2;
        for (int i = 0;;) {
            const GridPoint& pt = at(i, j);
            const Point2 pos = page(pt.theta, pt.phi);
            path_point(pos, i == 0, THIN_REACH);
            if (pt.theta <= 175.0) {
                const Point2 from = polar2stprj_scale(frame_, p_.polar, pt.theta, pt.phi);
                const Point2 to = polar2stprj_scale(frame_, p_.polar, pt.theta + OUTWARD_SHIFT, pt.phi);
                Point2 d;
                if (scaled_direction(from, to, i % labelfrq_ == 0 ? 5.0 : 3.0, false, d)) {
                    std::fprintf(out_, " currentpoint\n");
                    std::fprintf(out_, " %10.5f %10.5f rlineto\n", d.x, d.y);
                    const Point2 tip = offset_by(pos, d.x, d.y);
                    extend(frame_, tip, THIN_REACH);
                    if (i % labelfrq_ == 0)
                        middle_label(i, tip, d, pt.phi);
                    else
                        std::fprintf(out_, " moveto\n");
                }
            }
            if (num_phi_ - 1 - i < step_) break;
            i += step_;
        }
        std::fprintf(out_, " stroke grestore\n");
    }

    // The phi arrow runs beside the equator from the phi start, on the side
    // away from the equator's ticks, and points toward increasing phi. Its group stays
    // open for the theta arrow, which closes it.
    void write_phi_arrow() const {
        std::fprintf(out_, "%%%% Draw the arrow of Phi\n");
        std::fprintf(out_, " gsave %d Sfont 0.5 setlinewidth\n", s_);
        const long long j = num_theta_ / 2 - step_;
        const long long i_tail = step_ / 2;
        const long long i_tip = 2LL * labelfrq_;
        const long long i_name = step_ + 2LL * labelfrq_;
        const long long j_name = num_theta_ / 2 - step_ / 2;
        // A region too small to hold the arrow goes without it.
        if (!has(i_tail, j) || !has(i_tip, j) || !has(i_name, j_name)) return;
        const double lift = 0.04 * s_;
        const GridPoint& tail = at(static_cast<int>(i_tail), static_cast<int>(j));
        const GridPoint& tip = at(static_cast<int>(i_tip), static_cast<int>(j));
        const Point2 from = page(tail.theta - lift, tail.phi);
        const Point2 to = page(tip.theta - lift, tip.phi);
        ps_moveto(out_, from.x, from.y);
        std::fprintf(out_, " %10.4f inch %10.4f inch lineto currentpoint\n", to.x, to.y);
        extend(frame_, from, THIN_REACH);
        extend(frame_, to, THIN_REACH);
        // Increasing phi runs to the left on the page in these two cases.
        if ((p_.polar == PolarConvention::FROM_X && p_.begPhi >= 180.0) || (p_.polar == PolarConvention::FROM_Y && p_.begPhi < 180.0)) {
            std::fprintf(out_, " 5.0000  1.1000 rlineto moveto\n");
            std::fprintf(out_, " 5.1000 -0.8000 rlineto\n");
            head_extent(to, {5.0, 1.1}, {5.1, -0.8});
        } else {
            std::fprintf(out_, " -5.1000  -0.8000 rlineto moveto\n");
            std::fprintf(out_, " -5.0000   1.3000 rlineto\n");
            head_extent(to, {-5.1, -0.8}, {-5.0, 1.3});
        }
        const GridPoint& name = at(static_cast<int>(i_name), static_cast<int>(j_name));
        const Point2 npos = page(name.theta, name.phi);
        ps_moveto(out_, npos.x, npos.y);
        std::fprintf(out_, " (f) show stroke\n");
        extend_text(frame_, npos, Face::SYMBOL, s_, "f");
    }

    // The theta arrow is an arc just outside the rim of a half sphere, beside
    // the phi end that lies on the rim: ten degrees of theta ending at about
    // the equator, pointing toward increasing theta.
    void write_theta_arrow() const {
        const bool half_sphere =
            (p_.begPhi == 0.0 && p_.endPhi == 180.0) || (p_.begPhi == 180.0 && p_.endPhi == 360.0);
        // The rim is the last phi row under the first convention, the first
        // under the second.
        const int row = p_.polar == PolarConvention::FROM_X ? num_phi_ - 1 : 0;
        const long long j0 = p_.polar == PolarConvention::FROM_X ? num_theta_ - num_theta_ / 2 : num_theta_ / 2;
        const long long ja = j0 - 2LL * labelfrq_ - step_;
        const long long jb = ja + 2LL * labelfrq_;
        if (!half_sphere || !has(row, ja) || !has(row, jb)) {
            std::fprintf(out_, " grestore\n");
            return;
        }
        std::fprintf(out_, "%%%% Draw the arrow of Theta\n");
        const GridPoint& a = at(row, static_cast<int>(ja));
        const GridPoint& b = at(row, static_cast<int>(jb));
        const double r = 3.27 + 0.03 * s_;
        const Point2 rim = polar2stprj(p_.polar, a.theta, a.phi);
        ps_moveto(out_, frame_.ps_xcent + r * rim.x, frame_.ps_ycent + r * rim.y);
        extend(frame_, Point2{frame_.ps_xcent + r * rim.x, frame_.ps_ycent + r * rim.y}, THIN_REACH);
        if (p_.endPhi == 360.0)
            head_extent(arc_extent(r, a.theta + 90.0, b.theta + 90.0, true), {1.4, 5.0}, {-0.9, 5.0});
        else
            head_extent(arc_extent(r, 90.0 - a.theta, 90.0 + 0.05 * s_ - b.theta, false), {-1.1, 5.0}, {0.9, 5.1});
        if (p_.endPhi == 360.0) {
            std::fprintf(out_, " %10.4f inch %10.4f inch %10.4f inch %10.3f %10.3f arc currentpoint\n",
                         frame_.ps_xcent, frame_.ps_ycent, r, a.theta + 90.0, b.theta + 90.0);
            std::fprintf(out_, "  1.4000  5.0000 rlineto moveto\n");
            std::fprintf(out_, " currentpoint\n");
            std::fprintf(out_, " -0.9000  5.0000 rlineto\n");
        } else {
            std::fprintf(out_, " %10.4f inch %10.4f inch %10.4f inch %10.3f %10.3f arcn currentpoint\n",
                         frame_.ps_xcent, frame_.ps_ycent, r, 90.0 - a.theta, 90.0 + 0.05 * s_ - b.theta);
            std::fprintf(out_, " -1.1000  5.0000 rlineto moveto\n");
            std::fprintf(out_, " currentpoint\n");
            std::fprintf(out_, "  0.9000  5.1000 rlineto\n");
        }
        std::fprintf(out_, " stroke grestore\n");
    }

    // What the arc of the theta arrow adds to the page's extent: radius r
    // inches round the plot centre from angle `from` to `to` (degrees),
    // counterclockwise as arc draws it or clockwise as arcn. Returns its end.
    Point2 arc_extent(double r, double from, double to, bool counterclockwise) const {
        if (counterclockwise)
            while (to < from) to += 360.0;
        else
            while (to > from) to -= 360.0;
        constexpr int PIECES = 32;
        Point2 end{};
        for (int k = 0; k <= PIECES; ++k) {
            const double a = (from + (to - from) * k / PIECES) * DEG2RAD;
            end = Point2{frame_.ps_xcent + r * std::cos(a), frame_.ps_ycent + r * std::sin(a)};
            extend(frame_, end, THIN_REACH);
        }
        return end;
    }

    // The two strokes of an arrow's head from its tip, points.
    void head_extent(Point2 tip, Point2 one, Point2 other) const {
        extend(frame_, offset_by(tip, one.x, one.y), THIN_REACH);
        extend(frame_, offset_by(tip, other.x, other.y), THIN_REACH);
    }

    // Dashed curves every five degrees inside the region, at the grid's own
    // resolution.
    void write_dashed_grid() const {
        std::fprintf(out_, "%%%% Draw the grid dash lines\n");
        std::fprintf(out_, " gsave 0.3 setlinewidth [1 2] 0 setdash\n");
        for (int i = 1; i <= num_phi_ - 2; ++i) {
            if (i % labelfrq_ != 0) continue;
            for (int j = 0; j < num_theta_; ++j) curve_point(at(i, j), j == 0);
            std::fprintf(out_, " stroke\n");
        }
        for (int j = 1; j <= num_theta_ - 2; ++j) {
            if (j % labelfrq_ != 0) continue;
            for (int i = 0; i < num_phi_; ++i) curve_point(at(i, j), i == 0);
            std::fprintf(out_, " stroke\n");
        }
        std::fprintf(out_, " grestore\n");
        std::fprintf(out_, "%%%% End of Drawing the Grids\n");
    }

    void curve_point(const GridPoint& pt, bool first) const {
        path_point(page(pt.theta, pt.phi), first, THIN_REACH);
    }

    // A point of a path: where it starts or the line to it, its reach on
    // the page's extent.
    void path_point(const Point2& pos, bool first, double reach) const {
        if (first)
            ps_moveto(out_, pos.x, pos.y);
        else
            ps_lineto(out_, pos.x, pos.y);
        extend(frame_, pos, reach);
    }

    std::FILE* out_;
    const PolarGrid& grid_;
    const PsParams& frame_;
    const RunOptions& p_;
    const int num_phi_;
    const int num_theta_;
    const int step_;      // grid steps in one degree
    const int labelfrq_;  // grid steps in five degrees
    const double b_;      // label baseline offset that centres text on its tick
    const int s_;         // size of the axis symbols
};

}  // namespace

std::vector<Point2> region_outline(const PolarGrid& grid, const PsParams& frame, const RunOptions& options) {
    GridWriter writer(nullptr, grid, frame, options);
    if (!writer.drawable()) return {};
    return writer.outline();
}

void ps_grids(std::FILE* out, const PolarGrid& grid, const PsParams& frame, const RunOptions& options) {
    GridWriter writer(out, grid, frame, options);
    if (!writer.drawable()) return;
    writer.write();
}

}  // namespace talvex
