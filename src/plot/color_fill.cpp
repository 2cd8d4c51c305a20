#include "plot/color_fill.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "atoms/color_residues.h"
#include "core/fatal.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "plot/colormaps.h"
#include "plot/colors.h"
#include "plot/page_extent.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

// Methods 6 to 11: a distance to the second structure.
bool distance_method(ColorMethod m) { return needs_second_structure(m); }

// The run's named map, nullptr for the program's own gradients.
const ColorMap* run_colormap(const RunOptions& options) {
    return options.colormap.empty() ? nullptr : find_colormap(options.colormap);
}

// Densities with the white-centred gradient or a diverging map: 0 in the
// middle, each sign spread from there to its own end of the scale.
bool centred_on_zero(const RunOptions& options, const ColorMap* map) {
    return colors_by_density(options.color_method) && (map == nullptr || map->diverging);
}

// A named map at t, the other way round for the reversed methods.
Rgb map_color(const ColorMap& map, double t, const RunOptions& options) {
    return colormap_color(map, is_reversed(options.color_method) ? 1.0 - t : t);
}

// Where a density lies on a named map: with a sequential map its place in
// [d_min, d_max]; with a diverging one each sign measured from 0 to its end,
// so that 0 takes the neutral middle. Values beyond the ends clamp to them.
double density_position(double v, const ColorScale& s, const ColorMap& map) {
    if (map.diverging) {
        if (v >= 0.0) return v >= s.d_max ? 1.0 : 0.5 + 0.5 * v / s.d_max;
        return v <= s.d_min ? 0.0 : 0.5 - 0.5 * v / s.d_min;
    }
    if (v >= s.d_max) return 1.0;
    return v > s.d_min ? (v - s.d_min) / (s.d_max - s.d_min) : 0.0;
}

// Methods 4 and 5: white at zero, deepening toward red for negative and blue
// for positive density (method 5 the other way round); with a named map, the
// map's colour at the density's place.
Rgb density_color(double v, const ColorScale& s, const RunOptions& options, const ColorMap* map) {
    if (map != nullptr) return map_color(*map, density_position(v, s, *map), options);
    const double c = options.color_min;
    double t;
    Rgb rgb;
    if (v >= 0.0) {
        t = v >= s.d_max ? 1.0 : v / s.d_max;
        const double q = (1.0 - c) * (1.0 - t) + c;
        rgb = {q, q, 1.0};
    } else {
        t = v <= s.d_min ? 1.0 : v / s.d_min;
        const double q = (1.0 - c) * (1.0 - t) + c;
        rgb = {1.0, q, q};
    }
    if (options.color_method == ColorMethod::DENSITY_REVERSED) {
        if (tracing()) std::printf("rgb origianal %f %f %f ", rgb.red, rgb.green, rgb.blue);
        std::swap(rgb.red, rgb.blue);
        if (tracing()) std::printf("rgb switched %f %f %f\n", rgb.red, rgb.green, rgb.blue);
    }
    return rgb;
}

Rgb gradient(double t, const RunOptions& options, const ColorMap* map) {
    if (map != nullptr) return map_color(*map, t, options);
    return get_rgb_gradient(is_reversed(options.color_method) ? 1.0 - t : t, options.color_mid_point, options.color_min);
}

