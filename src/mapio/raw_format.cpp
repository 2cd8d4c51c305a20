// RAW maps: each image is the 164-byte image header followed by its values;
// the compressed form is the same stream through gzip.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "mapio/map_formats.h"

namespace talvex {

namespace {

constexpr int RAW_HEADER_BYTES = 164;

// Bytes per value of the modes that can be stacked: integers and floats.
int stack_value_bytes(int mode) {
    if (mode == 1 || mode == 3) return 2;
    if (mode == 2 || mode == 4) return 4;
    return 0;
}

int bits_per_value(int mode) {
    switch (mode) {
        case 1: case 3: case 5: return 16;
        case 2: case 4: case 6: return 32;
        default: return 8;
    }
}

// Byte position of the header of image k (from 1) of a stack, or -1 when it
// lies beyond any file.
long long image_position(const ImageHeader& h, int image, int bytes) {
    const long long n = box_values(h.nx, h.ny, 1);
    long long record = 0, pos = 0;
    if (n < 0 || __builtin_mul_overflow(n, static_cast<long long>(bytes), &record) ||
        __builtin_add_overflow(record, static_cast<long long>(RAW_HEADER_BYTES), &record) ||
        __builtin_mul_overflow(record, static_cast<long long>(image - 1), &pos))
        return -1;
    return pos;
}

// One stream interface over plain and gzip files, so both RAW forms share
// one reader. A gzip stream is read through its own descriptor on the
// opened file (zlib closes what it reads from); the plain file at offsets.
struct RawStream {
    const MapFile* plain = nullptr;
    long long position = 0;
    gzFile packed = nullptr;

    bool open(const MapFile& file, bool compressed) {
        if (!file.is_open()) return false;
        if (!compressed) {
            plain = &file;
            return true;
        }
        const int own = dup(file.descriptor());
        if (own < 0) return false;
        // A dup shares the file's position, which no other reader moves.
        if (lseek(own, 0, SEEK_SET) != 0 || (packed = gzdopen(own, "rb")) == nullptr) {
            close(own);
            return false;
        }
        gzbuffer(packed, 1u << 16);  // fewer, larger reads than zlib's 8 KiB
        return true;
    }
    bool seek(long long pos) {
        if (plain != nullptr) {
            position = pos;
            return pos >= 0;
        }
        return gzseek(packed, static_cast<z_off_t>(pos), SEEK_SET) == static_cast<z_off_t>(pos);
    }
    // True when all bytes were read.
    bool read(void* dst, std::size_t bytes) {
        if (plain != nullptr) {
            if (!plain->read_whole_at(dst, bytes, position)) return false;
            position += static_cast<long long>(bytes);
            return true;
        }
        unsigned char* out = static_cast<unsigned char*>(dst);
        while (bytes > 0) {
            const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes, std::size_t(1) << 30));
            const int got = gzread(packed, out, chunk);
            if (got <= 0 || static_cast<unsigned>(got) != chunk) return false;
            out += chunk;
            bytes -= chunk;
        }
        return true;
    }
    ~RawStream() {
        if (packed != nullptr) gzclose(packed);
    }
};

struct RawKind {
    bool compressed;
    int base;               // 10 for RAW, 20 for compressed RAW
    const char* head_name;  // how the header message names the file
};

constexpr RawKind RAW{false, 10, "RAW"};
constexpr RawKind GZRAW{true, 20, "Compreesed RAW"};

void print_open_failure(const RawKind& kind, const char* name) {
    if (kind.compressed)
        std::printf("Unable to open compressed RAW file %s for reading!!!Aborting!!!\n", name);
    else
        print_not_open("RAW", name);
}

// Opens the file and decodes the header of its first image; 0, or the code
// of the step that failed after its message.
int open_first_header(const RawKind& kind, const MapFile& file, RawStream& in, ImageHeader& h) {
    const char* name = file.name();
    if (!in.open(file, kind.compressed)) {
        print_open_failure(kind, name);
        return kind.base;
    }
    unsigned char raw[RAW_HEADER_BYTES];
    if (!in.seek(0) || !in.read(raw, sizeof raw)) {
        std::printf("Unable to read the No. %ld head of %s file %s !!!Aborting!!!\n", 1L, kind.head_name, name);
        return kind.base + 1;
    }
    decode_image_header(raw, h);
    return 0;
}

int read_header(const RawKind& kind, const MapFile& file, int image, ImageHeader& h) {
    const char* name = file.name();
    RawStream in;
    if (const int failed = open_first_header(kind, file, in, h)) return failed;
    if (image > 1) {
        unsigned char raw[RAW_HEADER_BYTES];
        const int bytes = stack_value_bytes(h.mode);
        if (bytes == 0) {
            std::printf("Wrong mode %d of image file %s to read No. %d image header\n", h.mode, name, image);
            return kind.base + 2;
        }
        const long long pos = image_position(h, image, bytes);
        if (pos < 0 || !in.seek(pos) || !in.read(raw, sizeof raw)) {
            std::printf("Unable to read the No. %ld head of %s file %s !!!Aborting!!!\n",
                        static_cast<long>(pos < 0 ? LONG_MAX : pos + 1), kind.head_name, name);
            return kind.base + 3;
        }
        decode_image_header(raw, h);
        return 0;
    }
    const long long size = file.size();
    const long long available = kind.compressed ? size : size - RAW_HEADER_BYTES;
    return box_fits_or(kind.base + 1, name, h.nx, h.ny, h.nz, bits_per_value(h.mode), available,
                       kind.compressed ? DEFLATE_MAX_RATIO : 1);
}

int read_data(const RawKind& kind, const MapFile& file, int ny, int nx, int nz, float* buffer) {
    // The data step reads the header again: the mode and box it describes
    // must be those the header step reported.
    const char* name = file.name();
    RawStream in;
    ImageHeader h;
    if (const int failed = open_first_header(kind, file, in, h)) return failed;
    if (h.mode != 6) {
        std::printf("Wrong mode of image %s: ask %d actual %d\n!!!", name, 6, h.mode);
        return kind.base + 2;
    }
    if (check_3D_dimension(name, ny, nx, nz, h.ny, h.nx, h.nz) != 0) return kind.base + 3;
    const std::size_t section = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * sizeof(float);
    const bool complete = kind.compressed ? in.read(buffer, section * static_cast<std::size_t>(nz))
                                          : read_sections(file, RAW_HEADER_BYTES, buffer, section, nz) == nz;
    if (!complete) {
        std::printf("Unable to read data from %s!!!\nAborting!!!\n", name);
        return kind.base + 4;
    }
    return 0;
}

}  // namespace

int read_raw_header(const MapFile& file, int image, ImageHeader& header) {
    return read_header(RAW, file, image, header);
}

int read_raw_data(const MapFile& file, int ny, int nx, int nz, float* buffer) {
    return read_data(RAW, file, ny, nx, nz, buffer);
}

int read_gzraw_header(const MapFile& file, int image, ImageHeader& header) {
    return read_header(GZRAW, file, image, header);
}

int read_gzraw_data(const MapFile& file, int ny, int nx, int nz, float* buffer) {
    return read_data(GZRAW, file, ny, nx, nz, buffer);
}

}  // namespace talvex
