// Small writers shared by every section of the PostScript page.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "plot/colors.h"

namespace talvex {

constexpr double POINTS_PER_INCH = 72.0;

// How many characters of Courier at `size` points fit in `width` points
// (every Courier character is 0.6 of the size wide).
size_t courier_characters(double width, double size);

// A file name cut to at most `room` characters for a line of text: the
// middle of the path gives way to "..." and the file name stays whole
// ("/home/me/proj.../x.mrc"); a file name that is itself too long keeps its
// start and its end ("a_long_...name.mrc"). A name that fits is returned as
// it is.
std::string shortened_name(const std::string& name, size_t room);

// Text made safe for a PostScript string literal "( ... )": backslashes and
// parentheses are escaped, other bytes outside printable ASCII written as
// octal escapes, so any file name or label renders.
std::string ps_escape(const char* text);

// Writes at p what printf writes for v under "%<width>.<decimals>f"
// (decimals 0 to 9, width up to 64) and returns the end: the same
// characters, the rounding of the exact binary value to the nearest (ties
// to even) included, without the cost of the general conversion that pages
// of hundreds of thousands of numbers pay for every one. Values too large
// for its integers go through printf itself. A NaN or infinite value, which
// no PostScript interpreter reads, is written as 0. p must have FIXED_ROOM
// bytes.
constexpr int FIXED_ROOM = 400;
char* put_fixed(char* p, double v, int width, int decimals);

// The same, appended to text.
void append_fixed(std::string& text, double v, int width, int decimals);

// A few lines of drawing commands built in place and written at once.
class PsLines {
public:
    // " %<width>.4f inch %<width>.4f inch <op>\n" (op a word of a few letters).
    void point(double x, double y, int width, const char* op);
    void add(const char* text);
    void write(std::FILE* out);
    const char* data() const { return text_; }
    size_t size() const { return size_; }

private:
    // Room for three point lines whatever their numbers.
    char text_[3 * (2 * FIXED_ROOM + 64)];
    size_t size_ = 0;
};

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

// before, " %8.4f %8.4f %8.4f" of the colour's components (through
// put_fixed: never a word that is not a number), then after.
void ps_rgb(std::FILE* out, const Rgb& c, const char* before, const char* after);

// Text written to memory first (the information block, measured before it
// is placed; borders written only if there are any); the stream and its
// buffer are given back whatever ends the writing, an allocation that fails
// halfway included.
struct MemoryText {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = nullptr;

    MemoryText() { open(); }
    ~MemoryText() { release(); }
    MemoryText(const MemoryText&) = delete;
    MemoryText& operator=(const MemoryText&) = delete;

    void open() {
        stream = open_memstream(&text, &size);
        if (stream == nullptr) throw std::bad_alloc();
    }
    // Closing makes text and size final.
    void close() {
        if (stream != nullptr) std::fclose(stream);
        stream = nullptr;
    }
    void release() {
        close();
        std::free(text);
        text = nullptr;
        size = 0;
    }
    void restart() {
        release();
        open();
    }
};

}  // namespace talvex
