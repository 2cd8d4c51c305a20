#include "plot/ps_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/parallel.h"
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

char* put_fixed(char* p, double v, int width, int decimals) {
    static constexpr std::uint64_t POW10[10] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
    // PostScript has no word for a number that is not finite: such a value
    // is written as 0, and the page stays one that every interpreter reads.
    if (!std::isfinite(v)) v = 0.0;
    auto by_printf = [&] {
        const int n = std::snprintf(p, FIXED_ROOM, "%*.*f", width, decimals, v);
        return p + std::max(0, std::min(n, FIXED_ROOM - 1));
    };
    if (decimals < 0 || decimals > 9 || width < 0 || width > 64) return by_printf();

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

    // The digits from the last, then the padding before them.
    char digits[32];
    char* end = digits + sizeof digits;
    char* d = end;
    std::uint64_t rest = static_cast<std::uint64_t>(q);
    for (int k = 0; k < decimals; ++k) {
        *--d = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    if (decimals > 0) *--d = '.';
    do {
        *--d = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) *--d = '-';
    const int length = static_cast<int>(end - d);
    for (int k = length; k < width; ++k) *p++ = ' ';
    std::memcpy(p, d, static_cast<size_t>(length));
    return p + length;
}

void append_fixed(std::string& text, double v, int width, int decimals) {
    char buf[FIXED_ROOM];
    text.append(buf, static_cast<size_t>(put_fixed(buf, v, width, decimals) - buf));
}

void PsLines::point(double x, double y, int width, const char* op) {
    char* p = text_ + size_;
    *p++ = ' ';
    p = put_fixed(p, x, width, 4);
    std::memcpy(p, " inch ", 6);
    p = put_fixed(p + 6, y, width, 4);
    std::memcpy(p, " inch ", 6);
    p += 6;
    const size_t n = std::strlen(op);
    std::memcpy(p, op, n);
    p[n] = '\n';
    size_ = static_cast<size_t>(p + n + 1 - text_);
}

void PsLines::add(const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(text_ + size_, text, n);
    size_ += n;
}

void PsLines::write(std::FILE* out) {
    std::fwrite(text_, 1, size_, out);
    size_ = 0;
}

namespace {

// A piece of the page is written into a string through a stream of its own.
ssize_t append_to_piece(void* piece, const char* bytes, size_t size) {
    static_cast<std::string*>(piece)->append(bytes, size);
    return static_cast<ssize_t>(size);
}

}  // namespace

void write_in_pieces(std::FILE* out, long n, long piece, int threads,
                     const std::function<void(std::FILE* file, long begin, long end)>& write) {
    piece = std::max(1L, piece);
    const long pieces = (n + piece - 1) / piece;
    const int used = thread_count(threads);
    auto straight = [&](long from) {
        for (long p = from; p < pieces; ++p) write(out, p * piece, std::min(n, (p + 1) * piece));
    };
    if (used <= 1 || pieces <= 1) return straight(0);

    // The strings keep their room from one wave (and one page) to the next:
    // fresh memory costs more to touch than the writing.
    static thread_local std::vector<std::string> texts;
    const long wave = static_cast<long>(used) * 2;
    if (static_cast<long>(texts.size()) < wave) texts.resize(static_cast<size_t>(wave));
    std::vector<std::FILE*> files(static_cast<size_t>(wave), nullptr);
    const cookie_io_functions_t io{nullptr, append_to_piece, nullptr, nullptr};
    for (long first = 0; first < pieces; first += wave) {
        const long count = std::min(wave, pieces - first);
        bool opened = true;
        for (long k = 0; k < count; ++k) {
            texts[static_cast<size_t>(k)].clear();
            files[static_cast<size_t>(k)] = fopencookie(&texts[static_cast<size_t>(k)], "w", io);
            opened = opened && files[static_cast<size_t>(k)] != nullptr;
        }
        auto close_all = [&] {
            for (long k = 0; k < count; ++k) {
                if (files[static_cast<size_t>(k)] != nullptr) std::fclose(files[static_cast<size_t>(k)]);
                files[static_cast<size_t>(k)] = nullptr;
            }
        };
        if (!opened) {
            close_all();
            return straight(first);
        }
        try {
            parallel_tasks(used, count, [&](long k) {
                const long p = first + k;
                write(files[static_cast<size_t>(k)], p * piece, std::min(n, (p + 1) * piece));
            });
        } catch (...) {
            close_all();
            throw;
        }
        close_all();  // flushes every piece into its string
        for (long k = 0; k < count; ++k) {
            const std::string& text = texts[static_cast<size_t>(k)];
            if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out);
        }
    }
}

void ps_moveto(std::FILE* out, double x, double y) {
    PsLines line;
    line.point(x, y, 10, "moveto");
    line.write(out);
}

void ps_lineto(std::FILE* out, double x, double y) {
    PsLines line;
    line.point(x, y, 10, "lineto");
    line.write(out);
}

void ps_setcolor(std::FILE* out, int color_index) {
    ps_rgb(out, get_rgb(color_index), "", " setrgbcolor\n");
}

void ps_rgb(std::FILE* out, const Rgb& c, const char* before, const char* after) {
    char text[3 * FIXED_ROOM + 8];
    char* p = text;
    for (double component : {c.red, c.green, c.blue}) {
        *p++ = ' ';
        p = put_fixed(p, component, 8, 4);
    }
    std::fputs(before, out);
    std::fwrite(text, 1, static_cast<size_t>(p - text), out);
    std::fputs(after, out);
}

}  // namespace talvex
