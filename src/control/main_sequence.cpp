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
#include "control/particle_frame.h"
#include "control/reports.h"
#include "core/fatal.h"
#include "core/limits.h"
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

// A grid point costs about 80 bytes over a run (the point, its cached ray,
// the copy of its distance); 16 million of them (a step of 0.01 degree over
// 40 x 40 degrees) take about 1.3 GB. A finer request is answered like a
// failed allocation rather than left to exhaust the machine.
constexpr long long MAX_GRID_POINTS = 16000000;

// Everything a run reads, each once, and what follows from it alone.
struct RunInputs {
    std::unique_ptr<MapData> main_map;  // none under -O
    std::vector<MapData> add_maps;
    std::vector<PdbAtom> against_atoms;  // the second structure (-q)
    std::vector<PdbAtom> roadmap_atoms;  // the model (-p)
    std::vector<PdbAtom> color_records;  // the colour file's residues
    Matrices matrices;
    // The symmetry axes of the operators: read with the matrix file when
    // the page shows them, otherwise worked out when the icosahedral shell
    // first needs them.
    std::vector<AxisRecord> axes;
    // Methods 10 and 11 colour by a property of the atoms, the same on every page.
    ColorScale atom_distance_range{UNSET, -UNSET};
};

// The command line, read and settled: the options every later stage reads.
RunOptions read_options(int argc, char** argv, const Clock& started, AxisSymbolTable& symbols) {
    RunOptions options = run_options_template();
    const int rc = get_inputs(argc, argv, options);
    if (rc != 0) {
        help(options.version, options.last_modified, section_of_code(rc));
        error_exit(rc);
    }
    take_standard_output_for_page(options);
    if (reporting()) {
        printtime("Started at", started);
        help(options.version, options.last_modified, HelpSection::BANNER);
    }
    settle_options(options, symbols);
    return options;
}

// Methods 10 and 11: every roadmap atom's distance to the nearest atom of the
// second structure, reported with their range. Returns the range.
ColorScale atom_distances(std::vector<PdbAtom>& atoms, const std::vector<PdbAtom>& against,
                          const RunOptions& options, Limits& limits) {
    measure_atom_distances(atoms, against, options.threads);
    limits.density_min = UNSET;
    limits.density_max = -UNSET;
    for (const PdbAtom& a : atoms) {
        const double d = a.distance;
        if (tracing()) std::printf("%f %f %f \n", d, limits.R_low, limits.R_high);
        if (d < limits.density_min) limits.density_min = d;
        if (d > limits.density_max) limits.density_max = d;
    }
    std::printf("*******************   PDB distance calculation    *******************\n");
    std::printf("PDB file: %s\n", options.pdb_file);
    std::printf("Number of Atoms: %d\n", static_cast<int>(atoms.size()));
    std::printf("Against PDB file: %s\n", options.against_pdb_file);
    std::printf("Number of Atoms: %d\n", static_cast<int>(against.size()));
    std::printf("Shortest Distnace Range: %8.3f - %8.3f\n", limits.density_min, limits.density_max);
    return {limits.density_min, limits.density_max};
}

