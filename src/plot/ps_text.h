// Small writers shared by every section of the PostScript page.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace talvex {

// Text made safe for a PostScript string literal "( ... )": backslashes and
// parentheses are escaped, other bytes outside printable ASCII written as
// octal escapes, so any file name or label renders.
std::string ps_escape(const char* text);

// Appends what printf writes for v under "%<width>.<decimals>f" (decimals
// 0 to 9): the same characters, the rounding of the exact binary value to
// the nearest (ties to even) included, without the cost of the general
// conversion that pages of hundreds of thousands of numbers pay for every
// one. Values too large for its integers go through printf itself.
void append_fixed(std::string& text, double v, int width, int decimals);

// " %<width>.4f inch %<width>.4f inch <op>\n", appended.
void append_point(std::string& text, double x, double y, int width, const char* op);

// Writes to out what write(file, begin, end) writes for the pieces [0,
// piece), [piece, 2 piece), ... of [0, n), in this order: the pieces are
// written on up to threads threads into memory and copied out in order, a
// few at a time so that memory holds no more than those, and the page is
// the one a single walk writes. With one thread (or when memory cannot be
// had for it) write goes straight to out, piece after piece.
void write_in_pieces(std::FILE* out, long n, long piece, int threads,
                     const std::function<void(std::FILE* file, long begin, long end)>& write);

// " %10.4f inch %10.4f inch moveto\n" and its lineto twin.
void ps_moveto(std::FILE* out, double x, double y);
void ps_lineto(std::FILE* out, double x, double y);

// " %8.4f %8.4f %8.4f setrgbcolor\n" of a colour index (ends the run for an
// index outside 0..16).
void ps_setcolor(std::FILE* out, int color_index);

}  // namespace talvex
