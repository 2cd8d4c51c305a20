#include "plot/colors.h"

#include <cstdio>

#include "core/fatal.h"

namespace talvex {

namespace {

struct NamedColor {
    const char* name;
    Rgb rgb;
};

const NamedColor COLORS[COLOR_COUNT] = {
    {"Blue", {0.0, 0.0, 1.0}},      {"Red", {1.0, 0.0, 0.0}},      {"Gray", {0.35, 0.35, 0.35}},
    {"Orange", {1.0, 0.5, 0.0}},    {"Yellow", {1.0, 1.0, 0.0}},   {"Tan", {0.5, 0.5, 0.2}},
    {"Silver", {0.6, 0.6, 0.6}},    {"Green", {0.0, 1.0, 0.0}},    {"White", {1.0, 1.0, 1.0}},
    {"Pink", {1.0, 0.6, 0.6}},      {"Cyan", {0.25, 0.75, 0.75}},  {"Purple", {0.65, 0.0, 0.65}},
    {"Lime", {0.5, 0.9, 0.4}},      {"Mauve", {0.9, 0.4, 0.7}},    {"Ochre", {0.5, 0.3, 0.0}},
    {"Iceblue", {0.5, 0.5, 0.75}},  {"Black", {0.0, 0.0, 0.0}},
};

struct LineType {
    const char* name;
    const char* postscript;
};

const LineType LINE_TYPES[LINE_TYPE_COUNT] = {
    {"filled line with width 0.1", " 0.1 setlinewidth\n"},
    {"filled line with width 0.5", " 0.5 setlinewidth\n"},
    {"filled line with width 1.0", " 1.0 setlinewidth\n"},
    {"dash line 1 with width 0.1", " 0.1 setlinewidth [1] 0 setdash\n"},
    {"dash line 1 with width 0.5", " 0.5 setlinewidth [1] 0 setdash\n"},
    {"dash line 2 with width 0.1", " 0.1 setlinewidth [1 2] 0 setdash\n"},
    {"dash line 2 with width 0.5", " 0.5 setlinewidth [1 2] 0 setdash\n"},
};

}  // namespace

Rgb get_rgb(int index) {
    if (index < 0 || index >= COLOR_COUNT) {
        print_refusal("Color id of %d is not supported!!!\nAborting\n", index);
        error_exit(51);
    }
    return COLORS[index].rgb;
}

const char* color_name(int index) {
    return index >= 0 && index < COLOR_COUNT ? COLORS[index].name : "";
}

std::string get_linetype(int code) {
    if (code < 1 || code > LINE_TYPE_COUNT) {
        print_refusal("line type %d is not supported!!!\nAborting!!!\n", code);
        error_exit(45);
    }
    return LINE_TYPES[code - 1].postscript;
}

const char* line_type_name(int code) {
    return code >= 1 && code <= LINE_TYPE_COUNT ? LINE_TYPES[code - 1].name : "";
}

Rgb get_rgb_gradient(double v, double m, double c) {
    if (m >= v) return {c + (1.0 - c) * (1.0 - v / m), c + (1.0 - c) * (v / m), c};
    return {c, c + (1.0 - c) * (1.0 - v) / (1.0 - m), c + (1.0 - c) * (v - m) / (1.0 - m)};
}

}  // namespace talvex
