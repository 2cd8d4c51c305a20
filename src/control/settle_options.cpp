#include "control/settle_options.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/help.h"
#include "core/fatal.h"
#include "core/polar_grid.h"
#include "core/warning.h"
#include "plot/colormaps.h"
#include "roadmap/distance.h"

namespace talvex {

namespace {

// Refusal of the command line after parsing: message, help section, code.
[[noreturn]] void refuse_command_line(const RunOptions& options, int code, HelpSection help_mode,
                                      const std::string& message) {
    print_refusal("%s", message.c_str());
    help(options.version, options.last_modified, help_mode);
    error_exit(code);
}

// Axis symbols out of range are brought back to the nearest size and fold
// the page can draw.
void correct_axes(RunOptions& options, AxisSymbolTable& symbols) {
    for (AxisRecord& axis : options.axes) {
        if (axis.size <= 0) {
            std::printf("Warning!!!Axis symbel size can not less or equal than zero, reset to 1!!!\n");
            axis.size = 1;
        }
        if (axis.size > 12) {
            std::printf("Warning!!!Axis symbel size can not bigger than %d, reset to %d!!!\n", 12, 12);
            axis.size = 12;
        }
        if (axis.fold < 2) {
            std::printf("Warning!!!Axis fold can not less or equal than 1, reset to 2!!!\n");
            axis.fold = 2;
        }
        if (axis.fold > 6) {
            std::printf("Warning!!!Axis fold can not bigger than %d, reset to %d!!!\n", 6, 6);
            axis.fold = 6;
        }
        symbols.set(axis.fold, axis.size);
    }
}

// Brings one angle of a user line's end into [lo, hi], with the warning of
// the side it left the plot region by.
void clip_line_angle(double& angle, double lo, double hi, const char* below, const char* above, int n) {
    if (angle < lo) {
        std::printf(below, n);
        angle = lo;
    }
    if (angle > hi) {
        std::printf(above, n);
        angle = hi;
    }
}

// User lines are clipped into the plot region, end by end.
void correct_lines(RunOptions& options) {
    for (int n = 0; n < static_cast<int>(options.lines.size()); ++n) {
        LineRecord& line = options.lines[n];
        clip_line_angle(line.theta_start, options.begTheta, options.endTheta,
                        "Warning! start Theta of additional line %d is smaller than begTheta, set to begTheta\n",
                        "Warning! start Theta angle of additional line %d is larger than endTheta, set to endTheta\n", n);
        clip_line_angle(line.phi_start, options.begPhi, options.endPhi,
                        "Warning! start Phi of additional line %d is smaller than begPhi, set to begPhi\n",
                        "Warning! start Phi angle of additional line %d is larger than endPhi, set to endPhi\n", n);
        clip_line_angle(line.theta_end, options.begTheta, options.endTheta,
                        "Warning! end Theta of additional line %d is smaller than begTheta, set to begTheta\n",
                        "Warning! end Theta angle of additional line %d is larger than endTheta, set to endTheta\n", n);
        clip_line_angle(line.phi_end, options.begPhi, options.endPhi,
                        "Warning! end Phi of additional line %d is smaller than begTheta, set to begPhi\n",
                        "Warning! end Phi angle of additional line %d is larger than endTheta, set to endPhi\n", n);
    }
}

// A colour range given on the command line that no fill can use is refused
// before any page is opened, so nothing is moved aside for a page that
// would stop half written.
void check_color_request(const RunOptions& options) {
    const ColorMethod method = options.color_method;
    if ((!options.colormap.empty() || options.bar_title.given()) && !is_gradient(method))
        warn("Warning! --colormap and --bar-title colour and title the gradient of -c 2 to 11, which this run "
             "does not draw: they are not used\n");
    // A sequential map spreads densities over [d_min, d_max] like any other
    // values; the densities' own colours and a diverging map centre them on 0.
    const ColorMap* map = options.colormap.empty() ? nullptr : find_colormap(options.colormap);
    if (colors_by_density(method) && (map == nullptr || map->diverging)) {
        // Density colours run from white at zero to full colour at d_min
        // (negative) and d_max (positive).
        if (options.d_min > 0.0) refuse_command_line(options, 59, HelpSection::MAP_AND_PDB, "Wrong d_min input\n");
        if (options.d_max < 0.0) refuse_command_line(options, 59, HelpSection::MAP_AND_PDB, "Wrong d_max input\n");
        return;
    }
    check_surface_gap_mode(options);
    const bool both = options.d_min != -UNSET && options.d_max != UNSET;
    if (is_gradient(method) && both && !(options.d_min < options.d_max))
        refuse_command_line(options, 5, HelpSection::MAP_AND_PDB, "-dmin and -dmax option error, d_min must be below d_max\n");
}

// What the parser cannot see word by word: a run needs its output name, every
// additional map needs its file, and the plot region must hold a direction.
void check_run_request(const RunOptions& options) {
    if (!options.positional[0].given()) {
        keep_refusal_reason("No file name: a map and the name of the PostScript output, or -O and the name of the "
                            "output, end the command line");
        help(options.version, options.last_modified, HelpSection::SYNOPSIS);
        error_exit(USAGE_ERROR);
    }
    if (options.map_on && !options.positional[1].given())
        refuse_command_line(options, USAGE_ERROR, HelpSection::SYNOPSIS,
                            std::string("No output file name: with a map, the map file ") + options.positional[0].str() +
                                " must be followed by the name of the PostScript output (or use -O to plot without a map)\n");
    const char* output = options.output_word();
    if (std::strlen(output) > static_cast<size_t>(MAX_NAME_LENGTH))
        refuse_command_line(options, 3, HelpSection::MAPS,
                            "The output file name is longer than " + std::to_string(MAX_NAME_LENGTH) + " characters\n");
    for (int x = 0; x < options.add_map_n(); ++x) {
        if (!options.add_map_files[static_cast<size_t>(x)].given())
            refuse_command_line(options, 3, HelpSection::MAPS,
                                "Additional map " + std::to_string(x) + " has no file name, please use -e" +
                                    std::to_string(x) + " to give one\n");
    }
    const double angles[4] = {options.begPhi, options.endPhi, options.begTheta, options.endTheta};
    for (double a : angles) {
        if (!std::isfinite(a)) refuse_command_line(options, 2, HelpSection::PLOT_REGION, "The plot region must be given in finite angles\n");
    }
    if (grid_count(options.begPhi, options.endPhi, options.delta_angle) < 1 ||
        grid_count(options.begTheta, options.endTheta, options.delta_angle) < 1)
        refuse_command_line(options, 2, HelpSection::PLOT_REGION,
                            "The plot region is empty: begPhi must not be above endPhi, nor begTheta above endTheta\n");
    check_color_request(options);
    // -Q moves the main map by each NCS operator, one page each; without a
    // projected map every page would be the first one again.
    if (options.all_ncs && options.matrix_given && !(options.map_on && options.map.projected))
        refuse_command_line(options, 2, HelpSection::PLOT_REGION,
                            "-Q option error, its pages show the main map moved by each NCS operator; without a "
                            "projected map every page would be the same\n");
}

}  // namespace

void settle_options(RunOptions& options, AxisSymbolTable& symbols) {
    correct_axes(options, symbols);
    correct_lines(options);
    check_run_request(options);
}

}  // namespace talvex
