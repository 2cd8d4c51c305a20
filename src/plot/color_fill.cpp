#include "plot/color_fill.h"

#include <cmath>

#include "atoms/color_residues.h"
#include "core/fatal.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "plot/colors.h"
#include "plot/page_extent.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

// Methods 6 to 11: a distance to the second structure.
bool distance_method(ColorMethod m) { return needs_second_structure(m); }

// Methods 4 and 5: white at zero, deepening toward red for negative and blue
// for positive density (method 5 the other way round).
Rgb density_color(double v, const ColorScale& s, const RunOptions& options) {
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

Rgb gradient(double t, const RunOptions& options) {
    return get_rgb_gradient(is_reversed(options.color_method) ? 1.0 - t : t, options.color_mid_point, options.color_min);
}

// The colour of one cell by the run's method; false when the method leaves
// the cell empty.
bool method_color(const GridPoint& g, size_t index, const FillSources& sources, const ColorScale& s,
                  const RunOptions& options, Rgb& rgb) {
    const std::vector<PdbAtom>* atoms = sources.atoms;
    const bool has_atom = g.atom >= 0 && atoms != nullptr && static_cast<size_t>(g.atom) < atoms->size();
    // Distances are shown only inside the scale, spread over its width.
    auto distance_color = [&](double v) {
        if (!(s.d_min <= v && v <= s.d_max)) return false;
        rgb = gradient((v - s.d_min) / (s.d_max - s.d_min), options);
        return true;
    };
    switch (options.color_method) {
        case ColorMethod::RESIDUE_TYPE:
            if (!has_atom) return false;
            rgb = get_rgb(get_res_color((*atoms)[static_cast<size_t>(g.atom)].res_name));
            return true;
        case ColorMethod::RADIUS:
        case ColorMethod::RADIUS_REVERSED: {
            if (g.radius == 0.0) return false;
            double t = 0.0;
            if (g.radius >= s.d_max) t = 1.0;
            else if (g.radius > s.d_min) t = (g.radius - s.d_min) / (s.d_max - s.d_min);
            rgb = gradient(t, options);
            return true;
        }
        case ColorMethod::DENSITY:
        case ColorMethod::DENSITY_REVERSED:
            if (g.value == 0.0) return false;
            rgb = density_color(g.value, s, options);
            return true;
        case ColorMethod::SURFACE_GAP:
        case ColorMethod::SURFACE_GAP_REVERSED:
        case ColorMethod::SURFACE_TO_ATOM:
        case ColorMethod::SURFACE_TO_ATOM_REVERSED: {
            const std::vector<double>* d = sources.surface_distance;
            return distance_color(d != nullptr && index < d->size() ? (*d)[index] : g.value);
        }
        case ColorMethod::ATOM_TO_ATOM:
        case ColorMethod::ATOM_TO_ATOM_REVERSED:
            return has_atom && distance_color((*atoms)[static_cast<size_t>(g.atom)].distance);
        case ColorMethod::NONE:
            return false;
    }
    return false;
}

void write_rectangle_fill(std::FILE* out, const Rgb& rgb) {
    ps_rgb(out, rgb, " closepath", " setrgbcolor fill grestore\n");
}

}  // namespace

bool color_scale(const RunOptions& options, double data_low, double data_high, ColorScale& scale) {
    scale = {options.d_min, options.d_max};
    const bool open_low = options.d_min == -UNSET, open_high = options.d_max == UNSET;
    if (open_low || open_high) {
        if (!(data_low <= data_high)) return false;
        if (open_low) scale.d_min = data_low;
        if (open_high) scale.d_max = data_high;
    }
    // Methods 6 to 11 divide by the width of the range; 2 and 3 need it not
    // to be upside down. Methods 4 and 5 measure each side from zero.
    const ColorMethod method = options.color_method;
    const bool empty = distance_method(method) ? !(scale.d_min < scale.d_max) : !(scale.d_min <= scale.d_max);
    if (!colors_by_density(method) && empty) {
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
    for (long i = 0; i < num_phi; ++i) {
        for (long j = 0; j < num_theta; ++j) {
            const size_t index = static_cast<size_t>(i * num_theta + j);
            if (index >= grid.size()) break;
            const GridPoint& g = grid[index];
            Rgb rgb{0.0, 0.0, 0.0};
            bool filled = false;
            if (by_file && g.atom >= 0)
                filled = match_color_resid(*sources.atoms, g.atom, *sources.color_records, rgb.red, rgb.green,
                                           rgb.blue) == 1;
            if (!filled && sources.by_method) filled = method_color(g, index, sources, scale, options, rgb);
            if (!filled) continue;

            // The patch reaches half a step each way, but not beyond the
            // plot region at its outer rows and columns.
            const double t_lo = j == 0 ? g.theta : g.theta - h;
            const double t_hi = j == num_theta - 1 ? g.theta : g.theta + h;
            const double p_lo = i == 0 ? g.phi : g.phi - h;
            const double p_hi = i == num_phi - 1 ? g.phi : g.phi + h;
            std::fprintf(out, " gsave\n newpath\n");
            const Point2 c0 = polar2ps(frame, options.polar, t_lo, p_lo);
            const Point2 c1 = polar2ps(frame, options.polar, t_hi, p_lo);
            const Point2 c2 = polar2ps(frame, options.polar, t_hi, p_hi);
            const Point2 c3 = polar2ps(frame, options.polar, t_lo, p_hi);
            ps_moveto(out, c0.x, c0.y);
            ps_lineto(out, c1.x, c1.y);
            ps_lineto(out, c2.x, c2.y);
            ps_lineto(out, c3.x, c3.y);
            write_rectangle_fill(out, rgb);
            for (const Point2& c : {c0, c1, c2, c3}) extend(frame, c, 0.0);
        }
    }
    std::fprintf(out, "%%%% End of Coloring the square of the resiude\n");
}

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

    std::fprintf(out, "%%%% Fill the Color\n");
    const ColorMethod method = options.color_method;
    const double c = options.color_min;
    for (int k = 0; k < 500; ++k) {
        Rgb rgb;
        if (colors_by_density(method)) {
            // Negative densities on the left, white at the middle, positive
            // on the right.
            const double t = k <= 250 ? (250.0 - k) / 250.0 : (k - 250.0) / 250.0;
            const double q = (1.0 - c) * (1.0 - t) + c;
            const bool red = (k <= 250) == (method == ColorMethod::DENSITY);
            rgb = red ? Rgb{1.0, q, q} : Rgb{q, q, 1.0};
        } else {
            rgb = gradient(k / 500.0, options);
        }
        const double left = x0 + 0.002 * k, right = x0 + 0.002 * (k + 1);
        std::fprintf(out, " gsave\n newpath\n");
        ps_moveto(out, left, y0);
        ps_lineto(out, left, y0 + 0.25);
        ps_lineto(out, right, y0 + 0.25);
        ps_lineto(out, right, y0);
        write_rectangle_fill(out, rgb);
    }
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
    if (colors_by_density(method)) {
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
}

}  // namespace talvex
