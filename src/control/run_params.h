// Run parameters and the records that hang off them: the one configuration
// record of a run, the map record's run settings, contour sets, user lines,
// labels and axes, the limits record and the polar grid.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace talvex {

// Largest single-precision value held in a double. +UNSET / -UNSET mark a
// value that was not given and start every running minimum and maximum.
constexpr double UNSET = 3.4028234663852886e38;

constexpr int CONTOUR_SETS = 7;
constexpr int FREE_COLOR = 17;      // colour of a contour set not in use
constexpr int FREE_LINE_TYPE = 0;   // line type of a contour set not in use
constexpr int MAX_NAME_LENGTH = 255;  // output and backup file names

struct ContourSet {
    double contour_start = 0.0;
    double contour_end = 0.0;
    double contour_step = 0.0;
    int line_type = FREE_LINE_TYPE;
    int color = FREE_COLOR;
};

// A set still holding the cleared values is free for the next -C.
bool contour_set_free(const ContourSet& set);

// Header of a map as the map readers fill it: stored box, grid position,
// voxel size, title and value statistics.
struct MapHeader {
    char format = 0;
    std::array<int, 3> whole{};
    std::array<int, 3> start{};
    std::array<int, 3> end{};
    std::array<int, 3> actual{};
    std::array<double, 6> cell{};
    double voxel_size = 0.0;
    std::string title = "   ";
    double map_min = 0.0;
    double map_max = 0.0;
    double map_absmax = 0.0;
    double map_avg = 0.0;
    double map_std = 0.0;
};

// One map: its header followed by how this run samples and contours it.
struct MapRecord {
    MapHeader header;
    int matrix_index = -1;
    int average = 0;       // 0 none, 1 NCS average, 2 copy one unit to the others
    int icos_radius = 0;   // sample on the icosahedral shell
    double fixR = 0.0;
    double begR = 0.0;
    double endR = UNSET;      // UNSET: the header reader fills it
    double delta_R = -UNSET;  // negative: the header reader puts the voxel size
    int Rmod = 1;             // 0 sum, 1 average, 2 fixed radius, 3 roadmap atom radius
    int project_on = 0;
    std::array<ContourSet, CONTOUR_SETS> contours{};
};

// One symmetry axis, derived from the NCS operators or given with -N.
struct AxisRecord {
    int fold = 0;
    int color = 0;
    int size = 0;
    double theta = 0.0;
    double phi = 0.0;
    double angle = 0.0;
};

// One -L great-circle line.
struct LineRecord {
    int color = 0;
    int type = 0;
    double theta_start = 0.0;
    double phi_start = 0.0;
    double theta_end = 0.0;
    double phi_end = 0.0;
};

// One -F text label; the text points into the command line.
struct LabelRecord {
    int color = 0;
    int size = 0;
    const char* text = nullptr;
    double theta = 0.0;
    double phi = 0.0;
};

struct RunParams {
    std::string version = "4.2";
    std::string last_modified = "04/05/2008";
    std::array<const char*, 2> positional{nullptr, nullptr};
    const char* pdb_file = nullptr;
    const char* matrix_file = nullptr;
    const char* color_file = nullptr;
    const char* against_pdb_file = nullptr;
    std::vector<const char*> add_map_files;
    int matrix_given = 0;
    int skew_n = 0;
    int plot_axis = 0;
    int axis_color = 16;
    int symbol_size = 6;
    int asu_border_color = 16;
    int asu_border_linetype = 3;
    int pdb_given = 0;
    int color_method = -1;
    int color_by_file = 0;
    int label_on = 0;
    int polar = 1;
    int map_on = 1;
    int all_ncs = 0;
    double begTheta = 0.0;
    double endTheta = 180.0;
    double begPhi = 0.0;
    double endPhi = 180.0;
    int numPhi = 0;
    int numTheta = 0;
    double begX = -UNSET, endX = UNSET;
    double begY = -UNSET, endY = UNSET;
    double begZ = -UNSET, endZ = UNSET;
    double x_min = -UNSET, x_max = UNSET;
    double y_min = -UNSET, y_max = UNSET;
    double z_min = -UNSET, z_max = UNSET;
    double r_min = -UNSET, r_max = UNSET;
    double r_fix = 0.0;
    int r_mod = 1;
    double d_min = -UNSET, d_max = UNSET;
    double border_width = 0.0;
    int border_color = 16;
    int label_size = 0;
    int label_color = 16;
    int tick_label_size = 6;
    int tick_label_color = 16;
    double add_atom_move = 0.0;
    double color_mid_point = 0.5;
    double color_min = 0.0;
    double delta_angle = 1.0;
    int atom_n = 0;
    int roadmap_n = 0;
    int ncs_n = 0;
    int add_map_n = 0;
    int color_resid_n = 0;
    int axis_n = 0;
    int against_n = 0;
    int dist_n = 0;
    int axis_number = 0;
    int line_number = 0;
    int label_number = 0;
    int atom_max = 500000;
    int matrix_max = 100;
    MapRecord map;
    std::vector<MapRecord> add_maps;
    std::vector<AxisRecord> axes;
    std::vector<LineRecord> lines;
    std::vector<LabelRecord> labels;
};

// The template every run starts from.
const RunParams& run_params_template();

// The record of an additional map as -E makes it.
MapRecord new_additional_map();

void init_contour(MapRecord& map);

// Observed ranges and density statistics of the stage that ran last.
struct Limits {
    double x_low, x_high;
    double y_low, y_high;
    double z_low, z_high;
    double radius_low, radius_high;
    double R_low, R_high;
    double theta_low, theta_high;
    double phi_low, phi_high;
    double density_min, density_max;
    double density_average;
    double density_rmsd;
    double density_absmax;
};

// Widens the range [low, high] of one entry of the limits record to v.
inline void widen(double& low, double& high, double v) {
    if (v < low) low = v;
    if (v > high) high = v;
}

// Resets every entry but density_absmax, which only the sampling writes.
void init_limits(Limits& limits);

struct GridPoint {
    double theta;
    double phi;
    int atom;
    int symm;
    double radius;
    double value;
};

// numPhi rows of numTheta points; point (i, j) is element i * numTheta + j.
using PolarGrid = std::vector<GridPoint>;

// Number of sample points from beg to end inclusive at the given step.
int grid_count(double beg, double end, double step);

// Axis symbols the page draws: one flag per fold 2..6 and size 1..12.
struct AxisSymbolTable {
    std::array<std::array<int, 12>, 5> flag{};
    void set(int fold, int size) { flag[fold - 2][size - 1] = 1; }
    bool has(int fold, int size) const { return flag[fold - 2][size - 1] != 0; }
};

}  // namespace talvex