// The maps, the models, the colour file and the matrix file, in this order,
// each with its report.
RunInputs read_inputs(const RunOptions& options, AxisSymbolTable& symbols, Limits& limits) {
    RunInputs in;
    if (options.map_on) {
        const char* name = options.positional[0];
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
            in.add_maps.push_back(read_map_input(options.add_map_files[static_cast<size_t>(x)],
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
    init_limits(limits);
    if (needs_second_structure(options.color_method))
        in.against_atoms = read_pdb_input(
            options.against_pdb_file, limits, options,
            {"Can not open the against PDB file of %s\n", "Not enough memory to read-in the against pdb,Aborting!!!\n",
             "Zero atom was read from the against PDB file %s, Aborting!!!\n",
             "*******************  Against PDB Input    *******************\n"},
            model_origin);
    init_limits(limits);
    if (options.pdb_given)
        in.roadmap_atoms = read_pdb_input(options.pdb_file, limits, options,
                                          {"Can not open the PDB file of %s\n",
                                           "Not enough memory to read-in the pdb,Aborting!!!\n",
                                           "Zero atom was read from the PDB file %s, Aborting!!!\n",
                                           "*******************   PDB Input    *******************\n"},
                                          model_origin);
    if (colors_by_atom_to_atom(options.color_method))
        in.atom_distance_range = atom_distances(in.roadmap_atoms, in.against_atoms, options, limits);
    if (options.color_by_file) in.color_records = read_color_input(options);
    if (options.matrix_given) {
        if (!options.center_maps) in.matrices = read_matrix_input(options);
        if (options.plot_axis != 0) in.axes = symmetry_axes_input(in.matrices, options, symbols);
    }
    warn_options_without_operators(options, in.matrices);
    if (in.main_map) warn_operators_off_map(options, *in.main_map, in.matrices);
    return in;
}

// Grid points before any roadmap atom is assigned to them.
void clear_roadmap(PolarGrid& grid, const RunOptions& options) {
    const double radius = options.r_mod == SurfaceMode::OUTERMOST ? 0.0 : UNSET;
    for (GridPoint& g : grid) {
        g.atom = -1;
        g.symm = 0;
        g.radius = radius;
    }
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
            g.value = 0.0;
        }
    }
    clear_roadmap(grid, options);
    return grid;
}

// Sampling on the icosahedral shell needs the symmetry axes; they are found
// the first time it does if the page does not draw them.
void axes_for_icosahedral_shell(const RunOptions& options, RunInputs& in, bool report) {
    if (!in.axes.empty()) return;
    if (!in.matrices.entries.empty()) in.axes = symmetry_axes(in.matrices);
    if (report) std::printf("axis_n: %d\n", static_cast<int>(in.axes.size()));
    if (in.axes.empty()) {
        help(options.version, options.last_modified, HelpSection::MAPS);
        print_refusal("Do not have any axes to search!!! Aborting!!!\n");
        std::printf("-I option requires axes to be calculated from the matrix file!!!\n");
        error_exit(3);
    }
}

// The main map's matrix on page `page`. Page 0 shows the map as the matrix
// file places it; -Q page k moves it by NCS operator k: a map without a
// matrix of its own simply takes the operator's, otherwise the map's matrix
// after the operator, each taken the way its use says, is worked into
// `composed`.
const MatrixEntry* page_map_matrix(const Matrices& m, int page, MatrixEntry& composed) {
    const MatrixEntry* own = m.slot(m.map_matrix);
    if (page == 0) return own;
    const MatrixEntry& op = m.ncs_operator(page - 1);
    if (own == nullptr) return &op;
    composed.transform = compose(as_used(*own), as_used(op));
    composed.use = MatrixUse::FORWARD;
    return &composed;
}

// Methods 2 and 3: the radii of the surface the page shows. The atoms' own
// radii run far inside it (a capsid's inner atoms are never on its outer
// surface) and would leave most of the gradient unused.
ColorScale surface_radius_range(const PolarGrid& grid) {
    ColorScale range{UNSET, -UNSET};
    for (const GridPoint& g : grid) {
        if (g.atom == -1) continue;
        range.d_min = std::min(range.d_min, g.radius);
        range.d_max = std::max(range.d_max, g.radius);
    }
    return range;
}

// Methods 4 and 5: the densities' own colours and a diverging map centre
// the scale on 0 and reach as far as the larger side; a sequential map
// spans the densities of the cells it colours (a direction without a sample
// holds 0 and is left blank).
ColorScale density_range(const PolarGrid& grid, const Limits& limits, const RunOptions& options) {
    const ColorMap* map = options.colormap.empty() ? nullptr : find_colormap(options.colormap);
    if (map == nullptr || map->diverging) return {-limits.density_absmax, limits.density_absmax};
    ColorScale range{UNSET, -UNSET};
    for (const GridPoint& g : grid) {
        if (g.value == 0.0) continue;
        range.d_min = std::min(range.d_min, g.value);
        range.d_max = std::max(range.d_max, g.value);
    }
    return range;
}

// Methods 6 to 9, on one page: the distance of every direction's surface to
// the second structure, reported. Returns the number of atoms (6, 7) or
// directions (8, 9) that gave a distance.
int surface_distances(PolarGrid& grid, const RunInputs& in, const RunOptions& options, Limits& limits) {
    init_limits(limits);
    const int n = measure_surface_distances(grid, in.against_atoms, in.matrices, limits, options);
    if (n > 0) {
        std::printf(options.color_method == ColorMethod::SURFACE_GAP
                        ? "************* Against another PDB Surface distance ***************\n"
                        : "************* Against another PDB atomic distance ***************\n");
        std::printf("Against PDB file: %s\n", options.against_pdb_file);
        std::printf("Number of Atoms: %d\n", n);
        box_range_lines(limits);
        std::printf("Dist range: %8.3f - %8.3f\n", limits.density_min, limits.density_max);
        angle_range_lines(limits);
    } else {
        std::printf("No atom was found in the range!!!\n");
        std::printf("No color will be plotted!!!\n");
    }
    return n;
}

// What one page computes before it is drawn.
struct PageData {
    int roadmap_n = 0;  // atom copies placed
    int dist_n = 0;     // surface distances found (methods 6 to 9)
    bool project_main = false;
    // The range of the data the colour method shows, taken right after the
    // stage that made it: later stages reuse the limits record and the grid
    // points' values.
    ColorScale data_range{UNSET, -UNSET};
    // Methods 6 to 9 with a projected map: the distances, before the map's
    // sampling takes their place in the grid.
    std::vector<double> surface_distance;
};

// The roadmap, the distances and the main map's sampling of page `page`,
// each with its report, and the -v 2 table.
PageData compute_page(int page, const RunOptions& options, RunInputs& in, PolarGrid& grid, Limits& limits) {
    PageData d;
    init_limits(limits);
    if (options.pdb_given) {
        // Each -Q page finds its roadmap afresh: the labels of the page
        // before cleared all but one point of every residue patch.
        if (page > 0) clear_roadmap(grid, options);
        d.roadmap_n = find_surface_atoms(grid, in.roadmap_atoms, in.matrices, limits, options);
        if (d.roadmap_n > 0) {
            std::printf("************* Spherical Roadmap **********************\n");
            std::printf("Number of Atoms: %d\n", d.roadmap_n);
            atom_range_lines(limits);
        } else {
            std::printf("No atom was found in the range!!!\n");
            std::printf("No Spherical Roadmap was plotted!!!\n");
            warn_empty_roadmap(options, in.matrices.ncs_n);
        }
    }
    if (colors_by_radius(options.color_method)) d.data_range = surface_radius_range(grid);
    if (colors_by_atom_to_atom(options.color_method)) d.data_range = in.atom_distance_range;
    d.project_main = options.map.projected && in.main_map != nullptr;
    if (colors_by_surface_distance(options.color_method)) {
        d.dist_n = surface_distances(grid, in, options, limits);
        if (d.dist_n > 0) d.data_range = {limits.density_min, limits.density_max};
        // The main map is sampled into the same field.
        if (d.project_main) {
            d.surface_distance.reserve(grid.size());
            for (const GridPoint& g : grid) d.surface_distance.push_back(g.value);
        }
    }
    if (d.project_main) {
        const MapData& map = *in.main_map;
        if (map.settings.icosahedral_shell) axes_for_icosahedral_shell(options, in, true);
        MatrixEntry composed;
        const SamplingCounts counts =
            radial_map(map, page_map_matrix(in.matrices, page, composed), grid, options, limits, in.matrices, in.axes);
        if (reporting()) {
            std::printf("*******************     Output     *******************\n");
            sampling_report(limits);
        }
        warn_levels_outside(map, -1, counts, limits);
        if (colors_by_density(options.color_method)) d.data_range = density_range(grid, limits, options);
    }
    if (tabling()) ascii_output(grid, in.roadmap_atoms, in.matrices, options);
    return d;
}

// The colour fill of the method and the colour file, and its colour bar.
void draw_colors(std::FILE* out, const PageData& d, const RunOptions& options, const RunInputs& in,
                 const PolarGrid& grid, const PsParams& frame) {
    if (options.color_method == ColorMethod::NONE && !options.color_by_file) return;
    FillSources sources;
    sources.atoms = &in.roadmap_atoms;
    sources.color_records = &in.color_records;
    if (!d.surface_distance.empty()) sources.surface_distance = &d.surface_distance;
    ColorScale scale{0.0, 0.0};
    const bool gradient = is_gradient(options.color_method);
    // "No color will be plotted" when no surface distance was found.
    const bool no_distance = colors_by_surface_distance(options.color_method) && d.dist_n == 0;
    const bool scaled = gradient && !no_distance && color_scale(options, d.data_range.d_min, d.data_range.d_max, scale);
    // A gradient method with nothing to take its range from has no cell to
    // colour; the colour file's residues still are.
    sources.by_method = scaled || !gradient;
    if (sources.by_method || options.color_by_file) ps_color(out, grid, sources, scale, frame, options);
    if (scaled) ps_color_bar(out, frame, scale, options);
}

// A page as drawn: where its header keeps room for the bounding box, and
// how far its drawing reached.
struct DrawnPage {
    BoundingBoxSlot slot;
    PageExtent extent;
};

// The page: header and frame with the information block, colours, roadmap,
// the main map's contours, each additional map sampled and contoured, the
// grid, the symmetry axes and the user's marks.
DrawnPage draw_page(std::FILE* out, const PageData& d, const RunOptions& options, RunInputs& in, PolarGrid& grid,
                    Limits& limits, const AxisSymbolTable& symbols) {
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
    summary.roadmap_n = d.roadmap_n;
    ps_init(out, grid, frame, options, summary, limits);
    draw_colors(out, d, options, in, grid, frame);
    if (options.pdb_given) ps_roadmap(out, grid, in.roadmap_atoms, frame, options);
    if (d.project_main) ps_contour(out, grid, frame, in.main_map->settings, options.polar, options.threads);
    for (int x = 0; x < static_cast<int>(in.add_maps.size()); ++x) {
        const MapData& add_map = in.add_maps[static_cast<size_t>(x)];
        if (!add_map.settings.projected) continue;
        init_limits(limits);
        if (add_map.settings.icosahedral_shell) axes_for_icosahedral_shell(options, in, false);
        const SamplingCounts counts =
            radial_map(add_map, in.matrices.add_map_entry(x), grid, options, limits, in.matrices, in.axes);
        if (reporting()) {
            std::printf("***************  Output additional map %d ***************\n", x);
            sampling_report(limits);
        }
        warn_levels_outside(add_map, x, counts, limits);
        ps_contour(out, grid, frame, add_map.settings, options.polar, options.threads);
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
    const Clock started = clk();
    verbose = REPORTS;
    AxisSymbolTable symbols;
    const RunOptions options = read_options(argc, argv, started, symbols);
    check_page_conversion(options);
    check_page_path(options.output_word());
    Limits limits = fresh_limits();
    RunInputs inputs = read_inputs(options, symbols, limits);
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
    for (int page = 0; page < pages; ++page) {
        const std::string name = page_name(output_word, page);
        if (name.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name_too_long(name);
        const PageData data = compute_page(page, options, inputs, grid, limits);
        OutputPage out(name);
        const PageFormat format = page_format(name);
        if (format == PageFormat::POSTSCRIPT) {
            settle_bounding_box(out, draw_page(out.stream(), data, options, inputs, grid, limits, symbols));
        } else {
            // A .pdf or .png page: the PostScript page in a scratch file,
            // which ghostscript turns into the page named.
            OutputPage postscript(OutputPage::Scratch{name});
            settle_bounding_box(postscript, draw_page(postscript.stream(), data, options, inputs, grid, limits, symbols));
            if (const int error = postscript.finish()) postscript.refuse_unwritten(error);
            convert_page(postscript, format, options.png_dpi != 0 ? options.png_dpi : DEFAULT_PNG_DPI,
                         options.gs_timeout, out);
        }
        if (const int error = out.finish()) out.refuse_unwritten(error);
    }

    std::printf("*******************      End       *******************\n");
    if (reporting()) printtime("Ended at", clk());
    return RUN_COMPLETE;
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