// The colour of one cell by the run's method; false when the method leaves
// the cell empty.
bool method_color(size_t index, const FillSources& sources, const ColorScale& s, const RunOptions& options,
                  const ColorMap* map, Rgb& rgb) {
    const std::vector<PdbAtom>* atoms = sources.atoms;
    const Roadmap* roadmap = sources.roadmap;
    const int atom = roadmap != nullptr && index < roadmap->size() ? roadmap->atom[index] : -1;
    const bool has_atom = atom >= 0 && atoms != nullptr && static_cast<size_t>(atom) < atoms->size();
    const auto per_direction = [index](const PerDirection<double>* values, double& v) {
        if (values == nullptr || index >= values->size()) return false;
        v = (*values)[index];
        return true;
    };
    // Distances are shown only inside the scale, spread over its width.
    auto distance_color = [&](double v) {
        if (!(s.d_min <= v && v <= s.d_max)) return false;
        rgb = gradient((v - s.d_min) / (s.d_max - s.d_min), options, map);
        return true;
    };
    switch (options.color_method) {
        case ColorMethod::RESIDUE_TYPE:
            if (!has_atom) return false;
            rgb = get_rgb(get_res_color((*atoms)[static_cast<size_t>(atom)].res_name));
            return true;
        case ColorMethod::RADIUS:
        case ColorMethod::RADIUS_REVERSED: {
            if (roadmap == nullptr || index >= roadmap->size()) return false;
            const double radius = roadmap->radius[index];
            if (radius == 0.0) return false;
            double t = 0.0;
            if (radius >= s.d_max) t = 1.0;
            else if (radius > s.d_min) t = (radius - s.d_min) / (s.d_max - s.d_min);
            rgb = gradient(t, options, map);
            return true;
        }
        case ColorMethod::DENSITY:
        case ColorMethod::DENSITY_REVERSED: {
            // 0 is also what a direction without a sample in the map holds.
            double v = 0.0;
            if (!per_direction(sources.density, v) || v == 0.0) return false;
            rgb = density_color(v, s, options, map);
            return true;
        }
        case ColorMethod::SURFACE_GAP:
        case ColorMethod::SURFACE_GAP_REVERSED:
        case ColorMethod::SURFACE_TO_ATOM:
        case ColorMethod::SURFACE_TO_ATOM_REVERSED: {
            double v = 0.0;
            return per_direction(sources.surface_distance, v) && distance_color(v);
        }
        case ColorMethod::ATOM_TO_ATOM:
        case ColorMethod::ATOM_TO_ATOM_REVERSED: {
            const std::vector<double>* d = sources.atom_distance;
            return has_atom && d != nullptr && static_cast<size_t>(atom) < d->size() &&
                   distance_color((*d)[static_cast<size_t>(atom)]);
        }
        case ColorMethod::NONE:
            return false;
    }
    return false;
}

// A colour as the fills write it: " r g b", four decimals each. Components
// are clamped to [0, 1] as setrgbcolor takes them, so that no colour-file
// value, however written, puts more than a number of that form on the page.
struct ColorText {
    char text[32];
    size_t size = 0;  // 0: no colour

    ColorText() = default;
    explicit ColorText(const Rgb& rgb) {
        char* p = text;
        for (double v : {rgb.red, rgb.green, rgb.blue}) {
            char digits[FIXED_ROOM];
            const size_t n = static_cast<size_t>(put_fixed(digits, std::fmin(std::fmax(v, 0.0), 1.0), 0, 4) - digits);
            *p++ = ' ';
            std::memcpy(p, digits, n);
            p += n;
        }
        size = static_cast<size_t>(p - text);
    }
    bool operator==(const ColorText& o) const { return size == o.size && std::memcmp(text, o.text, size) == 0; }
};

// One cell of a row: filled or not, and in which colour.
struct Cell {
    bool filled = false;
    ColorText color;
};

// How far the reach into a later cell keeps off a side of that cell that
// borders the paper or a cell painted before, as a share of the half step.
constexpr double INSET = 0.25;

// The polygons of the fill: the page's points in inches through a local
// scale, and three short names for moveto, lineto and "set the colour and
// fill", so that a cell costs a few numbers. A corner that lies within
// STRAIGHT of the line joining the corners kept on either side of it adds
// nothing that shows (a twentieth of a pixel at 200 dpi) and is left out.
constexpr double STRAIGHT = 2.5e-4;  // inches
constexpr size_t MAX_PASSED = 64;    // corners one line may stand for

