// Small writers shared by every section of the PostScript page.
#pragma once

#include <cstdio>
#include <string>

namespace talvex {

// Text made safe for a PostScript string literal "( ... )": backslashes and
// parentheses are escaped, other bytes outside printable ASCII written as
// octal escapes, so any file name or label renders.
std::string ps_escape(const char* text);

// " %10.4f inch %10.4f inch moveto\n" and its lineto twin.
void ps_moveto(std::FILE* out, double x, double y);
void ps_lineto(std::FILE* out, double x, double y);

// " %8.4f %8.4f %8.4f setrgbcolor\n" of a colour index (ends the run for an
// index outside 0..16).
void ps_setcolor(std::FILE* out, int color_index);

}  // namespace talvex
