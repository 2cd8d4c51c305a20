#include "plot/contour.h"

#include "plot/ps_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "plot/colors.h"
#include "plot/geodesic.h"
#include "plot/page_extent.h"

namespace talvex {

namespace {

// Segment kind of a triangle, indexed by the signs (-1, 0, +1) of its three
// corners against the level: (s1 + 1) * 9 + (s2 + 1) * 3 + (s3 + 1).
// 0 no segment; 1..3 along a side between two corners on the level;
// 4..6 from a corner on the level to the crossing of the opposite side;
// 7..9 between the crossings of two sides.
constexpr int CASE_TAB[27] = {
    0, 0, 8, 0, 2, 5, 7, 6, 9,  //
    0, 3, 4, 1, 3, 1, 4, 3, 0,  //
    9, 6, 7, 5, 2, 0, 8, 0, 0,  //
};

// Segments shorter than this on the page (inches) are drawn straight; longer
// ones follow their great circle with one piece per this length.
constexpr double ARC_PIECE = 0.1;

// More levels than this in one set is a mistyped step, not a contour plot.
constexpr double MAX_LEVELS = 1e6;

// Bound on the pieces of one arc, for a frame that blows a segment up far
// beyond any page.
constexpr int MAX_ARC_PIECES = 10000;

[[noreturn]] void refuse_no_levels(int number, const ContourSet& set) {
    print_refusal("Contour set %d of the map has a step that gives no levels: start %f end %f step %f\n", number,
                  set.contour_start, set.contour_end, set.contour_step);
    error_exit(37);
}

[[noreturn]] void refuse_too_many(int number, const ContourSet& set) {
    print_refusal("Contour set %d of the map needs more than %.0f levels: start %f end %f step %f\n", number,
                  MAX_LEVELS, set.contour_start, set.contour_end, set.contour_step);
    error_exit(37);
}

// Levels start + k * step for k = 0, 1, ... up to and including the first
// one not below the end; a set that ends below its start has the start
// alone. Each level comes from k, so rounding does not pile up along the
// series. `number` is the 1-based set number for the messages.
std::vector<double> contour_levels(const ContourSet& set, int number) {
    const double start = set.contour_start;
    const double end = set.contour_end;
    const double step = set.contour_step;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(end))
        refuse_no_levels(number, set);

    double span = (end - start) / step;
    if (!std::isfinite(span)) span = end / step - start / step;  // the difference alone overflows
    if (!(span <= MAX_LEVELS)) refuse_too_many(number, set);
    // Room for every level of a rising series; at least the start itself.
    const long long count = span < -2.0 ? 1 : std::max(1LL, static_cast<long long>(span) + 2);

    std::vector<double> levels;
    try {
        levels.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        print_refusal("Not enough memory to generate contour levels,Aborting!!!\n");
        error_exit(37);
    }
    if (tracing())
        std::printf("start %f end %f step %f n_contour_level calculated %d\n", start, end, step,
                    static_cast<int>(count));

    // Rounding may ask for a level beyond the room counted; the array grows
    // then, bounded by the same limit.
    for (long long k = 0;; ++k) {
        const double level = static_cast<double>(k) * step + start;
        if (!std::isfinite(level)) refuse_no_levels(number, set);
        if (static_cast<double>(levels.size()) > MAX_LEVELS) refuse_too_many(number, set);
        try {
            levels.push_back(level);
        } catch (const std::bad_alloc&) {
            print_refusal("Not enough memory to generate contour levels,Aborting!!!\n");
            error_exit(37);
        }
        if (level >= end) break;
    }
    if (tracing()) {
        for (std::size_t k = 0; k < levels.size(); ++k)
            std::printf("contour_levels %d %f\n", static_cast<int>(k), levels[k]);
        std::printf("n_contour_level used %d\n", static_cast<int>(levels.size()) - 1);
    }
    return levels;
}

class ContourWriter {
public:
    ContourWriter(std::FILE* out, const PsParams& frame, PolarConvention polar)
        : out_(out), frame_(frame), polar_(polar), trace_(tracing()) {}

