#include "plot/colors.h"

#include <cstdio>

#include "core/fatal.h"

namespace talvex {

namespace {

const Rgb RGB[17] = {
    {0.0, 0.0, 1.0},    {1.0, 0.0, 0.0},  {0.35, 0.35, 0.35}, {1.0, 0.5, 0.0},  {1.0, 1.0, 0.0},
    {0.5, 0.5, 0.2},    {0.6, 0.6, 0.6},  {0.0, 1.0, 0.0},    {1.0, 1.0, 1.0},  {1.0, 0.6, 0.6},
    {0.25, 0.75, 0.75}, {0.65, 0.0, 0.65}, {0.5, 0.9, 0.4},   {0.9, 0.4, 0.7},  {0.5, 0.3, 0.0},
    {0.5, 0.5, 0.75},   {0.0, 0.0, 0.0},
};

const char* const LINE_TYPES[7] = {
    " 0.1 setlinewidth\n",
    " 0.5 setlinewidth\n",
    " 1.0 setlinewidth\n",
    " 0.1 setlinewidth [1] 0 setdash\n",
    " 0.5 setlinewidth [1] 0 setdash\n",
    " 0.1 setlinewidth [1 2] 0 setdash\n",
    " 0.5 setlinewidth [1 2] 0 setdash\n",
};

}  // namespace

Rgb get_rgb(int index) {
    if (index < 0 || index > 16) {
        print_refusal("Color id of %d is not supported!!!\nAborting\n", index);
        error_exit(51);
    }
    return RGB[index];
}

std::string get_linetype(int code) {
    if (code < 1 || code > 7) {
        print_refusal("line type %d is not supported!!!\nAborting!!!\n", code);
        error_exit(45);
    }
    return LINE_TYPES[code - 1];
}

Rgb get_rgb_gradient(double v, double m, double c) {
    if (m >= v) return {c + (1.0 - c) * (1.0 - v / m), c + (1.0 - c) * (v / m), c};
    return {c, c + (1.0 - c) * (1.0 - v) / (1.0 - m), c + (1.0 - c) * (v - m) / (1.0 - m)};
}

}  // namespace talvex
