// BXF files: a 512-byte global header, then per image a 512-byte data header
// followed by the image's integers. Integers are 32-bit in the byte order the
// global header names; scale factors are stored as text.
//
// Every count and position taken from a file is checked against the size of
// the file before it is used to seek, read or size anything, so a damaged or
// hostile header ends in a refusal rather than a huge allocation or a read
// past the end. The library never ends the process: failures are reported
// and returned to the caller.
#include "mapio/bxf/bxf.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace talvex {

namespace {

const long long kHeaderBytes = 512;
const long long kFirstData = 1024;  // image 1's values follow both headers
const char kStars[] = "****************************************\n";

// Bytes per stored value in position arithmetic.
int bytes_per_value(int mode) {
    switch (mode) {
        case 1: case 7: case 10: case 20: return 2;
        case 30: case 40: case 46: return 4;
        default: return 1;
    }
}

std::int32_t word_le(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t word_be(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[3]) | static_cast<std::uint32_t>(p[2]) << 8 |
                                     static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[0]) << 24);
}

// An integer in the file's byte order.
std::int32_t word(const BxfHeader& h, const unsigned char* p) { return h.swap_bytes ? word_be(p) : word_le(p); }

// Copies n bytes of text into dst (room for n + 1), always terminated.
void copy_text(char* dst, const unsigned char* src, std::size_t n) {
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Fills a text field of n characters with "Undefined", blank padded.
void set_undefined(char* dst, std::size_t n) {
    static const char word_text[] = "Undefined";
    for (std::size_t i = 0; i < n; ++i) dst[i] = i < sizeof word_text - 1 ? word_text[i] : ' ';
    dst[n] = '\0';
}

// The number at the start of text (leading blanks allowed); false when there
// is none or it is not finite.
bool leading_number(const char* text, float& value) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Bytes of nx * ny * nz values of b bytes, or -1 when a count is not
// positive or the total exceeds limit. Never overflows.
long long data_bytes(int b, int nx, int ny, int nz, long long limit) {
    if (nx <= 0 || ny <= 0 || nz <= 0 || limit < 0) return -1;
    long long total = b;
    for (int n : {nx, ny, nz}) {
        if (total > limit / n) return -1;
        total *= n;
    }
    return total > limit ? -1 : total;
}

bool seek_to(BxfHeader& h, long long pos) {
    if (h.file == nullptr || pos < 0) return false;
    h.position = pos;
    return true;
}

// Up to n bytes from the reading position, which moves past them: fewer
// where the file ends or cannot be read.
std::size_t read_bytes(BxfHeader& h, void* to, std::size_t n) {
    const long long got = h.file->read_at(to, n, h.position);
    if (got <= 0) return 0;
    h.position += got;
    return static_cast<std::size_t>(got);
}

// How each 4-byte word of a data header is decoded.
enum WordKind {
    kText,          // text or unused: not an integer
    kInt,           // integer in the file's byte order
    kScaled,        // the same, times the header scale
    kNative,        // integer in little-endian order whatever the file's order
    kNativeScaled,  // the same, times the header scale
    kVersioned,     // integer, scaled only by writers of version 2.09 and later
};

WordKind word_kind(int w) {
    const int offset = 4 * w;
    if (offset == 16) return kVersioned;
    if (offset >= 24 && offset < 48) return kNative;
    if (offset >= 48 && offset < 72) return kNativeScaled;
    if (offset == 92 || offset == 96) return kScaled;  // mean, sigma
    if (offset >= 116 && offset < 252) return kText;  // title and three texts
    if (offset >= 252 && offset < 272) return kScaled;
    if (offset >= 296 && offset < 304) return kScaled;
    if (offset >= 312 && offset < 340) return kScaled;  // ends with the pixel size
    if (offset == 344 || offset == 352 || offset == 356) return kScaled;
    if (offset == 368 || offset == 372) return kScaled;  // min, max
    if (offset >= 412) return kText;
    return kInt;
}

// Whether num_images images of the global size fit in the file after the
// global header: each is its data header and b nx ny nz bytes of values.
bool images_fit(const BxfHeader& h, int b) {
    const long long room = h.file_size - kHeaderBytes;
    const long long data = data_bytes(b, h.nx, h.ny, h.nz, room);
    if (data < 0) return false;
    const long long per_image = kHeaderBytes + data;
    return h.num_images <= room / per_image;
}

// Reads a map of stored integers of b bytes (section after section) into
// buffer as values times the scale; counts other than the stored ones bin by
// two. tag names the routine in messages.
int read_map(BxfHeader& h, float* buffer, int nx, int ny, int nz, int b, const char* tag) {
    if (h.file == nullptr || buffer == nullptr) {
        std::printf("[%s] No open file or no buffer to read into.\n", tag);
        return 1;
    }
    if (h.scale == 0) h.scale = h.inv_scale != 0 ? 1.0f / h.inv_scale : 1.0f;
    if (h.inv_scale == 0) h.inv_scale = 1.0f / h.scale;
    if (!std::isfinite(h.scale)) {
        std::printf("[%s] Invalid scaling factor [%f]\n", tag, h.scale);
        return 1;
    }
    const int stored_bin = h.DiskBIN_STORE == 2 ? 2 : 1;

    const int first = 1, last = h.nz;
    if (last < first) {
        std::printf("[%s() Invalid section range [%d][%d]\n", tag, first, last);
        return 1;
    }
    if (h.nx <= 0 || h.ny <= 0) {
        std::printf("[%s] Invalid map size (%d,%d,%d)\n", tag, h.nx, h.ny, h.nz);
        return 1;
    }

    const bool full = nx == h.nx && ny == h.ny && nz == h.nz;
    const int exec_bin = full ? 1 : 2;
    if (!full) {
        auto half = [](int asked, int stored) {
            return asked >= 1 && (asked == stored / 2 || asked == (stored + 1) / 2);
        };
        if (!half(nx, h.nx) || !half(ny, h.ny) || !half(nz, h.nz)) {
            std::printf("[%s] Cannot bin a map of (%d,%d,%d) into (%d,%d,%d)\n", tag, h.nx, h.ny, h.nz, nx, ny, nz);
            return 1;
        }
    }
    if (b == 4 && (h.mode == 21 || h.mode == 22) && exec_bin != stored_bin) {
        std::printf("%sIncompatible bin factors BIN_STORED[%d] BIN_EXEC[%d]\n%s", kStars, stored_bin, exec_bin, kStars);
        return 1;
    }
    if (stored_bin == 2 && exec_bin == 1) {
        std::printf("%sCan't expand BIN! DiskBIN_STORE==[%d] You want[%d]\n%s", kStars, stored_bin, exec_bin, kStars);
        return 1;
    }

    // Data stored already binned are read as they are; otherwise the whole
    // stored map is read and, when asked, binned afterwards.
    const bool bin_here = exec_bin != stored_bin;
    const int cx = bin_here ? h.nx : nx, cy = bin_here ? h.ny : ny, cz = bin_here ? h.nz : nz;

    h.data_pos = kFirstData + static_cast<long long>(first - 1) * cx * cy * b;
    if (data_bytes(b, cx, cy, cz, h.file_size - h.data_pos) < 0) {
        std::printf("[%s] A map of (%d,%d,%d) values runs past the end of the file\n", tag, cx, cy, cz);
        return 1;
    }
    if (!seek_to(h, h.data_pos)) {
        std::printf("[%s] Error seeking file.\n", tag);
        return 1;
    }

    const std::size_t section = static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy);
    std::vector<unsigned char> bytes(section * b);
    std::vector<std::int32_t> stored;
    if (bin_here) stored.resize(section * static_cast<std::size_t>(cz));
    float lo = 3.4028234663852886e38f, hi = -3.4028234663852886e38f;
    const double scale = h.scale;
    for (int k = 0; k < cz; ++k) {
        if (read_bytes(h, bytes.data(), bytes.size()) != bytes.size()) {
            std::printf("[%s] Error reading section %d.\n", tag, first + k);
            return 1;
        }
        for (std::size_t i = 0; i < section; ++i) {
            const unsigned char* p = &bytes[i * b];
            std::int32_t v;
            if (b == 2) {
                const std::uint16_t u = h.swap_bytes ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                                                     : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
                v = static_cast<std::int16_t>(u);
            } else {
                v = word(h, p);
            }
            const float value = static_cast<float>(v * scale);
            if (value < lo) lo = value;
            if (value > hi) hi = value;
            const std::size_t at = static_cast<std::size_t>(k) * section + i;
            if (bin_here)
                stored[at] = v;
            else
                buffer[at] = value;
        }
    }
    h.min = lo;
    h.max = hi;
    if (!bin_here) return 0;

    // Each result voxel is the stored voxel at twice its index smoothed with
    // weights 1/4, 1/2, 1/4 along every axis; neighbours outside count as 0.
    static const double weight[3] = {0.25, 0.5, 0.25};
    const std::size_t sx = static_cast<std::size_t>(h.nx), sy = static_cast<std::size_t>(h.ny);
    float* out = buffer;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                double sum = 0;
                for (int dk = -1; dk <= 1; ++dk) {
                    const int z = 2 * k + dk;
                    if (z < 0 || z >= h.nz) continue;
                    for (int dj = -1; dj <= 1; ++dj) {
                        const int y = 2 * j + dj;
                        if (y < 0 || y >= h.ny) continue;
                        for (int di = -1; di <= 1; ++di) {
                            const int x = 2 * i + di;
                            if (x < 0 || x >= h.nx) continue;
                            sum += weight[dk + 1] * weight[dj + 1] * weight[di + 1] *
                                   stored[(static_cast<std::size_t>(z) * sy + y) * sx + x];
                        }
                    }
                }
                *out++ = static_cast<float>(sum * scale);
            }
    return 0;
}

}  // namespace

