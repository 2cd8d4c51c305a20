#include "plot/color_fill.h"

#include <cmath>

#include "atoms/color_residues.h"
#include "control/fatal.h"
#include "control/verbose.h"
#include "plot/colors.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

bool density_method(int method) { return method == 4 || method == 5; }
bool distance_method(int method) { return method >= 6 && method <= 11; }

// The methods whose gradient runs the other way: blue for the low values.
bool reversed(int method) { return method == 3 || method == 7 || method == 9 || method == 11; }

// Methods 4 and 5: white at zero, deepening toward red for negative and blue
// for positive density (method 5 the other way round).
Rgb density_color(double v, const ColorScale& s, const RunParams& params) {
    const double c = params.color_min;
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
    if (params.color_method == 5) {
        if (verbose >= 99) std::printf("rgb origianal %f %f %f ", rgb.red, rgb.green, rgb.blue);
        std::swap(rgb.red, rgb.blue);
        if (verbose >= 99) std::printf("rgb switched %f %f %f\n", rgb.red, rgb.green, rgb.blue);
    }
    return rgb;
}

Rgb gradient(double t, const RunParams& params) {
    return get_rgb_gradient(reversed(params.color_method) ? 1.0 - t : t, params.color_mid_point, params.color_min);
}

// The colour of one cell by the run's method; false when the method leaves
// the cell empty.
bool method_color(const GridPoint& g, size_t index, const FillSources& sources, const ColorScale& s,
                  const RunParams& params, Rgb& rgb) {
    const int method = params.color_method;
    const std::vector<PdbAtom>* atoms = sources.atoms;
    const bool has_atom = g.atom >= 0 && atoms != nullptr && static_cast<size_t>(g.atom) < atoms->size();
    // Distances are shown only inside the scale, spread over its width.
    auto distance_color = [&](double v) {
        if (!(s.d_min <= v && v <= s.d_max)) return false;
        rgb = gradient((v - s.d_min) / (s.d_max - s.d_min), params);
        return true;
    };
    switch (method) {
        case 1:
            if (!has_atom) return false;
            rgb = get_rgb(get_res_color((*atoms)[static_cast<size_t>(g.atom)].res_name));
            return true;
        case 2:
        case 3: {
            if (g.radius == 0.0) return false;
            double t = 0.0;
            if (g.radius >= s.d_max) t = 1.0;
            else if (g.radius > s.d_min) t = (g.radius - s.d_min) / (s.d_max - s.d_min);
            rgb = gradient(t, params);
            return true;
        }
        case 4:
        case 5:
            if (g.value == 0.0) return false;
            rgb = density_color(g.value, s, params);
            return true;
        case 6:
        case 7:
        case 8:
        case 9: {
            const std::vector<double>* d = sources.surface_distance;
            return distance_color(d != nullptr && index < d->size() ? (*d)[index] : g.value);
        }
        case 10:
        case 11:
            return has_atom && distance_color((*atoms)[static_cast<size_t>(g.atom)].distance);
        default:
            return false;
    }
}

void write_rectangle_fill(std::FILE* out, const Rgb& rgb) {
    std::fprintf(out, " closepath %8.4f %8.4f %8.4f setrgbcolor fill grestore\n", rgb.red, rgb.green, rgb.blue);
}

}  // namespace

bool color_scale(const RunParams& params, double data_low, double data_high, ColorScale& scale) {
    scale = {params.d_min, params.d_max};
    const bool open_low = params.d_min == -UNSET, open_high = params.d_max == UNSET;
    if (open_low || open_high) {
        if (!(data_low <= data_high)) return false;
        if (open_low) scale.d_min = data_low;
        if (open_high) scale.d_max = data_high;
    }
    // Methods 6 to 11 divide by the width of the range; 2 and 3 need it not
    // to be upside down. Methods 4 and 5 measure each side from zero.
    const int method = params.color_method;
    const bool empty = distance_method(method) ? !(scale.d_min < scale.d_max) : !(scale.d_min <= scale.d_max);
    if (!density_method(method) && empty) {
        std::printf("The colour range from d_min %.3f to d_max %.3f is empty, no gradient can be formed;"
                    " please check -dmin and -dmax\n",
                    scale.d_min, scale.d_max);
        error_exit(59);
    }
    return true;
}

