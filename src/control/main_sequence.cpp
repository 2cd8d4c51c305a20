#include "control/main_sequence.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "control/blank_results.h"
#include "control/command_line.h"
#include "control/help.h"
#include "control/inputs.h"
#include "control/outputs.h"
#include "control/page_conversion.h"
#include "control/page_data.h"
#include "control/particle_frame.h"
#include "control/reports.h"
#include "control/settle_options.h"
#include "core/fatal.h"
#include "core/polar_grid.h"
#include "core/run_options.h"
#include "core/verbosity.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "plot/axes.h"
#include "plot/color_fill.h"
#include "plot/colormaps.h"
#include "plot/contour.h"
#include "plot/grid.h"
#include "plot/marks.h"
#include "plot/ps_document.h"
#include "radial/map_report.h"
#include "radial/radial_sampling.h"
#include "roadmap/distance.h"
#include "roadmap/roadmap_plot.h"
#include "roadmap/surface.h"

namespace talvex {

namespace {

// A grid point costs about 80 bytes over a run (its direction, its cached
// ray, its roadmap atom, copy and radius, the main map's value there), and
// 8 more for each other map or distance a page keeps; 16 million of them (a
// step of 0.01 degree over 40 x 40 degrees) take about 1.3 GB. A finer request is answered like a
// failed allocation rather than left to exhaust the machine.
constexpr long long MAX_GRID_POINTS = 16000000;

// The command line, read and settled: the options every later stage reads.
RunOptions read_options(int argc, char** argv, const Clock& started, AxisSymbolTable& symbols) {
    RunOptions options = run_options_template();
    const int rc = parse_command_line(argc, argv, options);
    if (rc != 0) {
        help(options.version, options.last_modified, section_of_code(rc));
        error_exit(rc);
    }
    take_standard_output_for_page(options);
    if (reporting()) {
        print_clock_line("Started at", started);
        help(options.version, options.last_modified, HelpSection::BANNER);
    }
    settle_options(options, symbols);
    return options;
}

// Methods 10 and 11: every model atom's distance to the nearest atom of the
// second structure, reported with their range.
void atom_distances(RunInputs& in, const RunOptions& options) {
    in.atom_distance = measure_atom_distances(in.roadmap_atoms, in.against_atoms, options.threads);
    ValueRange& range = in.atom_distance_range;
    for (const double d : in.atom_distance) {
        if (tracing()) std::printf("%f %f %f \n", d, in.roadmap_atom_ranges.R_low, in.roadmap_atom_ranges.R_high);
        range.add(d);
    }
    std::printf("*******************   PDB distance calculation    *******************\n");
    std::printf("PDB file: %s\n", options.pdb_file.c_str());
    std::printf("Number of Atoms: %d\n", static_cast<int>(in.roadmap_atoms.size()));
    std::printf("Against PDB file: %s\n", options.against_pdb_file.c_str());
    std::printf("Number of Atoms: %d\n", static_cast<int>(in.against_atoms.size()));
    std::printf("Shortest Distnace Range: %8.3f - %8.3f\n", range.low, range.high);
}

// The maps, the models, the colour file and the matrix file, in this order,
// each with its report.
RunInputs read_inputs(const RunOptions& options, AxisSymbolTable& symbols) {
    RunInputs in;
    if (options.map_on) {
        const char* name = options.positional[0].c_str();
        in.main_map = std::make_unique<MapData>(
            read_map_input(name, options.map, {3, 34, 35, "Not enough memory to hold the density map,Aborting!!!\n"},
                           options.threads, options.center_maps));
        if (reporting()) {
            std::printf("*******************   Map Input    *******************\n");
            std::printf("  Filename :    %s\n", name);
            print_map_params(in.main_map->header);
        }
    }
    if (options.add_map_n() >= 1) {
        try {
            in.add_maps.reserve(options.add_maps.size());
        } catch (const std::bad_alloc&) {
            print_refusal("Not enough memory to hold the additional density map, Aborting!!!\n");
            error_exit(49);
        }
        for (int x = 0; x < options.add_map_n(); ++x)
            in.add_maps.push_back(read_map_input(options.add_map_files[static_cast<size_t>(x)].c_str(),
                                                 options.add_maps[static_cast<size_t>(x)],
                                                 {48, 49, 50,
                                                  "Not enough memory to hold the additional density map,Aborting!!!\n"},
                                                 options.threads, options.center_maps));
        if (reporting()) {
            for (int x = 0; x < options.add_map_n(); ++x) {
                std::printf("***************  Additional Map %d Input  ****************\n", x);
                std::printf("  Filename :    %s\n", in.add_maps[static_cast<size_t>(x)].file);
                print_map_params(in.add_maps[static_cast<size_t>(x)].header);
            }
        }
    }
    // Under --center the models are read about the particle centre, which
    // the operators give: the matrix file comes before them.
    Vec3 model_origin{0.0, 0.0, 0.0};
    if (options.center_maps) {
        if (options.matrix_given) in.matrices = read_matrix_input(options);
        model_origin = centre_model_frame(options, in.main_map.get(), in.add_maps, in.matrices);
    }
    if (needs_second_structure(options.color_method)) {
        AtomRanges against_ranges;
        in.against_atoms = read_pdb_input(
            options.against_pdb_file.c_str(), against_ranges, options,
            {"Can not open the against PDB file of %s\n", "Not enough memory to read-in the against pdb,Aborting!!!\n",
             "Zero atom was read from the against PDB file %s, Aborting!!!\n",
             "*******************  Against PDB Input    *******************\n"},
            model_origin);
    }
    if (options.pdb_given)
        in.roadmap_atoms = read_pdb_input(options.pdb_file.c_str(), in.roadmap_atom_ranges, options,
                                          {"Can not open the PDB file of %s\n",
                                           "Not enough memory to read-in the pdb,Aborting!!!\n",
                                           "Zero atom was read from the PDB file %s, Aborting!!!\n",
                                           "*******************   PDB Input    *******************\n"},
                                          model_origin);
    if (colors_by_atom_to_atom(options.color_method)) atom_distances(in, options);
    if (options.color_by_file) in.color_records = read_color_input(options);
    if (options.matrix_given) {
        if (!options.center_maps) in.matrices = read_matrix_input(options);
        if (options.plot_axis != 0) in.axes = symmetry_axes_input(in.matrices, options, symbols);
    }
    warn_options_without_operators(options, in.matrices);
    if (in.main_map) warn_operators_off_map(options, *in.main_map, in.matrices);
    return in;
}

PolarGrid make_polar_grid(const RunOptions& options) {
    const int num_phi = grid_count(options.begPhi, options.endPhi, options.delta_angle);
    const int num_theta = grid_count(options.begTheta, options.endTheta, options.delta_angle);
    const auto no_memory = [&]() {
        print_refusal("Not enough memory to save the polar grid data,Aborting!!!\n");
        std::printf("Please use -d -pmin, -pmax, -tmin or tmax to reduce grid points!!!\n");
        // What to change, for the reader of standard error: the step.
        const auto along = [&](double beg, double end) { return std::floor((end - beg) / options.delta_angle + 1.5); };
        const double directions = along(options.begPhi, options.endPhi) * along(options.begTheta, options.endTheta);
        const std::string most = directions > MAX_GRID_POINTS
                                     ? "the " + std::to_string(MAX_GRID_POINTS) + " a run can hold"
                                     : "the memory holds";
        char reason[320];
        std::snprintf(reason, sizeof reason,
                      "The step -D %g is too small: %.4g directions over the plot region are more than %s; choose a "
                      "larger step or a smaller region (-Pbeg, -Pend, -Tbeg, -Tend)",
                      options.delta_angle, directions, most.c_str());
        keep_refusal_reason(reason);
        error_exit(36);
    };
    if (static_cast<long long>(num_phi) * num_theta > MAX_GRID_POINTS) no_memory();
    PolarGrid grid;
    try {
        grid = PolarGrid(num_phi, num_theta);
    } catch (const std::bad_alloc&) {
        no_memory();
    }
    for (int i = 0; i < num_phi; ++i) {
        for (int j = 0; j < num_theta; ++j) {
            GridPoint& g = grid.at(i, j);
            g.theta = options.begTheta + j * options.delta_angle;
            g.phi = options.begPhi + i * options.delta_angle;
        }
    }
    return grid;
}

// The colour fill of the method and the colour file, and its colour bar.
void draw_colors(std::FILE* out, const PageData& d, const RunOptions& options, const RunInputs& in,
                 const PolarGrid& grid, const PsParams& frame) {
    if (!d.colors.fill) return;
    FillSources sources;
    sources.atoms = &in.roadmap_atoms;
    sources.color_records = &in.color_records;
    sources.roadmap = d.roadmap();
    if (d.main_map) sources.density = &d.main_map->values;
    if (d.distances() != nullptr) sources.surface_distance = &d.distances()->value;
    sources.atom_distance = &in.atom_distance;
    sources.by_method = d.colors.by_method;
    ps_color(out, grid, sources, d.colors.scale, frame, options);
    if (d.colors.bar) ps_color_bar(out, frame, d.colors.scale, options);
}

// A page as drawn: where its header keeps room for the bounding box, and
// how far its drawing reached.
struct DrawnPage {
    BoundingBoxSlot slot;
    PageExtent extent;
};

// The page: header and frame with the information block, colours, roadmap,
// the main map's contours, each additional map's contours, the grid, the
// symmetry axes and the user's marks.
// (ps_axes moves the phi of an axis at the region's edge onto the region's
// side, in the run's table of axes.)
DrawnPage draw_page(std::FILE* out, const PageData& d, const RunOptions& options, RunInputs& in,
                    const PolarGrid& grid, const AxisSymbolTable& symbols) {
    DrawnPage drawn;
    PsParams frame{};
    frame.extent = &drawn.extent;
    drawn.slot = ps_header(out, options, symbols);
    RunSummary summary;
    if (in.main_map) {
        summary.map_header = &in.main_map->header;
        summary.map_settings = &in.main_map->settings;
    }
    summary.atom_n = static_cast<int>(in.roadmap_atoms.size());
    summary.skew_n = in.matrices.skew_n;
    summary.ncs_n = in.matrices.ncs_n;
    summary.roadmap_n = d.roadmap_n();
    summary.atoms = d.shown_atoms;
    summary.density = d.shown_density;
    ps_init(out, grid, frame, options, summary);
    draw_colors(out, d, options, in, grid, frame);
    if (d.roadmap() != nullptr) ps_roadmap(out, grid, *d.roadmap(), d.patches(), in.roadmap_atoms, frame, options);
    if (d.main_map)
        ps_contour(out, grid, d.main_map->values, frame, in.main_map->settings, options.polar, options.threads);
    for (size_t x = 0; x < d.add_maps.size(); ++x) {
        if (!d.add_maps[x]) continue;
        ps_contour(out, grid, d.add_maps[x]->values, frame, in.add_maps[x].settings, options.polar, options.threads);
    }
    ps_grids(out, grid, frame, options);
    if (options.plot_axis != 0) ps_axes(out, frame, in.axes, options, region_outline(grid, frame, options));
    if (!options.axes.empty()) ps_add_axes(out, frame, options);
    if (!options.lines.empty()) ps_add_lines(out, frame, options);
    if (!options.labels.empty()) ps_add_labels(out, frame, options);
    std::fprintf(out, " showpage\n");
    return drawn;
}

// The bounding box of a drawn page goes into the room its header kept; a
// page that cannot be written over (a pipe, a device) has it at its end,
// where the header's "(atend)" points.
void settle_bounding_box(OutputPage& page, const DrawnPage& drawn) {
    if (!page.rewrite(drawn.slot.offset, bounding_box_lines(drawn.extent, true)))
        ps_trailer(page.stream(), drawn.extent);
}

// The run from the command line to the last page; returns the status of a
// complete run or -h.
int run_steps(int argc, char** argv) {
    const Clock started = read_clock();
    verbose = REPORTS;
    AxisSymbolTable symbols;
    const RunOptions options = read_options(argc, argv, started, symbols);
    check_page_conversion(options);
    check_page_path(options.output_word());
    RunInputs inputs = read_inputs(options, symbols);
    warn_undrawn_maps(options, inputs.main_map.get(), inputs.add_maps);
    PolarGrid grid = make_polar_grid(options);
    limits_report(options, inputs.main_map ? inputs.main_map->settings : options.map, grid);

    // One page, or with -Q one more for each NCS operator, each computed
    // before its file is made. A page gets its name only once every byte of
    // it is written; one that any failure leaves unfinished leaves no trace,
    // and the pages before it stay.
    const std::string output_word = options.output_word();
    const int pages = options.all_ncs ? inputs.matrices.ncs_n + 1 : 1;
    check_outputs_apart(options, output_word, pages);
    std::shared_ptr<const SurfaceRecords> surface;  // found on the first page
    for (int page = 0; page < pages; ++page) {
        const std::string name = page_name(output_word, page);
        if (name.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name_too_long(name);
        const PageData data = compute_page(page, options, inputs, grid, surface);
        surface = data.surface;
        OutputPage out(name);
        const PageFormat format = page_format(name);
        if (format == PageFormat::POSTSCRIPT) {
            settle_bounding_box(out, draw_page(out.stream(), data, options, inputs, grid, symbols));
        } else {
            // A .pdf or .png page: the PostScript page in a scratch file,
            // which ghostscript turns into the page named.
            OutputPage postscript(OutputPage::Scratch{name});
            settle_bounding_box(postscript, draw_page(postscript.stream(), data, options, inputs, grid, symbols));
            if (const int error = postscript.finish()) postscript.refuse_unwritten(error);
            convert_page(postscript, format, options.png_dpi != 0 ? options.png_dpi : DEFAULT_PNG_DPI,
                         options.gs_timeout, out);
        }
        if (const int error = out.finish()) out.refuse_unwritten(error);
    }

    std::printf("*******************      End       *******************\n");
    if (reporting()) print_clock_line("Ended at", read_clock());
    return options.exit_zero ? RUN_COMPLETE_EXIT_ZERO : RUN_COMPLETE;
}

// What a stage throws past its own handling ends the run like a refusal,
// with its message and a code of its own, never as an abort: an allocation
// that failed where none was foreseen (71), or a fault of the program
// itself (70). The page being written has been taken away by then.
int guarded_run(int argc, char** argv) {
    try {
        return run_steps(argc, argv);
    } catch (const ProcessExit&) {
        throw;
    } catch (const std::bad_alloc&) {
        print_refusal("Not enough memory to finish the run,Aborting!!!\n");
        error_exit(OUT_OF_MEMORY);
    } catch (const std::exception& e) {
        print_refusal("The run stopped on an internal error (%s), Aborting!!!\n", e.what());
        error_exit(INTERNAL_ERROR);
    } catch (...) {
        print_refusal("The run stopped on an internal error, Aborting!!!\n");
        error_exit(INTERNAL_ERROR);
    }
}

// A pipe whose reader went away (talvex -h | head -1) reports an error on
// its writing end.
bool standard_output_reader_gone() {
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

// The end of every run: standard output written out and checked, then the
// reason of a refusal as the last line of standard error. Reports that did
// not all reach a full disk are a failure (75) even when every page is
// written; a reader that went away on purpose is told nothing, but the
// status still says so.
int end_of_run(int status, bool refused) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (!flushed || std::ferror(stdout)) {
        if (!standard_output_reader_gone()) {
            // The reason is known when the last flush is what failed.
            std::fprintf(stderr, "talvex: the reports could not all be written to standard output%s%s\n",
                         !flushed && error != 0 ? ": " : "", !flushed && error != 0 ? std::strerror(error) : "");
        }
        if (!refused) status = REPORTS_NOT_WRITTEN;
        // Callers in the same process (tests, fuzzers) go on using it.
        std::clearerr(stdout);
    }
    if (refused) {
        const char* reason = refusal_reason();
        if (reason[0] != '\0')
            std::fprintf(stderr, "talvex: %s (error code %d)\n", reason, status);
        else
            std::fprintf(stderr, "talvex: error code %d\n", status);
    }
    return status;
}

}  // namespace

int run_talvex(int argc, char** argv) {
    clear_refusal_reason();
    int status = RUN_COMPLETE;
    bool refused = false;
    try {
        status = guarded_run(argc, argv);
    } catch (const ProcessExit& e) {
        status = e.code;
        refused = e.code != 0;
    }
    status = exit_status_of(end_of_run(status, refused));
    give_back_standard_output();
    return status;
}

}  // namespace talvex
