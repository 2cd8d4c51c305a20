#include "control/main_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/fatal.h"
#include "control/help.h"
#include "control/inputs.h"
#include "control/outputs.h"
#include "control/reports.h"
#include "control/run_params.h"
#include "control/verbose.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "mapio/huge_buffer.h"
#include "plot/axes.h"
#include "plot/color_fill.h"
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

// The wall-clock date and the CPU time of the process and its finished
// children.

// Refusal of the command line after parsing: message, help section, code.
[[noreturn]] void refuse_command_line(const RunParams& params, int code, int help_mode, const std::string& message) {
    std::printf("%s", message.c_str());
    help(params.version, params.last_modified, help_mode);
    error_exit(code);
}

// Axis symbols out of range are brought back to the nearest size and fold
// the page can draw.
void correct_axes(RunParams& params, AxisSymbolTable& symbols) {
    for (AxisRecord& axis : params.axes) {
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
void correct_lines(RunParams& params) {
    for (int n = 0; n < static_cast<int>(params.lines.size()); ++n) {
        LineRecord& line = params.lines[n];
        clip_line_angle(line.theta_start, params.begTheta, params.endTheta,
                        "Warning! start Theta of additional line %d is smaller than begTheta, set to begTheta\n",
                        "Warning! start Theta angle of additional line %d is larger than endTheta, set to endTheta\n", n);
        clip_line_angle(line.phi_start, params.begPhi, params.endPhi,
                        "Warning! start Phi of additional line %d is smaller than begPhi, set to begPhi\n",
                        "Warning! start Phi angle of additional line %d is larger than endPhi, set to endPhi\n", n);
        clip_line_angle(line.theta_end, params.begTheta, params.endTheta,
                        "Warning! end Theta of additional line %d is smaller than begTheta, set to begTheta\n",
                        "Warning! end Theta angle of additional line %d is larger than endTheta, set to endTheta\n", n);
        clip_line_angle(line.phi_end, params.begPhi, params.endPhi,
                        "Warning! end Phi of additional line %d is smaller than begTheta, set to begPhi\n",
                        "Warning! end Phi angle of additional line %d is larger than endTheta, set to endPhi\n", n);
    }
}

// A colour range given on the command line that no fill can use is refused
// before any page is opened, so nothing is moved aside for a page that
// would stop half written.
void check_color_request(const RunParams& params) {
    const int method = params.color_method;
    if (method == 4 || method == 5) {
        // Density colours run from white at zero to full colour at d_min
        // (negative) and d_max (positive).
        if (params.d_min > 0.0) refuse_command_line(params, 59, 5, "Wrong d_min input\n");
        if (params.d_max < 0.0) refuse_command_line(params, 59, 5, "Wrong d_max input\n");
        return;
    }
    check_surface_gap_mode(params);
    const bool both = params.d_min != -UNSET && params.d_max != UNSET;
    if (method >= 2 && method <= 11 && both && !(params.d_min < params.d_max))
        refuse_command_line(params, 5, 5, "-dmin and -dmax option error, d_min must be below d_max\n");
}

// What the parser cannot see word by word: a run needs its output name, every
// additional map needs its file, and the plot region must hold a direction.
void check_run_request(const RunParams& params) {
    if (params.positional[0] == nullptr) {
        help(params.version, params.last_modified, 1);
        error_exit(1);
    }
    if (params.map_on == 1 && params.positional[1] == nullptr)
        refuse_command_line(params, 1, 1,
                            std::string("No output file name: with a map, the map file ") + params.positional[0] +
                                " must be followed by the name of the PostScript output (or use -O to plot without a map)\n");
    const char* output = params.positional[params.map_on == 1 ? 1 : 0];
    if (std::strlen(output) > static_cast<size_t>(MAX_NAME_LENGTH))
        refuse_command_line(params, 3, 3,
                            "The output file name is longer than " + std::to_string(MAX_NAME_LENGTH) + " characters\n");
    for (int x = 0; x < params.add_map_n; ++x) {
        if (params.add_map_files[x] == nullptr)
            refuse_command_line(params, 3, 3,
                                "Additional map " + std::to_string(x) + " has no file name, please use -e" +
                                    std::to_string(x) + " to give one\n");
    }
    const double angles[4] = {params.begPhi, params.endPhi, params.begTheta, params.endTheta};
    for (double a : angles) {
        if (!std::isfinite(a)) refuse_command_line(params, 2, 2, "The plot region must be given in finite angles\n");
    }
    if (grid_count(params.begPhi, params.endPhi, params.delta_angle) < 1 ||
        grid_count(params.begTheta, params.endTheta, params.delta_angle) < 1)
        refuse_command_line(params, 2, 2,
                            "The plot region is empty: begPhi must not be above endPhi, nor begTheta above endTheta\n");
    check_color_request(params);
    // -Q moves the main map by each NCS operator, one page each; without a
    // projected map every page would be the first one again.
    if (params.all_ncs && params.matrix_given && !(params.map_on == 1 && params.map.project_on == 1))
        refuse_command_line(params, 2, 2,
                            "-Q option error, its pages show the main map moved by each NCS operator; without a "
                            "projected map every page would be the same\n");
}

// Grid points before any roadmap atom is assigned to them.
void clear_roadmap(PolarGrid& grid, const RunParams& params) {
    const double radius = params.r_mod == 1 ? 0.0 : UNSET;
    for (GridPoint& g : grid) {
        g.atom = -1;
        g.symm = 0;
        g.radius = radius;
    }
}

PolarGrid make_polar_grid(RunParams& params) {
    params.numPhi = grid_count(params.begPhi, params.endPhi, params.delta_angle);
    params.numTheta = grid_count(params.begTheta, params.endTheta, params.delta_angle);
    const auto no_memory = []() {
        std::printf("Not enough memory to save the polar grid data,Aborting!!!\n");
        std::printf("Please use -d -pmin, -pmax, -tmin or tmax to reduce grid points!!!\n");
        error_exit(36);
    };
    const long long points = static_cast<long long>(params.numPhi) * params.numTheta;
    if (points > MAX_GRID_POINTS) no_memory();
    PolarGrid grid;
    try {
        grid.resize(static_cast<size_t>(points));
    } catch (const std::bad_alloc&) {
        no_memory();
    }
    for (int i = 0; i < params.numPhi; ++i) {
        for (int j = 0; j < params.numTheta; ++j) {
            GridPoint& g = grid[static_cast<size_t>(i) * params.numTheta + j];
            g.theta = params.begTheta + j * params.delta_angle;
            g.phi = params.begPhi + i * params.delta_angle;
            g.value = 0.0;
        }
    }
    clear_roadmap(grid, params);
    return grid;
}

// Sampling on the icosahedral shell needs the symmetry axes; they are found
// now if the page does not draw them.
void axes_for_icosahedral_shell(RunParams& params, const MatrixSet& matrices, std::vector<AxisRecord>& axes,
                                bool report) {
    if (params.axis_n != 0) return;
    if (!matrices.empty()) params.axis_n = matrices2axes(matrices, axes, params);
    if (report) std::printf("axis_n: %d\n", params.axis_n);
    if (params.axis_n == 0) {
        help(params.version, params.last_modified, 3);
        std::printf("Do not have any axes to search!!! Aborting!!!\n");
        std::printf("-I option requires axes to be calculated from the matrix file!!!\n");
        error_exit(3);
    }
}

// The transformation of one -Q page: the map moved by NCS operator k. With
// no matrix of its own the map simply takes the operator's entry. With one,
// the scratch entry gets the whole transformation, the map's matrix after
// the operator, each taken the way its use says, rotation and translation,
// applied forward.
void set_ncs_page_matrix(MatrixSet& matrices, RunParams& params, int map_index, int k) {
    const int op = params.skew_n + k;
    if (map_index == -1) {
        params.map.matrix_index = op;
        return;
    }
    // Take both transformations forward before the scratch entry is written:
    // inverting goes through the scratch entry too.
    auto forward = [&matrices](int index) {
        MatrixEntry e = matrices.at(static_cast<size_t>(index));
        if (e.use == 2) {
            matrixinv(matrices, index);
            e = matrices.back();
        } else if (e.use != 1) {
            e = MatrixEntry{};
            for (int r = 0; r < 3; ++r) e.rot[r][r] = 1.0;
        }
        return e;
    };
    const MatrixEntry map = forward(map_index);
    const MatrixEntry ncs = forward(op);
    MatrixEntry& scratch = matrices.back();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            scratch.rot[r][c] = map.rot[r][0] * ncs.rot[0][c] + map.rot[r][1] * ncs.rot[1][c] + map.rot[r][2] * ncs.rot[2][c];
        }
        scratch.vec[r] = map.rot[r][0] * ncs.vec[0] + map.rot[r][1] * ncs.vec[1] + map.rot[r][2] * ncs.vec[2] + map.vec[r];
    }
    scratch.use = 1;
    params.map.matrix_index = params.matrix_max - 1;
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

// Methods 10 and 11: every roadmap atom's distance to the nearest atom of the
// second structure, reported with their range. Returns the range.
ColorScale atom_distances(std::vector<PdbAtom>& atoms, const std::vector<PdbAtom>& against,
                          const RunParams& params, Limits& limits) {
    cal_agst_atom_dist(atoms, params.atom_n, against, params.against_n);
    limits.density_min = UNSET;
    limits.density_max = -UNSET;
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(0, params.atom_n)), atoms.size());
    for (size_t k = 0; k < n; ++k) {
        const double d = atoms[k].distance;
        if (verbose > 98) std::printf("%f %f %f \n", d, limits.R_low, limits.R_high);
        if (d < limits.density_min) limits.density_min = d;
        if (d > limits.density_max) limits.density_max = d;
    }
    std::printf("*******************   PDB distance calculation    *******************\n");
    std::printf("PDB file: %s\n", params.pdb_file);
    std::printf("Number of Atoms: %d\n", params.atom_n);
    std::printf("Against PDB file: %s\n", params.against_pdb_file);
    std::printf("Number of Atoms: %d\n", params.against_n);
    std::printf("Shortest Distnace Range: %8.3f - %8.3f\n", limits.density_min, limits.density_max);
    return {limits.density_min, limits.density_max};
}