void ps_color(std::FILE* out, const PolarGrid& grid, const FillSources& sources, const ColorScale& scale,
              const PsParams& frame, const RunParams& params) {
    if (verbose > 99)
        std::printf("color mode %d color_resid %d\n", sources.by_method ? params.color_method : -1,
                    params.color_by_file);
    if (params.color_method == 0) return;
    std::fprintf(out, "%%%% Color the square of residues\n");
    const long num_phi = std::max(0, params.numPhi);
    const long num_theta = std::max(0, params.numTheta);
    const double h = params.delta_angle * 0.5;
    const bool by_file = params.color_by_file && sources.atoms != nullptr && sources.color_records != nullptr;
    for (long i = 0; i < num_phi; ++i) {
        for (long j = 0; j < num_theta; ++j) {
            const size_t index = static_cast<size_t>(i * num_theta + j);
            if (index >= grid.size()) break;
            const GridPoint& g = grid[index];
            Rgb rgb{0.0, 0.0, 0.0};
            bool filled = false;
            if (by_file && g.atom >= 0)
                filled = match_color_resid(*sources.atoms, g.atom, *sources.color_records, params.color_resid_n,
                                           rgb.red, rgb.green, rgb.blue) == 1;
            if (!filled && sources.by_method) filled = method_color(g, index, sources, scale, params, rgb);
            if (!filled) continue;

            // The patch reaches half a step each way, but not beyond the
            // plot region at its outer rows and columns.
            const double t_lo = j == 0 ? g.theta : g.theta - h;
            const double t_hi = j == num_theta - 1 ? g.theta : g.theta + h;
            const double p_lo = i == 0 ? g.phi : g.phi - h;
            const double p_hi = i == num_phi - 1 ? g.phi : g.phi + h;
            std::fprintf(out, " gsave\n newpath\n");
            const Point2 c0 = polar2ps(frame, params.polar, t_lo, p_lo);
            const Point2 c1 = polar2ps(frame, params.polar, t_hi, p_lo);
            const Point2 c2 = polar2ps(frame, params.polar, t_hi, p_hi);
            const Point2 c3 = polar2ps(frame, params.polar, t_lo, p_hi);
            ps_moveto(out, c0.x, c0.y);
            ps_lineto(out, c1.x, c1.y);
            ps_lineto(out, c2.x, c2.y);
            ps_lineto(out, c3.x, c3.y);
            write_rectangle_fill(out, rgb);
        }
    }
    std::fprintf(out, "%%%% End of Coloring the square of the resiude\n");
}

void ps_color_bar(std::FILE* out, const PsParams& frame, const ColorScale& scale, const RunParams& params) {
    const double bottom = frame.ps_ycent + (frame.prj_ymin - frame.y_cent) * frame.scalexy;
    const double x0 = frame.ps_xcent + 2.0;
    const double y0 = bottom - 0.75;
    const Rgb tick = get_rgb(params.tick_label_color);
    std::fprintf(out, "%%%% Start of Color Scale Bar\n");
    std::fprintf(out, "%%%% Draw the square with ticks\n");
    std::fprintf(out, " %8.4f %8.4f %8.4f setrgbcolor\n", tick.red, tick.green, tick.blue);
    std::fprintf(out, "%%%% End of Color Scale Bar\n");
    std::fprintf(out, " 1.0 setlinewidth %d TRfont\n", params.tick_label_size);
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
    std::fprintf(out, " stroke\n");
    std::fprintf(out, "%%%% End Draw the square\n");

    std::fprintf(out, "%%%% Fill the Color\n");
    const int method = params.color_method;
    const double c = params.color_min;
    for (int k = 0; k < 500; ++k) {
        Rgb rgb;
        if (density_method(method)) {
            // Negative densities on the left, white at the middle, positive
            // on the right.
            const double t = k <= 250 ? (250.0 - k) / 250.0 : (k - 250.0) / 250.0;
            const double q = (1.0 - c) * (1.0 - t) + c;
            const bool red = (k <= 250) == (method == 4);
            rgb = red ? Rgb{1.0, q, q} : Rgb{q, q, 1.0};
        } else {
            rgb = gradient(k / 500.0, params);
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
    std::fprintf(out, " gsave %d Sfont\n", params.tick_label_size + 2);
    const double y = y0 - 0.2;
    ps_moveto(out, x0 - 0.2, y);
    std::fprintf(out, std::fabs(scale.d_min) >= 1000.0 ? " ( %#7.2G )show\n" : " ( %7.2f )show\n", scale.d_min);
    if (density_method(method)) {
        ps_moveto(out, x0 + 0.3, y);
        const bool wide = std::fabs(scale.d_min) > 1000.0 || std::fabs(scale.d_max) > 1000.0;
        std::fprintf(out, wide ? " ( %#7.2G )show\n" : " ( %7.2f )show\n", 0.0);
    }
    ps_moveto(out, x0 + 0.8, y);
    if (std::fabs(scale.d_max) >= 1000.0)
        std::fprintf(out, " ( %#7.2G )show grestore\n", scale.d_max);
    else
        std::fprintf(out, " ( %7.2f )show\n grestore\n", scale.d_max);
    std::fprintf(out, "%%%% End Show Label\n");
}

}  // namespace talvex
