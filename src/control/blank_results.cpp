#include "control/blank_results.h"

#include <cstdio>
#include <string>

#include "core/warning.h"
#include "mapio/map_input.h"
#include "plot/contour.h"

namespace talvex {

namespace {

// A number as a user types it: 80, 0.25, 1e+300.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The first letter made a capital, for a name that starts a sentence.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// How messages name a map and its options: the main map and -C, -R...; an
// additional map x and -Cx, -Rx...
struct MapWords {
    std::string name;    // "map emd.map" or "additional map 0 (emd.map)"
    std::string suffix;  // "" or the map's number, as its options carry it
};

MapWords words_of(const MapData& map, int add_map) {
    const std::string file = map.file != nullptr ? map.file : "";
    if (add_map < 0) return {"map " + file, ""};
    const std::string x = std::to_string(add_map);
    return {"additional map " + x + " (" + file + ")", x};
}

// The contour sets a map draws: those before its first free one.
int sets_in_use(const MapOptions& map) {
    int n = 0;
    while (n < CONTOUR_SETS && !blank_contour(map, n)) ++n;
    return n;
}

// One map's warnings before any sampling; add_map as for warn_levels_outside.
void warn_undrawn_map(const RunOptions& options, const MapData& map, int add_map) {
    const MapWords w = words_of(map, add_map);
    const MapOptions& s = map.settings;
    const std::string C = "-C" + w.suffix, R = "-R" + w.suffix;
    const bool main = add_map < 0;
    // The main map is projected by a -R option or a -C set, an additional
    // one by a -Cx set.
    if (!s.projected) {
        if (main)
            warn("Warning! " + capitalised(w.name) +
                 " is read but not drawn: no -R option and no -C level set was given for it. Give the shell with "
                 "-Rbeg and -Rend, and -C levels to contour it or -c 4 to colour it; -O draws a page without a "
                 "map.\n");
        else
            warn("Warning! " + capitalised(w.name) + " is read but not drawn: no " + C +
                 " level set was given for it. Give " + C + " levels to contour it.\n");
        return;
    }
    const bool coloured = main && colors_by_density(options.color_method);
    if (sets_in_use(s) == 0 && !coloured)
        warn("Warning! " + capitalised(w.name) + " is sampled but neither contoured nor coloured: give " + C +
             " levels to contour it" + (main ? " or -c 4 to colour it" : "") + ".\n");
    if ((s.radial_mode == RadialMode::SUM || s.radial_mode == RadialMode::MEAN) && !(s.begR < s.endR)) {
        // The radius the range would end at if -Rend were left out.
        const double reach = complete_radial_range(MapOptions{}, map.header).endR;
        warn("Warning! The radial range of " + w.name + " is empty: begR " + number(s.begR) +
             " is not below endR " + number(s.endR) + ", so every density is 0. Give " + R + "beg below " + R +
             "end; the box reaches " + number(reach) + " A from the centre.\n");
    }
    if (s.radial_mode == RadialMode::ATOM_RADIUS && !options.pdb_given)
        warn("Warning! " + R + "mod 3 samples " + w.name +
             " at the radius of the roadmap atom of each direction, and no model was given: every density is 0. "
             "Give the model with -p, or choose another " + R + "mod.\n");
}

}  // namespace

void warn_undrawn_maps(const RunOptions& options, const MapData* main_map, const std::vector<MapData>& add_maps) {
    if (main_map != nullptr) warn_undrawn_map(options, *main_map, -1);
    for (size_t x = 0; x < add_maps.size(); ++x) warn_undrawn_map(options, add_maps[x], static_cast<int>(x));
}

void warn_levels_outside(const MapData& map, int add_map, const SamplingCounts& counts, const DensityStats& density) {
    const int in_use = sets_in_use(map.settings);
    if (in_use == 0 || counts.inside == 0) return;
    const MapWords w = words_of(map, add_map);
    std::string sets;
    for (int k = 0; k < in_use; ++k) {
        const ContourSet& set = map.settings.contours[static_cast<size_t>(k)];
        if (levels_reach(set, density.min, density.max)) return;
        sets += (k == 0 ? "" : ", ") + ("-C" + w.suffix) + " " + number(set.contour_start) + " " +
                number(set.contour_end) + " " + number(set.contour_step);
    }
    char range[128];
    std::snprintf(range, sizeof range, "%.3f to %.3f", density.min, density.max);
    warn("Warning! No contour level of " + w.name + " (" + sets + ") lies within its projected density range, " +
         range + ": no contour line is drawn. Choose levels within that range.\n");
}

void warn_empty_roadmap(const RunOptions& options, int ncs_n) {
    const bool box = options.region_x_min > -UNSET || options.region_x_max < UNSET || options.region_y_min > -UNSET ||
                     options.region_y_max < UNSET || options.region_z_min > -UNSET || options.region_z_max < UNSET;
    std::string text = std::string("Warning! No atom of the model ") + options.pdb_file.str() +
                       (ncs_n > 0 ? " or of its copies" : "") +
                       " lies in a direction of the plot region: the page has no roadmap. Check the region (-Pbeg, "
                       "-Pend, -Tbeg, -Tend)";
    if (box) text += ", the box limits (-Xbeg ... -Zend)";
    text += ", and that the model is centred on the particle, its centre at the origin";
    if (ncs_n == 0) text += "; a matrix file (-m) with the NCS operators places the copies of the unit around it";
    warn(text + ".\n");
}

}  // namespace talvex
