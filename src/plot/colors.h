// Colour indices 0..16, line types 1..7 and the red-green-blue gradient.
#pragma once

#include <string>

namespace talvex {

struct Rgb {
    double red, green, blue;
};

// Colours a page can draw by index (0 to COLOR_COUNT - 1), and line types
// (1 to LINE_TYPE_COUNT).
constexpr int COLOR_COUNT = 17;
constexpr int LINE_TYPE_COUNT = 7;

// Components of colour index 0..16; any other index ends the run (code 51).
Rgb get_rgb(int index);

// The name of colour index 0..16, as the help lists it ("Blue").
const char* color_name(int index);

// PostScript text (with its newline) that sets width and dash of line type
// 1..7; any other type ends the run (code 45).
std::string get_linetype(int code);

// What line type 1..7 looks like, as the help lists it ("dash line 1 with
// width 0.5").
const char* line_type_name(int code);

// Colour of a value normalised to 0 (red end) .. 1 (blue end); mid_point maps
// to green, color_min is the floor of every component.
Rgb get_rgb_gradient(double value, double mid_point, double color_min);

}  // namespace talvex