void bxf_init_head(BxfHeader& h) {
    std::memset(&h, 0, sizeof h);
    h.scale = h.inv_scale = h.map_scale = 1.0f;
    h.num_images = 1;
    h.image_no = 1;
    h.htype = 1;
    h.nz = 1;
    h.mode = -99;
    h.byte_order = 0;  // the host is little-endian
    set_undefined(h.version_text, sizeof h.version_text - 1);
    set_undefined(h.title, sizeof h.title - 1);
    h.file = nullptr;
    h.file_size = -1;
    h.position = 0;
}

int bxf_open(const MapFile& file, BxfHeader& h) {
    h.file = nullptr;
    h.file_size = -1;
    if (!file.is_open() || file.size() < 0) {
        std::printf("%s* [BXF_OPEN] Error opening [%s] for [%s]\n\n%s", kStars, file.name(), "r", kStars);
        return 1;
    }
    h.file = &file;
    h.file_size = file.size();
    h.position = 0;
    return 0;
}

int bxf_read_gh(BxfHeader& h) {
    if (!seek_to(h, 0)) {
        std::printf("[BXF_READ_HEADER] Error seeking file.\n");
        return 0;
    }
    unsigned char g[116];
    const std::size_t got = read_bytes(h, g, sizeof g);
    if (got < 8) {
        std::printf("[BXF_READ_HEADER] Error reading file.\n");
        return 0;
    }
    if (!(g[4] == 8 || g[5] == 0 || g[6] == 0 || g[7] == 0)) {
        std::printf("[BXF_READ_HEADER] Don't understand file type [%d,%d,%d,%d]\n", g[4], g[5], g[6], g[7]);
        return 0;
    }
    if (got < sizeof g) {
        std::printf("[%s] [BXF] Error accessing file.\n", "BXF_READ_HEADER");
        return 0;
    }

    char text[33];
    copy_text(text, g + 8, 16);
    float scale = 0;
    const bool readable = leading_number(text, scale);
    if (readable && scale == 0) {
        std::printf("Invalid scaling factor[%f]\n", scale);
        scale = 1.0f;
    }
    if (!readable || !std::isfinite(1.0f / scale)) {
        std::printf("[BXF_READ_HEADER] Unreadable scaling factor [%s]\n", text);
        return 0;
    }
    h.scale = scale;

    h.byte_order = word_le(g + 28);
    h.swap_bytes = h.byte_order != 0 ? 1 : 0;
    h.num_images = word(h, g + 24);

    copy_text(h.version_text, g + 32, 32);
    h.version_number = 0;
    leading_number(h.version_text, h.version_number);

    h.htype = word(h, g + 64);
    h.nx = word(h, g + 68);
    h.ny = word(h, g + 72);
    h.nz = word(h, g + 76);
    if (h.htype != 1) {
        std::printf("[BXF_READ_HEADER] Don't understand this type [%d]\n", h.htype);
        return 0;
    }
    h.mode = word(h, g + 80);  // bytes 84-99 hold four integers this reader has no use for

    copy_text(text, g + 100, 16);
    float map_scale = 0;
    if (!leading_number(text, map_scale) || map_scale == 0 || !std::isfinite(1.0f / map_scale)) {
        // Only 3-D maps of 2-byte values take their header values from it.
        if (h.mode == 20) std::printf("[BXF_READ_HEADER] Invalid map scaling factor [%s], 1.0 used\n", text);
        map_scale = 1.0f;
    }
    h.map_scale = map_scale;

    if (h.mode == 6) h.nz = 1;  // a stack of 2-D images
    h.inv_scale = 1.0f / h.scale;

    if (h.nx <= 0 || h.ny <= 0 || h.nz <= 0 || h.num_images <= 0) {
        std::printf("[BXF_READ_HEADER] Invalid image size (%d,%d,%d) or image count [%d]\n", h.nx, h.ny, h.nz,
                    h.num_images);
        return 0;
    }
    if (!images_fit(h, bytes_per_value(h.mode))) {
        std::printf("[BXF_READ_HEADER] %d images of (%d,%d,%d) do not fit in the %lld bytes of the file\n",
                    h.num_images, h.nx, h.ny, h.nz, h.file_size);
        return 0;
    }
    return 1;
}