class FillWriter {
public:
    FillWriter(std::FILE* out, const PsParams& frame, PolarConvention polar) : out_(out), frame_(frame), polar_(polar) {
        std::fputs(" gsave 72 72 scale 3 dict begin /m /moveto load def /l /lineto load def"
                   " /f {setrgbcolor fill} bind def\n",
                   out_);
    }
    void finish() { std::fputs(" end grestore\n", out_); }
    FillWriter(const FillWriter&) = delete;
    FillWriter& operator=(const FillWriter&) = delete;

    // The next corner of the polygon, at (theta, phi); one at the angles of
    // the last is left out. A corner that only follows the curve of an
    // outline lying `hidden` degrees of phi inside cells painted later (the
    // far side of a reach) may stray from it by half of that.
    void corner(double theta, double phi, double hidden = 0.0) {
        if (!angles_.empty() && angles_.back().theta == theta && angles_.back().phi == phi) return;
        angles_.push_back({theta, phi});
        hidden_.push_back(hidden);
    }

    // The polygon of the corners given since the last one, in the colour.
    void fill(const ColorText& color) {
        placed_.resize(angles_.size());
        slack_.resize(angles_.size());
        for (size_t k = 0; k < angles_.size(); ++k) {
            const Polar a = angles_[k];
            placed_[k] = polar2ps(frame_, polar_, a.theta, a.phi);
            slack_[k] = STRAIGHT;
            if (hidden_[k] > 0.0) {
                const Point2 inner = polar2ps(frame_, polar_, a.theta, a.phi - hidden_[k]);
                slack_[k] = std::fmax(STRAIGHT, 0.5 * std::hypot(inner.x - placed_[k].x, inner.y - placed_[k].y));
            }
        }
        kept_.clear();
        for (size_t k = 0; k < placed_.size(); ++k) {
            // The last kept corner gives way to this one when it and the
            // corners passed over before it lie on the line from the corner
            // kept before it to this one (a bounded look back).
            if (kept_.size() >= 2 && k - kept_[kept_.size() - 2] <= MAX_PASSED) {
                const size_t from = kept_[kept_.size() - 2];
                bool straight = true;
                for (size_t q = from + 1; q < k && straight; ++q)
                    straight = off_line(placed_[q], placed_[from], placed_[k]) <= slack_[q];
                if (straight) {
                    kept_.back() = k;
                    continue;
                }
            }
            kept_.push_back(k);
        }
        // The last kept corner against the line that closes the polygon.
        while (kept_.size() > 3) {
            const size_t from = kept_[kept_.size() - 2];
            bool straight = true;
            for (size_t q = from + 1; q < placed_.size() && straight; ++q)
                straight = off_line(placed_[q], placed_[from], placed_[kept_[0]]) <= slack_[q];
            if (!straight) break;
            kept_.pop_back();
        }
        std::string& line = line_;
        line.assign(color.text, color.size);
        for (size_t k = 0; k < kept_.size(); ++k) {
            const Point2 at = placed_[kept_[k]];
            extend(frame_, at, 0.0);
            line += ' ';
            append_fixed(line, at.x, 0, 4);
            line += ' ';
            append_fixed(line, at.y, 0, 4);
            line += k == 0 ? " m" : " l";
            // Lines of a few corners each, well under the 255 characters
            // a PostScript line should keep to.
            if (k % 6 == 5 && k + 1 < kept_.size()) line += '\n';
        }
        line += " f\n";
        std::fwrite(line.data(), 1, line.size(), out_);
        angles_.clear();
        hidden_.clear();
    }

private:
    // How far p lies from the segment from a to b.
    static double off_line(Point2 p, Point2 a, Point2 b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        double u = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
        u = std::fmin(1.0, std::fmax(0.0, u));
        return std::hypot(p.x - (a.x + u * dx), p.y - (a.y + u * dy));
    }

    std::FILE* out_;
    const PsParams& frame_;
    PolarConvention polar_;
    std::vector<Polar> angles_;
    std::vector<double> hidden_;
    std::vector<Point2> placed_;
    std::vector<double> slack_;
    std::vector<size_t> kept_;
    std::string line_;
};

}  // namespace

