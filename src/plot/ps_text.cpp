#include "plot/ps_text.h"

#include "plot/colors.h"

namespace talvex {

std::string ps_escape(const char* text) {
    std::string out;
    if (text == nullptr) return out;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void ps_moveto(std::FILE* out, double x, double y) {
    std::fprintf(out, " %10.4f inch %10.4f inch moveto\n", x, y);
}

void ps_lineto(std::FILE* out, double x, double y) {
    std::fprintf(out, " %10.4f inch %10.4f inch lineto\n", x, y);
}

void ps_setcolor(std::FILE* out, int color_index) {
    const Rgb c = get_rgb(color_index);
    std::fprintf(out, " %8.4f %8.4f %8.4f setrgbcolor\n", c.red, c.green, c.blue);
}

}  // namespace talvex
