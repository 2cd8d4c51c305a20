#include "plot/ps_text.h"

#include <cmath>

#include "plot/colors.h"

namespace talvex {

size_t courier_characters(double width, double size) {
    const double n = std::floor(width / (0.6 * size));
    return n >= 1.0 && std::isfinite(n) ? static_cast<size_t>(n) : 0;
}

std::string shortened_name(const std::string& name, size_t room) {
    if (name.size() <= room) return name;
    const std::string ellipsis = "...";
    if (room <= ellipsis.size()) return name.substr(0, room);
    const size_t keep = room - ellipsis.size();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && name.size() - slash <= keep) {
        // The slash and the file name at the end, as much of the start of
        // the path as the room leaves before them.
        const size_t tail = name.size() - slash;
        return name.substr(0, keep - tail) + ellipsis + name.substr(name.size() - tail);
    }
    // The file name alone is too long: its start and its end (the
    // extension), the end the longer.
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t tail = keep - keep / 2;
    return file.substr(0, keep / 2) + ellipsis + file.substr(file.size() - tail);
}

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
