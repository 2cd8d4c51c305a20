#include "core/run_options.h"

namespace talvex {

bool contour_set_free(const ContourSet& set) {
    return set.contour_start == 0.0 && set.contour_end == 0.0 && set.contour_step == 0.0 &&
           set.color == FREE_COLOR && set.line_type == FREE_LINE_TYPE;
}

const RunOptions& run_options_template() {
    static const RunOptions templ{};
    return templ;
}

}  // namespace talvex
