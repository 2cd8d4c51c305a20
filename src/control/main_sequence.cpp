#include "control/main_sequence.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/fatal.h"
#include "control/help.h"
#include "control/run_params.h"
#include "control/verbose.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "atoms/color_residues.h"
#include "atoms/pdb.h"
#include "mapio/huge_buffer.h"
#include "mapio/map_input.h"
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

// More grid points than this cannot be held in memory on any machine the
// program is meant for; such a request is answered like a failed allocation.
constexpr long long MAX_GRID_POINTS = 100000000;

struct Clock {
    std::string time_text;  // ctime text, ends with a newline
    double total;
    double system;
    double user;
    long faults;
};

double seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// The wall-clock date and the CPU time of the process and its finished
// children.
Clock clk() {
    Clock c;
    const std::time_t now = std::time(nullptr);
    const char* text = std::ctime(&now);
    c.time_text = text != nullptr ? text : "\n";
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    c.system = seconds(self.ru_stime) + seconds(children.ru_stime);
    c.user = seconds(self.ru_utime) + seconds(children.ru_utime);
    c.total = c.system + c.user;
    c.faults = self.ru_majflt + children.ru_majflt;
    return c;
}

void printtime(const char* label, const Clock& c) {
    std::printf("%s %sCPU Time: %fs System: %fs User: %fs Page Fault: %d\n", label, c.time_text.c_str(), c.total,
                c.system, c.user, static_cast<int>(c.faults));
}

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
    // The surface-to-surface gap needs a surface: the nearest-atom roadmap
    // has none.
    if ((method == 6 || method == 7) && params.r_mod != 1 && params.r_mod != 2) {
        std::printf("Cannot assign the default distance value because color method and r_mode direction\n");
        error_exit(5);
    }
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

void limits_report(const RunParams& params) {
    std::printf("*******************   Limitation   *******************\n");
    if (params.x_min != -UNSET) std::printf("x_min is : %f\n", params.x_min);
    if (params.x_max != UNSET) std::printf("x_max is : %f\n", params.x_max);
    if (params.y_min != -UNSET) std::printf("y_min is : %f\n", params.y_min);
    if (params.y_max != UNSET) std::printf("y_max is : %f\n", params.y_max);
    if (params.z_min != -UNSET) std::printf("z_min is : %f\n", params.z_min);
    if (params.z_max != UNSET) std::printf("z_max is : %f\n", params.z_max);
    if (params.map.begR > 0) std::printf("begR is     : %f\n", params.map.begR);
    if (params.map.endR < UNSET) std::printf("endR is     : %f\n", params.map.endR);
    std::printf("delta_R     : %f\n", params.map.delta_R);
    std::printf("begPhi is   : %f\n", params.begPhi);
    std::printf("endPhi is   : %f\n", params.endPhi);
    std::printf("begTheta is : %f\n", params.begTheta);
    std::printf("endTheta is : %f\n", params.endTheta);
    if (params.begX != -UNSET) std::printf("The X min limit is : %f\n", params.begX);
    if (params.endX != UNSET) std::printf("The X max limit is : %f\n", params.endX);
    if (params.begY != -UNSET) std::printf("The Y min limit is : %f\n", params.begY);
    if (params.endY != UNSET) std::printf("The Y max limit is : %f\n", params.endY);
    if (params.begZ != -UNSET) std::printf("The Z min limit is : %f\n", params.begZ);
    if (params.endZ != UNSET) std::printf("The Z max limit is : %f\n", params.endZ);
    std::printf("Angle Step size        : %f\n", params.delta_angle);
    std::printf("Number of Phi          : %d\n", params.numPhi);
    std::printf("Number of Theta        : %d\n", params.numTheta);
}

