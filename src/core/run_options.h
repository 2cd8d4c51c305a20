// The options of a run as the command line gives them: the one record every
// stage reads and none writes once the command line has been read and
// checked. What the stages find (grid size, atoms, operators, map headers)
// lives in the records those stages return.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/version.h"

namespace talvex {

// Largest single-precision value held in a double. +UNSET / -UNSET mark a
// value that was not given and start every running minimum and maximum.
constexpr double UNSET = 3.4028234663852886e38;

constexpr int CONTOUR_SETS = 7;
constexpr int FREE_COLOR = 17;      // colour of a contour set not in use
constexpr int FREE_LINE_TYPE = 0;   // line type of a contour set not in use
constexpr int MAX_NAME_LENGTH = 255;  // output and backup file names

// A word an option keeps (a file name, a label, a title): the options' own
// copy, absent until the option gives it. Given, it may be empty ("").
class OptionText {
public:
    OptionText() = default;
    OptionText(const char* word) : given_(word != nullptr), text_(word != nullptr ? word : "") {}
    OptionText(std::string word) : given_(true), text_(std::move(word)) {}

    bool given() const { return given_; }
    // The text; nullptr when the option was not given.
    const char* c_str() const { return given_ ? text_.c_str() : nullptr; }
    const std::string& str() const { return text_; }

private:
    bool given_ = false;
    std::string text_;
};

struct ContourSet {
    double contour_start = 0.0;
    double contour_end = 0.0;
    double contour_step = 0.0;
    int line_type = FREE_LINE_TYPE;
    int color = FREE_COLOR;
};

// A set still holding the cleared values is free for the next -C.
bool contour_set_free(const ContourSet& set);

// -A: how the NCS operators take part in sampling a map.
enum class AverageMode {
    NONE = 0,         // the map as it is
    NCS_AVERAGE = 1,  // the mean over every copy the operators make
    ONE_UNIT = 2,     // every direction fetched from the one unit the map covers
};

// -Rmod: what the radial walk of a direction gives.
enum class RadialMode {
    SUM = 0,          // the sum of the samples from begR to endR
    MEAN = 1,         // their mean
    FIXED_RADIUS = 2, // the one sample at fixR
    ATOM_RADIUS = 3,  // the one sample at the radius of the roadmap atom met
};

// -rmod: which atom a direction of the roadmap keeps.
enum class SurfaceMode {
    OUTERMOST = 1,  // the largest radius at which the ray leaves a sphere
    INNERMOST = 2,  // the smallest radius at which the ray enters one
    NEAREST = 3,    // the atom whose centre lies nearest the line of sight
};

// -S: the axes polar angles are measured from. Under every value but
// FROM_Y, theta is measured from X and phi from Y toward Z.
enum class PolarConvention {
    ZERO = 0,    // -S 0: as FROM_X, but the page's arrows follow neither rule
    FROM_X = 1,  // theta from +X, phi in the YZ plane from +Y toward +Z
    FROM_Y = 2,  // theta from +Y, phi in the XZ plane from +X away from +Z
};

// -c with a number: what the colour fill shows. The methods come in pairs;
// the second of each pair runs its gradient the other way.
enum class ColorMethod {
    NONE = -1,
    RESIDUE_TYPE = 1,
    RADIUS = 2,
    RADIUS_REVERSED = 3,
    DENSITY = 4,
    DENSITY_REVERSED = 5,
    SURFACE_GAP = 6,
    SURFACE_GAP_REVERSED = 7,
    SURFACE_TO_ATOM = 8,
    SURFACE_TO_ATOM_REVERSED = 9,
    ATOM_TO_ATOM = 10,
    ATOM_TO_ATOM_REVERSED = 11,
};

// The -c number of a method, as the reports print it.
inline int method_number(ColorMethod m) { return static_cast<int>(m); }
// Methods 2 to 11 spread a gradient over a range of values.
inline bool is_gradient(ColorMethod m) { return method_number(m) >= 2; }
// Methods 3, 5, 7, 9 and 11.
inline bool is_reversed(ColorMethod m) { return method_number(m) >= 3 && method_number(m) % 2 == 1; }
inline bool colors_by_radius(ColorMethod m) { return m == ColorMethod::RADIUS || m == ColorMethod::RADIUS_REVERSED; }
inline bool colors_by_density(ColorMethod m) {
    return m == ColorMethod::DENSITY || m == ColorMethod::DENSITY_REVERSED;
}
inline bool colors_by_surface_gap(ColorMethod m) {
    return m == ColorMethod::SURFACE_GAP || m == ColorMethod::SURFACE_GAP_REVERSED;
}
inline bool colors_by_surface_to_atom(ColorMethod m) {
    return m == ColorMethod::SURFACE_TO_ATOM || m == ColorMethod::SURFACE_TO_ATOM_REVERSED;
}
inline bool colors_by_atom_to_atom(ColorMethod m) {
    return m == ColorMethod::ATOM_TO_ATOM || m == ColorMethod::ATOM_TO_ATOM_REVERSED;
}
// Methods 6 to 9: the distance of each direction's surface to the second structure.
inline bool colors_by_surface_distance(ColorMethod m) {
    return colors_by_surface_gap(m) || colors_by_surface_to_atom(m);
}
// Methods 6 to 11 read the second structure (-q).
inline bool needs_second_structure(ColorMethod m) {
    return colors_by_surface_distance(m) || colors_by_atom_to_atom(m);
}

// How one map is sampled and contoured, as the options give it. The radial
// range left open (endR UNSET, delta_R negative) is completed from the
// map's header when the map is read, in the map's own record.
struct MapOptions {
    AverageMode average = AverageMode::NONE;
    bool icosahedral_shell = false;  // -I: sample on the icosahedron of the five-folds
    double fixR = 0.0;
    double begR = 0.0;
    double endR = UNSET;      // UNSET: the radius of the farthest corner of the box
    double delta_R = -UNSET;  // negative: the voxel size
    RadialMode Rmod = RadialMode::MEAN;
    bool projected = false;   // drawn on the page (a -C set or a radial option)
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

// One -F text label.
struct LabelRecord {
    int color = 0;
    int size = 0;
    OptionText text;
    double theta = 0.0;
    double phi = 0.0;
};

struct RunOptions {
    std::string version = TALVEX_VERSION;
    std::string last_modified = "04/05/2008";
    std::array<OptionText, 2> positional;  // the file names, in the order given
    OptionText pdb_file;
    OptionText matrix_file;
    OptionText color_file;
    OptionText against_pdb_file;
    bool matrix_given = false;
    int plot_axis = 0;  // -s: 0 none, 1 the symmetry axes, 2 with the asymmetric-unit borders
    int axis_color = 16;
    int symbol_size = 6;
    int asu_border_color = 16;
    int asu_border_linetype = 3;
    bool pdb_given = false;  // -p or -q: a roadmap is drawn
    ColorMethod color_method = ColorMethod::NONE;
    bool color_by_file = false;
    bool label_on = false;
    PolarConvention polar = PolarConvention::FROM_X;
    bool map_on = true;  // false under -O: no map, the one word names the page
    bool all_ncs = false;  // -Q: one more page per NCS operator
    bool center_maps = false;  // --center: each map's box centre is the particle centre
    // --center-at X Y Z: the particle centre of the model file (A, in its
    // frame), in place of the point the NCS operators fix; implies --center.
    bool center_at_given = false;
    std::array<double, 3> center_at{};
    // --figure: the plot region with what is drawn on and around it, without
    // the title, the version line and the information block.
    bool figure = false;
    int png_dpi = 0;  // --dpi: the resolution of a page named .png; 0 when not given
    int gs_timeout = 600;  // --gs-timeout: seconds ghostscript may take for a .pdf or .png page
    std::string colormap;  // --colormap: the named map of the gradient, lower case; empty for none
    OptionText bar_title;  // --bar-title: the colour bar's title; "" for none
    // --exit-zero: a complete run ends with status 0, as make, set -e and
    // workflow engines take success; the default stays 1 for existing callers.
    bool exit_zero = false;
    double begTheta = 0.0;
    double endTheta = 180.0;
    double begPhi = 0.0;
    double endPhi = 180.0;
    double begX = -UNSET, endX = UNSET;
    double begY = -UNSET, endY = UNSET;
    double begZ = -UNSET, endZ = UNSET;
    double x_min = -UNSET, x_max = UNSET;
    double y_min = -UNSET, y_max = UNSET;
    double z_min = -UNSET, z_max = UNSET;
    double r_min = -UNSET, r_max = UNSET;
    double r_fix = 0.0;
    SurfaceMode r_mod = SurfaceMode::OUTERMOST;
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
    int atom_max = 500000;
    int matrix_max = 100;
    int threads = 0;  // --threads: threads a stage may use, 0 for every usable core
    MapOptions map;
    std::vector<MapOptions> add_maps;         // -E
    std::vector<OptionText> add_map_files;    // -eN, one per additional map
    std::vector<AxisRecord> axes;             // -N
    std::vector<LineRecord> lines;            // -L
    std::vector<LabelRecord> labels;          // -F

    int add_map_n() const { return static_cast<int>(add_maps.size()); }
    // The word that names the page: the second with a map, the first under -O.
    const char* output_word() const { return positional[map_on ? 1 : 0].c_str(); }
};

// The options of a run before the command line is read.
const RunOptions& run_options_template();

}  // namespace talvex
