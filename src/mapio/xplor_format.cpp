// X-PLOR text maps: remarks, the grid line (nine 8-character integers), the
// cell line (six 12-character numbers), "ZYX", then each section as its
// number on a line of its own followed by its values, six 12-character
// fields to a line.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mapio/map_formats.h"

namespace talvex {

namespace {

// Whole lines, NUL bytes included, so that a binary line can neither
// overflow a buffer nor split into two lines. No X-PLOR line comes near
// MAX_LINE; a longer one (a binary or sparse file taken for text) ends the
// reading there instead of holding the file in memory.
constexpr std::size_t MAX_LINE = 64 * 1024;

class LineReader {
public:
    LineReader(const MapFile& file, long long start) : file_(file), next_block_(start) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The byte offset in the file just after the last line read.
    long long position() const { return next_block_ - static_cast<long long>(end_ - pos_); }

    // Reads the next line with its line end; false at end of file or at a
    // line too long to be text. The file is read in blocks and each line
    // found with memchr: this loop reads every byte of a text map.
    bool next() {
        line_.clear();
        for (;;) {
            if (pos_ == end_ && !refill()) return !line_.empty();
            const char* start = block_.data() + pos_;
            const std::size_t available = end_ - pos_;
            const void* newline = std::memchr(start, '\n', available);
            const std::size_t take =
                newline != nullptr ? static_cast<const char*>(newline) - start + 1 : available;
            if (line_.size() + take > MAX_LINE + 1) {
                line_.clear();
                return false;
            }
            line_.append(start, take);
            pos_ += take;
            if (newline != nullptr) return true;
        }
    }
    const char* data() const { return line_.data(); }
    std::size_t size() const { return line_.size(); }

    // The characters [pos, pos + width) of the line, cut short at its end,
    // as a terminated string in out (width + 1 bytes).
    void field(std::size_t pos, std::size_t width, char* out) const {
        std::size_t n = 0;
        if (pos < size()) n = std::min(width, size() - pos);
        if (n > 0) std::memcpy(out, line_.data() + pos, n);
        out[n] = '\0';
    }

private:
    bool refill() {
        if (block_.empty()) block_.resize(BLOCK);
        const long long got = file_.read_at(block_.data(), block_.size(), next_block_);
        end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        next_block_ += static_cast<long long>(end_);
        pos_ = 0;
        return end_ > 0;
    }

