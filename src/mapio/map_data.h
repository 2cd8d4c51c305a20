// One map of a run as read: where it came from, its header, its values and
// the options it is sampled with.
#pragma once

#include "core/run_options.h"
#include "mapio/huge_buffer.h"
#include "mapio/map_header.h"

namespace talvex {

struct MapData {
    const char* file = nullptr;
    MapHeader header;
    // The user's options for this map, the radial range they leave open
    // completed from the header (complete_radial_range).
    MapOptions settings;
    // actual[0] * actual[1] * actual[2] values, x fastest.
    HugeArray<double> density;
};

}  // namespace talvex
