// One map of a run as read: where it came from, its header, its values and
// the options it is sampled with.
#pragma once

#include <array>

#include "core/run_options.h"
#include "mapio/map_header.h"
#include "mapio/map_values.h"

namespace talvex {

struct MapData {
    const char* file = nullptr;
    MapHeader header;
    // The user's options for this map, the radial range they leave open
    // completed from the header (complete_radial_range).
    MapOptions settings;
    // actual[0] * actual[1] * actual[2] values, x fastest.
    MapValues density;
    // The exit code of a run that finds the values unreadable after all (a
    // mapped file cut short while it is sampled): that of its reading.
    int read_error_code = 35;
    // Under --center: where the middle of the box (voxel n/2 of each axis,
    // the origin of the centred frame) lies in the frame the header gave, A.
    std::array<double, 3> box_middle{};
};

}  // namespace talvex