bool color_scale(const RunOptions& options, double data_low, double data_high, ColorScale& scale) {
    scale = {options.d_min, options.d_max};
    const bool open_low = options.d_min == -UNSET, open_high = options.d_max == UNSET;
    if (open_low || open_high) {
        if (!(data_low <= data_high)) return false;
        if (open_low) scale.d_min = data_low;
        if (open_high) scale.d_max = data_high;
    }
    // Methods 6 to 11 divide by the width of the range; 2 and 3, and the
    // densities on a sequential map, need it not to be upside down. The
    // densities centred on zero measure each side from zero.
    const ColorMethod method = options.color_method;
    const bool empty = distance_method(method) ? !(scale.d_min < scale.d_max) : !(scale.d_min <= scale.d_max);
    if (!centred_on_zero(options, run_colormap(options)) && empty) {
        print_refusal("The colour range from d_min %.3f to d_max %.3f is empty, no gradient can be formed;"
                      " please check -dmin and -dmax\n",
                      scale.d_min, scale.d_max);
        error_exit(59);
    }
    return true;
}

void ps_color(std::FILE* out, const PolarGrid& grid, const FillSources& sources, const ColorScale& scale,
              const PsParams& frame, const RunOptions& options) {
    if (tracing())
        std::printf("color mode %d color_resid %d\n", sources.by_method ? method_number(options.color_method) : -1,
                    options.color_by_file ? 1 : 0);
    std::fprintf(out, "%%%% Color the square of residues\n");
    const long num_phi = grid.num_phi();
    const long num_theta = grid.num_theta();
    const double h = options.delta_angle * 0.5;
    const bool by_file = options.color_by_file && sources.atoms != nullptr && sources.color_records != nullptr;
    const ColorMap* map = run_colormap(options);
    if (static_cast<size_t>(num_phi) * static_cast<size_t>(num_theta) > grid.size()) {
        std::fprintf(out, "%%%% End of Coloring the square of the resiude\n");
        return;
    }

    // The cells of row i, in the order the trace prints them.
    const auto color_row = [&](long i, std::vector<Cell>& row) {
        row.assign(static_cast<size_t>(num_theta), Cell{});
        for (long j = 0; j < num_theta; ++j) {
            const size_t index = static_cast<size_t>(i * num_theta + j);
            const int atom = sources.roadmap != nullptr && index < sources.roadmap->size() ? sources.roadmap->atom[index]
                                                                                          : -1;
            Rgb rgb{0.0, 0.0, 0.0};
            bool filled = false;
            if (by_file && atom >= 0)
                filled = match_color_resid(*sources.atoms, atom, *sources.color_records, rgb.red, rgb.green,
                                           rgb.blue) == 1;
            if (!filled && sources.by_method) filled = method_color(index, sources, scale, options, map, rgb);
            if (!filled) continue;
            row[static_cast<size_t>(j)].filled = true;
            row[static_cast<size_t>(j)].color = ColorText(rgb);
        }
    };

    // Each run of cells of one colour along a row is one polygon. Every
    // patch reaches half a step each way, but not beyond the plot region at
    // its outer rows and columns.
    //
    // Renderers that smooth edges blend a shape's edge pixels with what lies
    // under them, so two patches that merely abut leave the paper showing
    // through a hairline between them. A run therefore also reaches halfway
    // into the filled cell after it and into the filled cells under it
    // (and diagonally, where the four cells round a corner are filled):
    // those are painted later and cover the reach, so the edge pixels of a
    // later cell blend with the colour of the cell before it instead of the
    // paper. A reach keeps off the sides of its cell that border the paper
    // or a cell painted before, by INSET of a half step, so that no third
    // colour shows along an edge; it may touch a side shared with a filled
    // cell painted later, which the cell's own reach covers again, and so
    // goes the whole way under where the cell beyond is filled: where
    // cells are narrower than a pixel (round a pole) every pixel is then
    // covered twice over.
    const double reach = h * 0.5;
    const double inset = h * INSET;
    FillWriter writer(out, frame, options.polar);
    std::vector<Cell> row, below, beyond;
    if (num_phi > 0) color_row(0, row);
    if (num_phi > 1) color_row(1, below);
    for (long i = 0; i < num_phi; ++i) {
        if (i + 1 >= num_phi) below.assign(static_cast<size_t>(num_theta), Cell{});
        if (i + 2 < num_phi) color_row(i + 2, beyond);
        else beyond.assign(static_cast<size_t>(num_theta), Cell{});
        const auto at = [&](long j) -> const GridPoint& { return grid[static_cast<size_t>(i * num_theta + j)]; };
        const auto t_lo = [&](long j) { return j == 0 ? at(j).theta : at(j).theta - h; };
        const auto t_hi = [&](long j) { return j == num_theta - 1 ? at(j).theta : at(j).theta + h; };
        const auto p_lo = [&](long j) { return i == 0 ? at(j).phi : at(j).phi - h; };
        const auto p_hi = [&](long j) { return i == num_phi - 1 ? at(j).phi : at(j).phi + h; };
        const auto filled = [&](long j) { return j >= 0 && j < num_theta && row[static_cast<size_t>(j)].filled; };
        const auto under = [&](long j) { return j >= 0 && j < num_theta && below[static_cast<size_t>(j)].filled; };
        // How far the reach goes into the cell under cell j.
        const auto depth = [&](long j) {
            if (!beyond[static_cast<size_t>(j)].filled) return reach;
            return grid[static_cast<size_t>((i + 1) * num_theta + j)].phi + h - p_hi(j);
        };
        for (long first = 0; first < num_theta;) {
            if (!filled(first)) {
                ++first;
                continue;
            }
            const ColorText& color = row[static_cast<size_t>(first)].color;
            long last = first;
            while (filled(last + 1) && row[static_cast<size_t>(last + 1)].color == color) ++last;
            const double right = t_hi(last), top = p_lo(last), bottom = p_hi(last);
            // Along the top, then the reach into the cell after the run:
            // its sides that keep off a side of that cell slope away from
            // the corner they start at, so that they meet that side at the
            // corner alone.
            for (long j = first; j <= last; ++j) writer.corner(t_lo(j), p_lo(j));
            writer.corner(right, top);
            const bool corner_filled = filled(last + 1) && under(last) && under(last + 1);
            if (filled(last + 1)) {
                writer.corner(right + reach, top + inset);
                if (corner_filled) {
                    writer.corner(right + reach, bottom + depth(last + 1));
                } else {
                    writer.corner(right + reach, under(last + 1) ? bottom : bottom - inset);
                    writer.corner(right, bottom);
                }
            }
            // Back along the bottom: the reach under each stretch of cells
            // with filled cells below, keeping off the sides of those cells
            // that border blank ones.
            for (long j = last; j >= first; --j) {
                const double end = j == last ? right : t_lo(j + 1);
                if (!under(j)) {
                    writer.corner(end, p_hi(j));
                    writer.corner(t_lo(j), p_hi(j));
                    continue;
                }
                if ((j == last && corner_filled) || (j < last && under(j + 1))) {
                    writer.corner(end, p_hi(j) + depth(j), reach);
                } else {
                    writer.corner(end, p_hi(j));
                    writer.corner(end - (j == last && under(last + 1) ? 0.0 : inset), p_hi(j) + depth(j));
                }
                if (j == first || !under(j - 1)) {
                    writer.corner(t_lo(j) + (j == first && under(first - 1) ? 0.0 : inset), p_hi(j) + depth(j));
                    writer.corner(t_lo(j), p_hi(j));
                } else {
                    writer.corner(t_lo(j), p_hi(j) + depth(j), reach);
                }
            }
            writer.fill(color);
            first = last + 1;
        }
        row.swap(below);
        below.swap(beyond);
    }
    writer.finish();
    std::fprintf(out, "%%%% End of Coloring the square of the resiude\n");
}