    // Contours the cells of the lattice at every level, walking the phi rows
    // from the last cell row down and each row in rising theta; only the
    // cell rows last_row down to first_row when given.
    void contour_grid(const PolarGrid& grid, const PerDirection<double>& values, int num_phi, int num_theta,
                      const std::vector<double>& levels, int last_row = -1, int first_row = 0) {
        if (num_phi < 2 || num_theta < 2 || levels.empty()) return;
        const std::size_t row = static_cast<std::size_t>(num_theta);
        if (grid.size() / row < static_cast<std::size_t>(num_phi)) return;  // not this lattice's grid
        if (values.size() < grid.size()) return;                              // not this grid's values
        const double lowest = levels.front();
        const double highest = levels.back();
        if (last_row < 0 || last_row > num_phi - 2) last_row = num_phi - 2;
        for (int i = last_row; i >= first_row; --i) {
            const std::size_t first = static_cast<std::size_t>(i) * row;
            const GridPoint* low = grid.data() + first;
            const GridPoint* high = low + row;
            const double* v_low = values.data() + first;
            const double* v_high = v_low + row;
            for (int j = 0; j + 1 < num_theta; ++j) {
                const Corner c1{low[j], v_low[j]};
                const Corner c2{low[j + 1], v_low[j + 1]};
                const Corner c3{high[j + 1], v_high[j + 1]};
                const Corner c4{high[j], v_high[j]};
                const double dmin = std::min(std::min(c1.value, c2.value), std::min(c3.value, c4.value));
                const double dmax = std::max(std::max(c1.value, c2.value), std::max(c3.value, c4.value));
                if (dmax < lowest || dmin > highest) continue;
                // A value that is not a number has no place between levels.
                if (!std::isfinite(c1.value) || !std::isfinite(c2.value) || !std::isfinite(c3.value) ||
                    !std::isfinite(c4.value))
                    continue;
                for (auto it = std::lower_bound(levels.begin(), levels.end(), dmin); it != levels.end() && *it <= dmax;
                     ++it)
                    contour_cell(c1, c2, c3, c4, *it);
            }
        }
    }

private:
    // A corner of a cell: its direction and its value.
    struct Corner {
        const GridPoint& at;
        double value;
    };

    // Splits the cell into four triangles that share its centre, whose value
    // is the mean of the corners, and draws where each crosses the level.
    void contour_cell(const Corner& c1, const Corner& c2, const Corner& c3, const Corner& c4, double level) {
        const Corner* corner[5] = {nullptr, &c1, &c2, &c3, &c4};
        for (int m = 1; m <= 4; ++m) {
            h_[m] = corner[m]->value - level;
            x_[m] = corner[m]->at.theta;
            y_[m] = corner[m]->at.phi;
        }
        h_[0] = (h_[1] + h_[2] + h_[3] + h_[4]) * 0.25;
        if (!std::isfinite(h_[0])) return;  // corners so far apart that their differences overflow
        x_[0] = (c1.at.theta + c2.at.theta) * 0.5;
        y_[0] = (c1.at.phi + c4.at.phi) * 0.5;
        for (int m = 0; m <= 4; ++m) s_[m] = h_[m] > 0.0 ? 1 : (h_[m] < 0.0 ? -1 : 0);

        for (int m = 1; m <= 4; ++m) {
            const int m1 = m;
            const int m2 = 0;
            const int m3 = m == 4 ? 1 : m + 1;
            const int kind = CASE_TAB[(s_[m1] + 1) * 9 + (s_[m2] + 1) * 3 + (s_[m3] + 1)];
            Polar from{}, to{};
            bool ok = true;
            switch (kind) {
                case 0: continue;
                case 1: from = at(m1), to = at(m2); break;
                case 2: from = at(m2), to = at(m3); break;
                case 3: from = at(m3), to = at(m1); break;
                case 4: from = at(m1), ok = crossing(m2, m3, to); break;
                case 5: from = at(m2), ok = crossing(m3, m1, to); break;
                case 6: from = at(m3), ok = crossing(m1, m2, to); break;
                case 7: ok = crossing(m1, m2, from) && crossing(m2, m3, to); break;
                case 8: ok = crossing(m2, m3, from) && crossing(m3, m1, to); break;
                case 9: ok = crossing(m3, m1, from) && crossing(m1, m2, to); break;
                default: ok = false; break;
            }
            if (ok) segment(from, to, level);
        }
    }

    Polar at(int m) const { return {x_[m], y_[m]}; }

    // Where the level crosses the side from p to q, by linear interpolation.
    // The sides asked for have corners on opposite sides of the level, so
    // the divisor cannot vanish; the guard keeps the page clean regardless,
    // as it does for values so large that the products overflow.
    bool crossing(int p, int q, Polar& point) const {
        const double den = h_[q] - h_[p];
        if (den == 0.0) return false;
        point.theta = (h_[q] * x_[p] - h_[p] * x_[q]) / den;
        point.phi = (h_[q] * y_[p] - h_[p] * y_[q]) / den;
        return std::isfinite(point.theta) && std::isfinite(point.phi);
    }