    static constexpr std::size_t BLOCK = 64 * 1024;
    const MapFile& file_;
    long long next_block_;  // where the block after this one starts
    std::vector<char> block_;
    std::size_t pos_ = 0, end_ = 0;
    std::string line_;
};

// "%8d" on a field already cut to its width.
bool parse_int(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// "%f" on a field already cut to its width.
bool parse_float(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text;
}

constexpr int GRID_FIELD = 8;
constexpr int CELL_FIELD = 12;
constexpr int VALUE_FIELD = 12;
constexpr int VALUES_PER_LINE = 6;

void eof_early(const char* name) {
    std::printf("XPLOR map %s EOF reached before get necessary data\n", name);
}

}  // namespace

int read_xplor_image_header(const MapFile& file, ImageHeader& h, long long& sections_at) {
    const char* name = file.name();
    LineReader line(file, 0);
    if (!line.next()) {
        std::printf("XPLOR map %s EOF reached for before get necessary data\n", name);
        return 1;
    }
    if (!line.next()) {
        std::printf("XPLOR map %s EOF reached for before get necessary data\n", name);
        return 2;
    }
    // NTITLE: the first number of the line, at most 8 characters wide.
    int ntitle = 0;
    {
        const char* p = line.data();
        const char* stop = p + line.size();
        while (p < stop && std::isspace(static_cast<unsigned char>(*p))) ++p;
        char text[GRID_FIELD + 1];
        line.field(static_cast<std::size_t>(p - line.data()), GRID_FIELD, text);
        if (!parse_int(text, ntitle)) ntitle = 0;
    }
    for (int i = 0; i < ntitle; ++i) {
        if (!line.next()) {
            eof_early(name);
            return 3;
        }
    }
    // The title is the last remark, or the NTITLE line when there is none,
    // line end included as the line was read.
    std::memset(h.title, 0, sizeof h.title);
    std::memcpy(h.title, line.data(), std::min(sizeof h.title, line.size()));

    if (!line.next()) {
        eof_early(name);
        return 4;
    }
    int g[9];
    for (int i = 0; i < 9; ++i) {
        char text[GRID_FIELD + 1];
        line.field(static_cast<std::size_t>(i) * GRID_FIELD, GRID_FIELD, text);
        if (!parse_int(text, g[i])) {
            std::printf("XPLOR map %s has an unreadable grid line!!!\n", name);
            return 4;
        }
    }
    const int na = g[0], amin = g[1], amax = g[2], nb = g[3], bmin = g[4], bmax = g[5], nc = g[6], cmin = g[7],
              cmax = g[8];
    // Eight-character fields keep these differences far inside int.
    h.nx = amax - amin + 1;
    h.ny = bmax - bmin + 1;
    h.nz = cmax - cmin + 1;
    if (h.nx != na || h.ny != nb || h.nz != nc) {
        std::printf("XPLOR map %s is a not a whole map!!!\n", name);
        std::printf("Portion of the map is not fully supported yet!!!\n");
        std::printf("Warning!!! The output map will have changed cell dimensions!!!\n");
    }
    h.origin = {static_cast<float>(amin), static_cast<float>(bmin), static_cast<float>(cmin)};

    if (!line.next()) {
        eof_early(name);
        return 5;
    }
    float cell[6];
    for (int i = 0; i < 6; ++i) {
        char text[CELL_FIELD + 1];
        line.field(static_cast<std::size_t>(i) * CELL_FIELD, CELL_FIELD, text);
        if (!parse_float(text, cell[i])) {
            std::printf("XPLOR map %s has an unreadable cell line!!!\n", name);
            return 5;
        }
    }
    const auto spacing = [](float length, int intervals) {
        return intervals != 0 ? length / static_cast<float>(intervals) : std::numeric_limits<float>::quiet_NaN();
    };
    h.pixel_size = na != 0 ? cell[0] / static_cast<float>(na) : 0.0f;
    if (!(h.pixel_size >= 1e-6f)) {
        std::printf("XPLOR Map %s has zero voxel_size!!!\n", name);
        return 6;
    }
    // Each axis has its own spacing: the cell's edge over its intervals.
    const std::array<float, 2> yz = {spacing(cell[1], nb), spacing(cell[2], nc)};
    if (!(yz[0] >= 1e-6f) || !(yz[1] >= 1e-6f)) {
        std::printf("XPLOR Map %s has zero voxel_size along Y or Z!!!\n", name);
        return 7;
    }
    h.voxel_yz = yz;
    h.angles = {cell[3], cell[4], cell[5]};

    if (!line.next()) {
        eof_early(name);
        return 8;
    }
    if (line.size() < 3 || std::strncmp(line.data(), "ZYX", 3) != 0) {
        std::printf("XPLOR Map has different axes order than ZYX!!!\n");
        return 9;
    }
    h.mode = 6;
    sections_at = line.position();
    return 0;
}

int read_xplor_header(const MapFile& file, int /*image*/, ImageHeader& h) {
    const char* name = file.name();
    if (!file.is_open()) {
        print_not_open("XPLOR", name);
        return 60;
    }
    long long sections_at = 0;
    if (read_xplor_image_header(file, h, sections_at) != 0) return 61;
    // Every value takes at least one character of what follows.
    return box_fits_or(61, name, h.nx, h.ny, h.nz, 8, file.size() - sections_at);
}

int read_xplor_data(const MapFile& file, int ny, int nx, int nz, float* buffer) {
    const char* name = file.name();
    if (!file.is_open()) {
        print_not_open("XPLOR", name);
        return 60;
    }
    ImageHeader h{};
    long long sections_at = 0;
    if (read_xplor_image_header(file, h, sections_at) != 0) return 61;
    if (h.mode != 6) {
        std::printf("Wrong mode of image %s: ask %d actual %d\n!!!", name, 6, h.mode);
        return 62;
    }
    if (check_3D_dimension(name, ny, nx, nz, h.ny, h.nx, h.nz) != 0) return 63;
    // Sections are numbered from 0 by some programs and by their grid index
    // (CMIN + k) by others; both say the same thing.
    const long long cmin = static_cast<long long>(h.origin[2]);
    const long long n = static_cast<long long>(nx) * ny;
    int code = 0;
    LineReader line(file, sections_at);
    for (int k = 0; k < nz && code == 0; ++k) {
        if (!line.next()) {
            eof_early(name);
            code = 64;
            break;
        }
        char* end = nullptr;
        errno = 0;
        const long found = std::strtol(line.data(), &end, 10);
        if (end == line.data() || errno == ERANGE) {
            std::printf("XPLOR map %s has no section number where section %d begins\n", name, k);
            code = 65;
            break;
        }
        if (found != k && found != cmin + k) {
            const int shown = static_cast<int>(std::clamp<long>(found, INT_MIN, INT_MAX));
            std::printf("XPLOR map %s asking section number %d does not match the read-in section number %d\n", name,
                        k, shown);
            code = 65;
            break;
        }
        float* out = buffer + static_cast<long long>(k) * n;
        for (long long v = 0; v < n && code == 0; v += VALUES_PER_LINE) {
            if (!line.next()) {
                eof_early(name);
                code = 66;
                break;
            }
            const int m = static_cast<int>(std::min<long long>(VALUES_PER_LINE, n - v));
            for (int j = 0; j < m; ++j) {
                char text[VALUE_FIELD + 1];
                line.field(static_cast<std::size_t>(j) * VALUE_FIELD, VALUE_FIELD, text);
                if (!parse_float(text, out[v + j])) {
                    std::printf("XPLOR map %s has an unreadable value in section %d!!!\n", name, k);
                    code = 67;
                    break;
                }
            }
        }
    }
    return code;
}

}  // namespace talvex
