// One frame for the maps, the models and the NCS operators: under --center
// each is put on its own particle centre (a map on its box's middle, the
// model and the operators on the point the operators fix, or the one
// --center-at names), with a report of the centres and where each came
// from. And the operators checked: each a proper rotation, and borne out by
// the main map's density.
#pragma once

#include <vector>

#include "core/run_options.h"
#include "geometry/ncs_file.h"
#include "geometry/polar.h"
#include "mapio/map_data.h"

namespace talvex {

// Ends the run (NOT_A_ROTATION) at the first NCS operator in use that is not
// a proper rotation, naming it and what it is instead.
void refuse_improper_operators(const Matrices& matrices, const RunOptions& options);

// Under --center: the point of the model file that becomes the origin (the
// model is read moved by minus it), with the operators and the skew matrix
// re-centred on it. Reports each map's centre (main, then additional maps)
// and the model's, on standard output and standard error; says so when the
// operators fix no one point, which leaves the model and the operators
// where they are (the point returned is then the origin).
Vec3 centre_model_frame(const RunOptions& options, const MapData* main_map, const std::vector<MapData>& add_maps,
                        Matrices& matrices);

// One warning naming the NCS operators the main map's density does not
// bear out, with the likely causes; nothing when they fit, when the map
// covers one asymmetric unit (-A 2) or when there is nothing to judge by.
void warn_operators_off_map(const RunOptions& options, const MapData& main_map, const Matrices& matrices);

}  // namespace talvex