    // A short segment is a straight line on the page; a long one follows its
    // great circle so that contours stay smooth on the curved projection.
    void segment(const Polar& a, const Polar& b, double level) {
        const Point2 p1 = polar2ps(frame_, polar_, a.theta, a.phi);
        const Point2 p2 = polar2ps(frame_, polar_, b.theta, b.phi);
        const double dx = p2.x - p1.x;
        const double dy = p2.y - p1.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (trace_) {
            std::printf("x1y1 %f %f x2y2 %f %f distance %f\n", p1.x, p1.y, p2.x, p2.y, d);
            std::printf("%f %f %f %f %f\n", a.theta, a.phi, b.theta, b.phi, level);
        }
        if (!std::isfinite(d)) return;  // a frame that cannot place the ends
        if (d < ARC_PIECE) {
            PsLines lines;
            lines.point(p1.x, p1.y, 8, "moveto");
            lines.point(p2.x, p2.y, 8, "lineto");
            lines.add(" stroke\n");
            lines.write(out_);
            // No line type is wider than a point.
            extend(frame_, p1, 1.0);
            extend(frame_, p2, 1.0);
            return;
        }
        const double pieces = d / ARC_PIECE;
        const int n = pieces < MAX_ARC_PIECES ? static_cast<int>(pieces) : MAX_ARC_PIECES;
        geodesic_link(out_, frame_, polar_, a.theta, a.phi, b.theta, b.phi, n);
    }

    std::FILE* out_;
    PsParams frame_;
    PolarConvention polar_;
    bool trace_;
    // Corners 1..4 of the cell and its centre 0: value above the level,
    // theta, phi and the sign of the value against the level.
    double h_[5] = {};
    double x_[5] = {};
    double y_[5] = {};
    int s_[5] = {};
};

}  // namespace

bool levels_reach(const ContourSet& set, double low, double high) {
    const double start = set.contour_start, end = set.contour_end, step = set.contour_step;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(end)) return true;
    double span = (end - start) / step;
    if (!std::isfinite(span)) span = end / step - start / step;
    if (!(span <= MAX_LEVELS)) return true;
    // The levels rise: the walk ends at the first above high, or at the end.
    for (long long k = 0; static_cast<double>(k) <= MAX_LEVELS + 1.0; ++k) {
        const double level = static_cast<double>(k) * step + start;
        if (!std::isfinite(level)) return true;
        if (level > high) return false;
        if (level >= low) return true;
        if (level >= end) return false;
    }
    return true;
}

int blank_contour(const MapOptions& map, int set) {
    if (set < 0 || set >= CONTOUR_SETS) return 1;
    return contour_set_free(map.contours[static_cast<std::size_t>(set)]) ? 1 : 0;
}

int ps_contour(std::FILE* out, const PolarGrid& grid, const PerDirection<double>& values, const PsParams& frame,
               const MapOptions& map, PolarConvention polar, int threads) {
    std::fprintf(out, "%%%% Drawing the Coutour of Map\n");
    int in_use = 0;
    while (in_use < CONTOUR_SETS && !blank_contour(map, in_use)) ++in_use;

    // The cell rows in pieces of a few rows, last row first, written on the
    // threads; under the trace, whose lines go with the page's, by this one.
    const long cell_rows = std::max(0, grid.num_phi() - 1);
    const int used = tracing() ? 1 : threads;
    auto contour_pieces = [&](const std::vector<double>& levels) {
        write_in_pieces(out, cell_rows, 8, used, [&](std::FILE* file, long begin, long end) {
            const PieceExtent piece(frame);
            ContourWriter writer(file, piece.frame(), polar);
            writer.contour_grid(grid, values, grid.num_phi(), grid.num_theta(), levels,
                                static_cast<int>(cell_rows - 1 - begin), static_cast<int>(cell_rows - end));
        });
    };
    for (int k = 0; k < in_use; ++k) {
        const ContourSet& set = map.contours[static_cast<std::size_t>(k)];
        std::fprintf(out, " gsave\n");
        std::fprintf(out, "%s", get_linetype(set.line_type).c_str());
        const Rgb c = get_rgb(set.color);
        // No newline: the first drawing command continues the line.
        std::fprintf(out, " %8.4f %8.4f %8.4f setrgbcolor", c.red, c.green, c.blue);
        const std::vector<double> levels = contour_levels(set, k + 1);
        contour_pieces(levels);
        std::fprintf(out, " grestore\n");
    }
    std::fprintf(out, "%%%% End of Drawing the Contour of Map\n");
    return 1;
}

}  // namespace talvex