namespace {

// Text of the command line, UTF-8 or Latin-1, as bytes of the Latin-1
// encoding the bar's title is set in: a character beyond it becomes '?',
// and so does a control character; a byte that starts no UTF-8 character
// is taken as Latin-1.
std::string latin1_text(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
            ++p;
            continue;
        }
        // The length of the UTF-8 sequence c starts, 0 for none.
        const int length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        int k = 1;
        while (k < length && (p[k] & 0xc0) == 0x80) ++k;
        if (length == 0 || k < length || c < 0xc2) {
            out += c >= 0xa0 ? static_cast<char>(c) : '?';
            ++p;
            continue;
        }
        const unsigned code = length == 2 ? ((c & 0x1fu) << 6) | (p[1] & 0x3fu) : 0x100;
        out += code >= 0xa0 && code <= 0xff ? static_cast<char>(code) : '?';
        p += length;
    }
    return out;
}

// The bar's title: --bar-title, else with a named map the quantity the
// method draws; none for the program's own gradients.
std::string bar_title(const RunOptions& options) {
    if (options.bar_title.given()) return latin1_text(options.bar_title.c_str());
    if (options.colormap.empty()) return "";
    if (colors_by_density(options.color_method)) return "density";
    if (colors_by_radius(options.color_method)) return "radius in \xc5";  // the Angstrom sign in Latin-1
    return "distance in \xc5";
}

}  // namespace

