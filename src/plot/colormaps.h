// Named colour maps for the gradient methods (-c 2 to 11, --colormap): the
// perceptually uniform sequential maps for densities and distances, and a
// diverging map for difference maps, each a published table of 256 colours.
#pragma once

#include <string>

#include "plot/colors.h"

namespace talvex {

constexpr int COLORMAP_ENTRIES = 256;

struct ColorMap {
    const char* name;
    // A diverging map has a neutral middle: with densities it sits at 0.
    bool diverging;
    const float (*table)[3];  // COLORMAP_ENTRIES colours, low end first
};

// The map of that name (any case); nullptr for a name that is none.
const ColorMap* find_colormap(const std::string& name);

// The names of every map, ", " between them, for messages and the help.
std::string colormap_names();

// The colour at t of [0, 1] (clamped): entry floor(256 t), the last at 1.
Rgb colormap_color(const ColorMap& map, double t);

}  // namespace talvex