int bxf_read_dh(BxfHeader& h) {
    if (h.file == nullptr || h.image_no < 1) {
        std::printf("[BXF_READ_DATA_HEADER] Image [%d] unreadable.\n", h.image_no);
        return 1;
    }
    const int b = bytes_per_value(h.mode);
    const long long room = h.file_size - kHeaderBytes;
    unsigned char d[512];
    auto read_block = [&](long long at) {
        if (!seek_to(h, at) || read_bytes(h, d, sizeof d) != sizeof d) {
            std::printf("[%s] [BXF] Error accessing file.\n", "BXF_READ_DATA_HEADER");
            return false;
        }
        return true;
    };
    auto unreadable = [&] {
        std::printf("[BXF_READ_DATA_HEADER] Image [%d] unreadable.\n", h.image_no);
        return 1;
    };

    long long pos = kHeaderBytes;
    int nx, ny, nz;
    if (h.htype == 1) {
        // All images have the global size, so image k's header is found by
        // arithmetic alone.
        const long long data = data_bytes(b, h.nx, h.ny, h.nz, room);
        if (data < 0 || h.image_no - 1LL > room / (kHeaderBytes + data)) return unreadable();
        pos += (h.image_no - 1LL) * (kHeaderBytes + data);
        if (!read_block(pos)) return 1;
        nx = word(h, d);
        ny = word(h, d + 4);
        nz = h.mode == 6 ? 1 : word(h, d + 8);
        if (h.mode != 31 && (nx != h.nx || ny != h.ny || nz != h.nz)) {
            std::printf("Error in bxf_read_data_header for image %d\n", h.image_no);
            std::printf("  - htype=1 implies all images should have the same size\n");
            std::printf("  - expected size is (%d,%d,%d)\n", h.nx, h.ny, h.nz);
            std::printf("  - found size is    (%d,%d,%d) \n", nx, ny, nz);
            return 1;
        }
    } else {
        // Images of their own sizes: step over the ones before.
        for (int k = 1;; ++k) {
            if (pos > room) return unreadable();
            if (!read_block(pos)) return 1;
            nx = word(h, d);
            ny = word(h, d + 4);
            nz = word(h, d + 8);
            if (k == h.image_no) break;
            const long long data = data_bytes(b, nx, ny, nz, room - pos);
            if (data < 0) return unreadable();
            pos += kHeaderBytes + data;
        }
        h.nx = nx;
        h.ny = ny;
        h.nz = nz;
    }
    if (data_bytes(b, nx, ny, nz, h.file_size - pos - kHeaderBytes) < 0) {
        std::printf("[BXF_READ_DATA_HEADER] Image [%d] of (%d,%d,%d) runs past the end of the file\n", h.image_no, nx,
                    ny, nz);
        return 1;
    }
    h.data_pos = pos + kHeaderBytes;

    h.mode = word(h, d + 12);
    const double s = h.mode == 20 ? 1.0 / h.map_scale : h.scale;
    for (int w = 0; w < 128; ++w) {
        const unsigned char* p = d + 4 * w;
        double v = 0;
        switch (word_kind(w)) {
            case kText: break;
            case kInt: v = word(h, p); break;
            case kScaled: v = word(h, p) * s; break;
            case kNative: v = word_le(p); break;
            case kNativeScaled: v = word_le(p) * s; break;
            case kVersioned: v = h.version_number >= 2.09f ? word(h, p) * s : word(h, p); break;
        }
        h.dh_values[w] = v;
    }
    h.mean = static_cast<float>(h.dh_values[92 / 4]);
    h.sigma = static_cast<float>(h.dh_values[96 / 4]);
    copy_text(h.title, d + 116, 80);
    if (h.title[0] == '\0') {
        std::memset(h.title, ' ', 75);
        h.title[75] = '\0';
    }
    h.DiskBIN_STORE = word(h, d + 308);
    h.pixel_size = static_cast<float>(h.dh_values[336 / 4]);
    h.min = static_cast<float>(h.dh_values[368 / 4]);
    h.max = static_cast<float>(h.dh_values[372 / 4]);
    for (int a = 0; a < 3; ++a) h.origin[a] = word(h, d + 400 + 4 * a);
    return 0;
}

int bxf_read_wmapi2(BxfHeader& h, float* buffer, int nx, int ny, int nz) {
    return read_map(h, buffer, nx, ny, nz, 2, "BXF_READ_MAPI2");
}

int bxf_read_wmapi4(BxfHeader& h, float* buffer, int nx, int ny, int nz) {
    return read_map(h, buffer, nx, ny, nz, 4, "BXF_READ_WMAPI4");
}

}  // namespace talvex