// Methods 6 to 9, on one page: the distance of every direction's surface to
// the second structure, reported. Returns the number of atoms (6, 7) or
// directions (8, 9) that gave a distance.
int surface_distances(PolarGrid& grid, const std::vector<PdbAtom>& against, MatrixSet& matrices,
                      const RunParams& params, Limits& limits) {
    init_limits(limits);
    const int n = cal_agst_surf_dist(grid, against, matrices, limits, params);
    if (n > 0) {
        std::printf(params.color_method == 6
                        ? "************* Against another PDB Surface distance ***************\n"
                        : "************* Against another PDB atomic distance ***************\n");
        std::printf("Against PDB file: %s\n", params.against_pdb_file);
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

}  // namespace

int run_talvex(int argc, char** argv) {
    try {
        RunParams params = run_params_template();
        const Clock started = clk();
        verbose = 1;
        params.map.matrix_index = -1;
        params.map.average = 0;
        init_contour(params.map);
        AxisSymbolTable symbols;

        const int rc = get_inputs(argc, argv, params);
        if (rc != 0) {
            help(params.version, params.last_modified, rc);
            error_exit(rc);
        }
        if (verbose > 0) {
            printtime("Started at", started);
            help(params.version, params.last_modified, 7);
        }
        correct_axes(params, symbols);
        correct_lines(params);
        check_run_request(params);

        Limits limits;
        init_limits(limits);
        limits.density_absmax = 0.0;

        // Inputs, each read once.
        HugeArray<double> density;
        if (params.map_on) {
            density = read_map_input(params.positional[0], params.map,
                                     {3, 34, 35, "Not enough memory to hold the density map,Aborting!!!\n"});
            check_radial_settings(params.map, params.positional[0]);
            if (verbose > 0) {
                std::printf("*******************   Map Input    *******************\n");
                std::printf("  Filename :    %s\n", params.positional[0]);
                print_map_params(params.map);
            }
        }
        const bool map_read = static_cast<bool>(density);
        std::vector<HugeArray<double>> add_density;
        if (params.add_map_n >= 1) {
            try {
                add_density.resize(static_cast<size_t>(params.add_map_n));
            } catch (const std::bad_alloc&) {
                std::printf("Not enough memory to hold the additional density map, Aborting!!!\n");
                error_exit(49);
            }
            for (int x = 0; x < params.add_map_n; ++x) {
                add_density[x] = read_map_input(params.add_map_files[x], params.add_maps[x],
                                                {48, 49, 50, "Not enough memory to hold the additional density map,Aborting!!!\n"});
                check_radial_settings(params.add_maps[x], params.add_map_files[x]);
            }
            if (verbose > 0) {
                for (int x = 0; x < params.add_map_n; ++x) {
                    std::printf("***************  Additional Map %d Input  ****************\n", x);
                    std::printf("  Filename :    %s\n", params.add_map_files[x]);
                    print_map_params(params.add_maps[x]);
                }
            }
        }
        init_limits(limits);
        std::vector<PdbAtom> against_atoms;
        if (params.color_method >= 6 && params.color_method <= 11)
            params.against_n = read_pdb_input(
                params.against_pdb_file, against_atoms, limits, params,
                {"Can not open the against PDB file of %s\n", "Not enough memory to read-in the against pdb,Aborting!!!\n",
                 "Zero atom was read from the against PDB file %s, Aborting!!!\n",
                 "*******************  Against PDB Input    *******************\n"});
        init_limits(limits);
        std::vector<PdbAtom> roadmap_atoms;
        if (params.pdb_given)
            params.atom_n = read_pdb_input(params.pdb_file, roadmap_atoms, limits, params,
                                           {"Can not open the PDB file of %s\n",
                                            "Not enough memory to read-in the pdb,Aborting!!!\n",
                                            "Zero atom was read from the PDB file %s, Aborting!!!\n",
                                            "*******************   PDB Input    *******************\n"});
        // Methods 10 and 11 colour by a property of the atoms, the same on
        // every page.
        ColorScale atom_distance_range{UNSET, -UNSET};
        if (params.color_method == 10 || params.color_method == 11)
            atom_distance_range = atom_distances(roadmap_atoms, against_atoms, params, limits);
        std::vector<PdbAtom> color_records;
        if (params.color_by_file) params.color_resid_n = read_color_input(params, color_records);
        MatrixSet matrices;
        std::vector<AxisRecord> axes;
        if (params.matrix_given) read_matrix_input(params, matrices, axes, symbols);

        PolarGrid grid = make_polar_grid(params);
        limits_report(params);

        const std::string output_word = params.positional[params.map_on == 1 ? 1 : 0];
        check_outputs_apart(params, output_word);
        const int original_matrix_index = params.map.matrix_index;
        std::string output_name = output_word;
        for (int k = 0;;) {
            std::FILE* out = open_output(output_name);
            init_limits(limits);
            if (params.pdb_given) {
                // Each -Q page finds its roadmap afresh: the labels of the page
                // before cleared all but one point of every residue patch.
                if (k > 0) clear_roadmap(grid, params);
                params.roadmap_n = korvex(grid, roadmap_atoms, matrices, limits, params);
                if (params.roadmap_n > 0) {
                    std::printf("************* Spherical Roadmap **********************\n");
                    std::printf("Number of Atoms: %d\n", params.roadmap_n);
                    atom_range_lines(limits);
                } else {
                    std::printf("No atom was found in the range!!!\n");
                    std::printf("No Spherical Roadmap was plotted!!!\n");
                }
            }
            // The range of the data each colour method shows, taken right
            // after the stage that made it: later stages reuse the limits
            // record and the grid points' values.
            ColorScale data_range{UNSET, -UNSET};
            if (params.color_method == 2 || params.color_method == 3) data_range = surface_radius_range(grid);
            if (params.color_method == 10 || params.color_method == 11) data_range = atom_distance_range;
            const bool project_main = params.map.project_on == 1 && map_read;
            std::vector<double> surface_distance;
            if (params.color_method >= 6 && params.color_method <= 9) {
                params.dist_n = surface_distances(grid, against_atoms, matrices, params, limits);
                if (params.dist_n > 0) data_range = {limits.density_min, limits.density_max};
                // The main map is sampled into the same field.
                if (project_main) {
                    surface_distance.reserve(grid.size());
                    for (const GridPoint& g : grid) surface_distance.push_back(g.value);
                }
            }
            if (project_main) {
                if (params.map.icos_radius == 1) axes_for_icosahedral_shell(params, matrices, axes, true);
                radial_map(density.get(), params.map, grid, params, limits, matrices, axes);
                if (verbose > 0) {
                    std::printf("*******************     Output     *******************\n");
                    sampling_report(limits);
                }
                if (params.color_method == 4 || params.color_method == 5)
                    data_range = {-limits.density_absmax, limits.density_absmax};
            }
            if (verbose > 1) ascii_output(grid, roadmap_atoms, limits, matrices, params);

            PsParams frame{};
            ps_header(out, params, symbols);
            ps_init(out, grid, frame, params, limits);
            if (params.color_method != -1 || params.color_by_file) {
                FillSources sources;
                sources.atoms = &roadmap_atoms;
                sources.color_records = &color_records;
                if (!surface_distance.empty()) sources.surface_distance = &surface_distance;
                ColorScale scale{0.0, 0.0};
                const bool gradient = params.color_method > 1;
                // "No color will be plotted" when no surface distance was found.
                const bool no_distance = params.color_method >= 6 && params.color_method <= 9 && params.dist_n == 0;
                const bool scaled =
                    gradient && !no_distance && color_scale(params, data_range.d_min, data_range.d_max, scale);
                // A gradient method with nothing to take its range from has
                // no cell to colour; the colour file's residues still are.
                sources.by_method = scaled || !gradient;
                if (sources.by_method || params.color_by_file) ps_color(out, grid, sources, scale, frame, params);
                if (scaled) ps_color_bar(out, frame, scale, params);
            }
            if (params.pdb_given) ps_roadmap(out, grid, roadmap_atoms, frame, params);
            if (project_main) ps_contour(out, grid, params, frame, params.map, params.polar);
            for (int x = 0; x < params.add_map_n; ++x) {
                const MapRecord& add_map = params.add_maps[x];
                if (add_map.project_on != 1) continue;
                init_limits(limits);
                if (add_map.icos_radius == 1) axes_for_icosahedral_shell(params, matrices, axes, false);
                radial_map(add_density[x].get(), add_map, grid, params, limits, matrices, axes);
                if (verbose > 0) {
                    std::printf("***************  Output additional map %d ***************\n", x);
                    sampling_report(limits);
                }
                ps_contour(out, grid, params, frame, add_map, params.polar);
            }
            ps_grids(out, grid, frame, params);
            if (params.plot_axis != 0) ps_axes(out, frame, axes, params.axis_n, params);
            if (params.axis_number > 0) ps_add_axes(out, frame, params);
            if (params.line_number > 0) ps_add_lines(out, frame, params);
            if (params.label_number > 0) ps_add_labels(out, frame, params);
            std::fprintf(out, " showpage\n");
            std::fclose(out);

            if (params.all_ncs) {
                if (k < params.ncs_n) set_ncs_page_matrix(matrices, params, original_matrix_index, k);
                if (verbose > 98) std::printf("mapO matrix %d\n", params.map.matrix_index);
                ++k;
            }
            if (k < 1 || k > params.ncs_n) break;
            output_name = page_name(output_word, k);
            if (output_name.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name_too_long(output_name);
        }

        std::printf("*******************      End       *******************\n");
        if (verbose > 0) printtime("Ended at", clk());
        std::fflush(stdout);
        return 1;
    } catch (const ProcessExit& e) {
        std::fflush(stdout);
        return e.code;
    }
}

}  // namespace talvex