void ps_color_bar(std::FILE* out, const PsParams& frame, const ColorScale& scale, const RunOptions& options) {
    const double bottom = frame.ps_ycent + (frame.prj_ymin - frame.y_cent) * frame.scalexy;
    const double x0 = frame.ps_xcent + 2.0;
    const double y0 = bottom - 0.75;
    const Rgb tick = get_rgb(options.tick_label_color);
    std::fprintf(out, "%%%% Start of Color Scale Bar\n");
    std::fprintf(out, "%%%% Draw the square with ticks\n");
    std::fprintf(out, " %8.4f %8.4f %8.4f setrgbcolor\n", tick.red, tick.green, tick.blue);
    std::fprintf(out, "%%%% End of Color Scale Bar\n");
    std::fprintf(out, " 1.0 setlinewidth %d TRfont\n", options.tick_label_size);
    std::fprintf(out, "%%%% Draw the square\n");
    ps_moveto(out, x0, y0);
    ps_lineto(out, x0 + 1.0, y0);
    ps_lineto(out, x0 + 1.0, y0 + 0.25);
    ps_lineto(out, x0, y0 + 0.25);
    ps_lineto(out, x0, y0);
    for (int k = 0; k <= 10; ++k) {
        const double x = x0 + k / 10.0;
        ps_moveto(out, x, y0);
        ps_lineto(out, x, y0 - (k % 5 == 0 ? 0.03 : 0.01));
    }
    // The square and its ticks, a point wide.
    extend(frame, Point2{x0, y0 + 0.25}, 1.0);
    extend(frame, Point2{x0 + 1.0, y0 - 0.03}, 1.0);
    std::fprintf(out, " stroke\n");
    std::fprintf(out, "%%%% End Draw the square\n");

    // 500 strips; each reaches to the bar's right end and the next paints
    // over it, so that no two strips merely abut (see ps_color). A strip of
    // the colour before it adds nothing.
    std::fprintf(out, "%%%% Fill the Color\n");
    std::fputs(" gsave 72 72 scale\n", out);
    const ColorMethod method = options.color_method;
    const ColorMap* map = run_colormap(options);
    const bool centred = centred_on_zero(options, map);
    const double c = options.color_min;
    ColorText previous;
    std::string line;
    for (int k = 0; k < 500; ++k) {
        Rgb rgb;
        if (map != nullptr) {
            // A named map at the strip's middle, so that the end strips
            // show the table's end colours.
            rgb = map_color(*map, (k + 0.5) / 500.0, options);
        } else if (centred) {
            // Negative densities on the left, white at the middle, positive
            // on the right.
            const double t = k <= 250 ? (250.0 - k) / 250.0 : (k - 250.0) / 250.0;
            const double q = (1.0 - c) * (1.0 - t) + c;
            const bool red = (k <= 250) == (method == ColorMethod::DENSITY);
            rgb = red ? Rgb{1.0, q, q} : Rgb{q, q, 1.0};
        } else {
            rgb = gradient(k / 500.0, options, nullptr);
        }
        const ColorText color(rgb);
        if (color == previous) continue;
        previous = color;
        const double left = x0 + 0.002 * k;
        line.assign(color.text, color.size);
        line += " setrgbcolor ";
        append_fixed(line, left, 0, 4);
        line += ' ';
        append_fixed(line, y0, 0, 4);
        line += ' ';
        append_fixed(line, x0 + 1.0 - left, 0, 4);
        line += " 0.25 rectfill\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fputs(" grestore\n", out);
    std::fprintf(out, "%%%% End Fill the Color\n");

    std::fprintf(out, "%%%% Show Label\n");
    std::fprintf(out, " gsave %d Sfont\n", options.tick_label_size + 2);
    const double y = y0 - 0.2;
    const double size = options.tick_label_size + 2;
    // The labels as shown, measured in the Symbol font they are set in.
    const auto label = [&](double x, const char* format, double value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        extend_text(frame, Point2{x, y}, Face::SYMBOL, size, text);
    };
    ps_moveto(out, x0 - 0.2, y);
    std::fprintf(out, std::fabs(scale.d_min) >= 1000.0 ? " ( %#7.2G )show\n" : " ( %7.2f )show\n", scale.d_min);
    label(x0 - 0.2, std::fabs(scale.d_min) >= 1000.0 ? " %#7.2G " : " %7.2f ", scale.d_min);
    if (centred) {
        ps_moveto(out, x0 + 0.3, y);
        const bool wide = std::fabs(scale.d_min) > 1000.0 || std::fabs(scale.d_max) > 1000.0;
        std::fprintf(out, wide ? " ( %#7.2G )show\n" : " ( %7.2f )show\n", 0.0);
        label(x0 + 0.3, wide ? " %#7.2G " : " %7.2f ", 0.0);
    }
    ps_moveto(out, x0 + 0.8, y);
    label(x0 + 0.8, std::fabs(scale.d_max) >= 1000.0 ? " %#7.2G " : " %7.2f ", scale.d_max);
    if (std::fabs(scale.d_max) >= 1000.0)
        std::fprintf(out, " ( %#7.2G )show grestore\n", scale.d_max);
    else
        std::fprintf(out, " ( %7.2f )show\n grestore\n", scale.d_max);
    std::fprintf(out, "%%%% End Show Label\n");

    // The title a line under the labels, centred on the bar, in Times-Roman
    // with the Latin-1 characters (the Angstrom sign among them) encoded.
    const std::string title = bar_title(options);
    if (title.empty()) return;
    const Point2 at{x0 + 0.5, y - 1.25 * size / POINTS_PER_INCH};
    std::fprintf(out, "%%%% Bar Title\n");
    std::fputs(" gsave /Times-Roman findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall\n"
               " /Encoding ISOLatin1Encoding def currentdict end /Times-Roman-ISOLatin1 exch definefont pop\n",
               out);
    std::fprintf(out, " /Times-Roman-ISOLatin1 findfont %g scalefont setfont\n", size);
    ps_moveto(out, at.x, at.y);
    std::fprintf(out, " (%s) cshow grestore\n", ps_escape(title.c_str()).c_str());
    extend_text(frame, at, Face::TIMES_LATIN1, size, title, 0.0, 0.5);
    std::fprintf(out, "%%%% End Bar Title\n");
}

}  // namespace talvex
