// Colour indices 0..16, line types 1..7 and the red-green-blue gradient.
#pragma once

#include <string>

namespace talvex {

struct Rgb {
    double red, green, blue;
};

// Components of colour index 0..16; any other index ends the run (code 51).
Rgb get_rgb(int index);

// PostScript text (with its newline) that sets width and dash of line type
// 1..7; any other type ends the run (code 45).
std::string get_linetype(int code);

// Colour of a value normalised to 0 (red end) .. 1 (blue end); mid_point maps
// to green, color_min is the floor of every component.
Rgb get_rgb_gradient(double value, double mid_point, double color_min);

}  // namespace talvex