// An input file opened for reading; a directory or anything else that
// cannot be read as a file gives nullptr, like a missing one.
std::FILE* open_input(const char* name) {
    if (name == nullptr) return nullptr;
    std::FILE* f = std::fopen(name, "r");
    if (f == nullptr) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// More matrix slots than this cannot be held; such a -M is answered like a
// failed allocation.
constexpr int MAX_MATRIX_SLOTS = 10000000;

// The matrix file: skew, NCS operators and map matrices, then the symmetry
// axes of the operators when the page shows them.
void read_matrix_input(RunParams& params, MatrixSet& matrices, std::vector<AxisRecord>& axes,
                       AxisSymbolTable& symbols) {
    std::FILE* f = open_input(params.matrix_file);
    if (f == nullptr) {
        std::printf("Can not open the matrix file of %s\n", params.matrix_file);
        error_exit(4);
    }
    const auto no_memory = [f]() {
        std::fclose(f);
        std::printf("Not enough memory to read-in the matrix,Aborting!!!\n");
        std::printf("Please use -M to reduce the matrix_max!!!\n");
        error_exit(32);
    };
    if (params.matrix_max > MAX_MATRIX_SLOTS) no_memory();
    try {
        matrices.assign(static_cast<size_t>(params.matrix_max), MatrixEntry{});
    } catch (const std::bad_alloc&) {
        no_memory();
    }
    try {
        read_matrices(f, matrices, params);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    // A file that places neither copies nor maps (empty, or not a matrix
    // file at all) would give a page without the symmetry asked for.
    bool any_map_matrix = params.map.matrix_index != -1;
    for (int x = 0; x < params.add_map_n; ++x) any_map_matrix = any_map_matrix || params.add_maps[x].matrix_index != -1;
    if (params.ncs_n == 0 && params.skew_n == 0 && !any_map_matrix) {
        std::printf("No matrix was found in the matrix file %s, Aborting!!!\n", params.matrix_file);
        error_exit(4);
    }
    if (verbose > 0) {
        std::printf("******************  Matrix Input   *******************\n");
        std::printf("Input Matrix file: %s\n", params.matrix_file);
        if (params.skew_n == 0)
            std::printf("Number of Matrices: %d\n", params.ncs_n);
        else
            std::printf("Number of Matrices: %d(skew) X %d\n", params.skew_n, params.ncs_n);
    }
    if (params.plot_axis != 0) {
        params.axis_n = matrices2axes(matrices, axes, params);
        for (int n = 0; n < params.axis_n; ++n) {
            symbols.set(axes[n].fold, params.symbol_size);
            if (verbose > 98)
                std::printf("axis %d fold %d size %d flag %d\n", n, axes[n].fold, params.symbol_size,
                            symbols.has(axes[n].fold, params.symbol_size) ? 1 : 0);
        }
    }
}

// Error codes of one map's input steps: header, memory, data.
struct MapInputCodes {
    int header;
    int memory;
    int data;
    const char* memory_message;
};

// Format, header and density of one map; the density array is sized by the
// header, which the readers have checked against the file's real size.
HugeArray<double> read_map_input(const char* name, MapRecord& map, const MapInputCodes& codes) {
    if (!guess_format_(name, map.header.format)) map.header.format = sniff_mrc_stamp(name) ? 'M' : 'X';
    if (read_map_header(name, map) != 0) {
        std::printf("The header of map %s cannot be recognize!\n", name);
        std::printf("Aborting!!!\n");
        error_exit(codes.header);
    }
    const MapHeader& h = map.header;
    const long long n = static_cast<long long>(h.actual[0]) * h.actual[1] * h.actual[2];
    if (verbose > 98)
        std::printf("Map dimension is %d X %d  X %d = %lld\n", h.actual[0], h.actual[1], h.actual[2], n);
    HugeArray<double> density = huge_alloc<double>(static_cast<size_t>(n));
    if (!density) {
        std::printf("%s", codes.memory_message);
        error_exit(codes.memory);
    }
    if (read_map_data(name, map, density.get()) > 0) {
        std::printf("Fail to read the map %s!\n", name);
        std::printf("Aborting!!!\n");
        error_exit(codes.data);
    }
    return density;
}

// A radial range that no sampling can walk (a step of zero, values that are
// not numbers) is refused before any page is written.
void check_radial_settings(const MapRecord& map, const char* name) {
    std::string why;
    if (map.project_on == 1 && !radial_settings_usable(map, &why)) {
        std::printf("The radial range of map %s cannot be sampled: %s\n", name, why.c_str());
        std::printf("Aborting!!!\n");
        error_exit(3);
    }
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

void sampling_report(const Limits& limits) {
    std::printf("Output electron density map in the limit range:\n");
    std::printf("Density Range: %8.3f - %8.3f\n", limits.density_min, limits.density_max);
    std::printf("Density Averge: %8.3f\n", limits.density_average);
    std::printf("Density R.M.S.D.: %8.3f\n", limits.density_rmsd);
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

const char* shown(const char* name) {
    return name != nullptr ? name : "(none given)";
}

// The ranges of the atoms a stage has seen, as the reports print them.
void box_range_lines(const Limits& l) {
    std::printf("X range: %8.3f - %8.3f\nY range: %8.3f - %8.3f\nZ range: %8.3f - %8.3f\n", l.x_low, l.x_high, l.y_low,
                l.y_high, l.z_low, l.z_high);
    std::printf("Atom Radius Range: %8.3f - %8.3f\n", l.radius_low, l.radius_high);
    std::printf("R range: %8.3f - %8.3f\n", l.R_low, l.R_high);
}

void angle_range_lines(const Limits& l) {
    std::printf("Theta range: %6.2f - %6.2f\n", l.theta_low, l.theta_high);
    std::printf("Phi   range: %6.2f - %6.2f\n", l.phi_low, l.phi_high);
}

void atom_range_lines(const Limits& l) {
    box_range_lines(l);
    angle_range_lines(l);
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

// Messages and codes of one PDB input: the roadmap model or the second
// structure.
struct PdbInput {
    const char* cannot_open;  // with the file name
    const char* no_memory;
    const char* zero_atoms;  // with the file name
    const char* heading;
};

// Reads the ATOM records of a PDB file into atoms; returns their number.
int read_pdb_input(const char* name, std::vector<PdbAtom>& atoms, Limits& limits, const RunParams& params,
                   const PdbInput& m) {
    std::FILE* f = open_input(name);
    if (f == nullptr) {
        std::printf(m.cannot_open, shown(name));
        error_exit(2);
    }
    int n = 0;
    try {
        n = read_pdb(f, atoms, limits, params);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        std::printf("%s", m.no_memory);
        std::printf("Please use -a to reduce the atom_max!!!\n");
        error_exit(31);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    if (n == 0) {
        std::printf(m.zero_atoms, name);
        error_exit(17);
    }
    if (verbose > 0) {
        std::printf("%s", m.heading);
        std::printf("Input PDB file: %s\n", name);
        std::printf("Number of Atoms: %d\n", n);
        atom_range_lines(limits);
    }
    return n;
}

// The residues the user colours, from a PDB-layout file.
int read_color_input(const RunParams& params, std::vector<PdbAtom>& records) {
    std::FILE* f = open_input(params.color_file);
    if (f == nullptr) {
        std::printf("Can not open the input file of %s\n", shown(params.color_file));
        error_exit(7);
    }
    int n = 0;
    try {
        n = read_color_resid(f, records, params.atom_max);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        std::printf("Not enough memory to read-in the pdb,Aborting!!!\n");
        std::printf("Please use -a to reduce the atom_max!!!\n");
        error_exit(45);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    if (n == 0) {
        std::printf("Zero atom was read from the file %s, Aborting!!!\n", params.color_file);
        error_exit(17);
    }
    if (verbose > 0) {
        std::printf("PDB color file: %s\n", params.color_file);
        std::printf("Number of Residues choose to be colored %d\n", n);
    }
    return n;
}

[[noreturn]] void name_too_long(const std::string& name) {
    std::printf("The file name %s is longer than %d characters\n", name.c_str(), MAX_NAME_LENGTH);
    std::printf("Can not open the output file of %s\n", name.c_str());
    error_exit(3);
}

bool path_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Opens a new output file. An existing file of that name is first moved to
// the first free name.N; nothing is ever overwritten. A character device or
// a pipe (/dev/stdout, /dev/null, a fifo) is written to as it is: moving it
// aside would take it away from everything else on the machine.
[[noreturn]] void refuse_output(const std::string& name) {
    std::printf("Can not open the output file of %s\n", name.c_str());
    error_exit(3);
}

// The page must never take the place of an input: the backup rule would move
// the input aside and leave a PostScript page under its name. Every page's
// name is compared, by the file it names, with every input file.
void check_outputs_apart(const RunParams& params, const std::string& output_word) {
    std::vector<const char*> inputs{params.map_on ? params.positional[0] : nullptr, params.pdb_file,
                                    params.against_pdb_file, params.color_file, params.matrix_file};
    for (int x = 0; x < params.add_map_n; ++x) inputs.push_back(params.add_map_files[x]);
    std::vector<std::string> outputs{output_word};
    if (params.all_ncs) {
        for (int k = 1; k <= params.ncs_n; ++k) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%03d", k);
            outputs.push_back(output_word + suffix);
        }
    }
    for (const std::string& out : outputs) {
        struct stat o;
        if (stat(out.c_str(), &o) != 0 || !S_ISREG(o.st_mode)) continue;
        for (const char* in : inputs) {
            struct stat i;
            if (in == nullptr || stat(in, &i) != 0) continue;
            if (i.st_dev == o.st_dev && i.st_ino == o.st_ino) {
                std::printf("The output file %s is the input file %s, Aborting!!!\n", out.c_str(), in);
                error_exit(3);
            }
        }
    }
}

std::FILE* open_output(const std::string& name) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            std::FILE* out = std::fopen(name.c_str(), "w");
            if (out == nullptr) refuse_output(name);
            return out;
        }
        if (!S_ISREG(st.st_mode)) refuse_output(name);  // a directory, socket or block device
    }
    if (path_exists(name)) {
        std::string backup;
        for (int n = 1;; ++n) {
            backup = name + "." + std::to_string(n);
            if (backup.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name_too_long(backup);
            if (!path_exists(backup)) break;
        }
        if (std::rename(name.c_str(), backup.c_str()) != 0) {
            std::printf("Can not move the existing output file %s to %s\n", name.c_str(), backup.c_str());
            refuse_output(name);
        }
    }
    // O_EXCL: a file that appeared since the backup is not overwritten either.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        if (fd >= 0) close(fd);
        refuse_output(name);
    }
    return out;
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
            std::vector<double> surface_distance;
            if (params.color_method >= 6 && params.color_method <= 9) {
                params.dist_n = surface_distances(grid, against_atoms, matrices, params, limits);
                if (params.dist_n > 0) data_range = {limits.density_min, limits.density_max};
                // The main map is sampled into the same field.
                surface_distance.reserve(grid.size());
                for (const GridPoint& g : grid) surface_distance.push_back(g.value);
            }
            const bool project_main = params.map.project_on == 1 && map_read;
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
                sources.surface_distance = &surface_distance;
                ColorScale scale{0.0, 0.0};
                const bool gradient = params.color_method > 1;
                // "No color will be plotted" when no surface distance was found.
                const bool no_distance = params.color_method >= 6 && params.color_method <= 9 && params.dist_n == 0;
                const bool scaled =
                    gradient && !no_distance && color_scale(params, data_range.d_min, data_range.d_max, scale);
                // A gradient method with nothing to take its range from has
                // no cell to colour; the colour file's residues still are.
                if (scaled || !gradient || params.color_by_file) {
                    RunParams fill_params = params;
                    if (gradient && !scaled) fill_params.color_method = -1;
                    ps_color(out, grid, sources, scale, frame, fill_params);
                }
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
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%03d", k);
            output_name = output_word + suffix;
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
