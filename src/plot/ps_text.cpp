#include "plot/ps_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/parallel.h"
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

void append_fixed(std::string& text, double v, int width, int decimals) {
    static constexpr std::uint64_t POW10[10] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
    auto by_printf = [&] {
        char buf[400];
        const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
        if (n > 0) text.append(buf, static_cast<size_t>(std::min<int>(n, static_cast<int>(sizeof buf) - 1)));
    };
    if (decimals < 0 || decimals > 9 || width < 0 || width > 64 || !std::isfinite(v)) return by_printf();

    // v = (-1)^sign m 2^e exactly; q = m 10^decimals 2^e rounded to the
    // nearest integer, ties to even: the digits printf writes.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t(1) << 52);
    const int e = biased == 0 ? -1074 : biased - 1075;
    using U128 = unsigned __int128;
    const U128 scaled = static_cast<U128>(m) * POW10[decimals];  // below 2^83
    U128 q;
    if (e >= 0) {
        if (e > 40) return by_printf();
        q = scaled << e;
    } else if (-e >= 100) {
        q = 0;  // below half a unit of the last place shown
    } else {
        const int k = -e;
        q = scaled >> k;
        const U128 rest = scaled & ((U128(1) << k) - 1);
        const U128 half = U128(1) << (k - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    }
    if (q > static_cast<U128>(UINT64_MAX)) return by_printf();

    const std::uint64_t whole = static_cast<std::uint64_t>(q) / POW10[decimals];
    std::uint64_t part = static_cast<std::uint64_t>(q) % POW10[decimals];
    char digits[48];
    char* end = digits + sizeof digits;
    char* p = end;
    for (int d = 0; d < decimals; ++d) {
        *--p = static_cast<char>('0' + part % 10);
        part /= 10;
    }
    if (decimals > 0) *--p = '.';
    std::uint64_t w = whole;
    do {
        *--p = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w != 0);
    if (negative) *--p = '-';
    const int length = static_cast<int>(end - p);
    if (length < width) text.append(static_cast<size_t>(width - length), ' ');
    text.append(p, static_cast<size_t>(length));
}

void append_point(std::string& text, double x, double y, int width, const char* op) {
    text += ' ';
    append_fixed(text, x, width, 4);
    text += " inch ";
    append_fixed(text, y, width, 4);
    text += " inch ";
    text += op;
    text += '\n';
}

void write_in_pieces(std::FILE* out, long n, long piece, int threads,
                     const std::function<void(std::FILE* file, long begin, long end)>& write) {
    piece = std::max(1L, piece);
    const long pieces = (n + piece - 1) / piece;
    const int used = thread_count(threads);
    auto straight = [&](long from) {
        for (long p = from; p < pieces; ++p) write(out, p * piece, std::min(n, (p + 1) * piece));
    };
    if (used <= 1 || pieces <= 1) return straight(0);

    struct Memory {
        char* text = nullptr;
        size_t size = 0;
        std::FILE* file = nullptr;
    };
    const long wave = static_cast<long>(used) * 2;
    std::vector<Memory> memory(static_cast<size_t>(wave));
    for (long first = 0; first < pieces; first += wave) {
        const long count = std::min(wave, pieces - first);
        bool opened = true;
        for (long k = 0; k < count; ++k) {
            Memory& m = memory[static_cast<size_t>(k)];
            m.file = open_memstream(&m.text, &m.size);
            opened = opened && m.file != nullptr;
        }
        auto release = [&](bool copy_out) {
            for (long k = 0; k < count; ++k) {
                Memory& m = memory[static_cast<size_t>(k)];
                if (m.file != nullptr) std::fclose(m.file);
                if (copy_out && m.size > 0) std::fwrite(m.text, 1, m.size, out);
                std::free(m.text);
                m = Memory{};
            }
        };
        if (!opened) {
            release(false);
            return straight(first);
        }
        try {
            parallel_tasks(used, count, [&](long k) {
                const long p = first + k;
                write(memory[static_cast<size_t>(k)].file, p * piece, std::min(n, (p + 1) * piece));
            });
        } catch (...) {
            release(false);
            throw;
        }
        release(true);
    }
}

namespace {

void write_point(std::FILE* out, double x, double y, const char* op) {
    std::string line;
    append_point(line, x, y, 10, op);
    std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace

void ps_moveto(std::FILE* out, double x, double y) {
    write_point(out, x, y, "moveto");
}

void ps_lineto(std::FILE* out, double x, double y) {
    write_point(out, x, y, "lineto");
}

void ps_setcolor(std::FILE* out, int color_index) {
    const Rgb c = get_rgb(color_index);
    std::fprintf(out, " %8.4f %8.4f %8.4f setrgbcolor\n", c.red, c.green, c.blue);
}

}  // namespace talvex
