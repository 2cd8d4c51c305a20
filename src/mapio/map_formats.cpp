/*
 * Holds the table of map formats, the lookups over it and helpers the readers share: box checks
 * against the file's size, reading by whole sections and decoding the RAW record. A format is
 * found by the first suffix that appears anywhere in the name, in table order, or else by the
 * first content stamp that matches. Failing both, the last entry, X-PLOR, is used. box_fits and
 * box_fits_or refuse headers whose values, at the least bits each, cannot fit in the available
 * bytes times the compression ratio.
 */
#include "mapio/map_formats.h"

#include <algorithm>
#include <cstdio>

#include "mapio/mrc_format.h"

namespace talvex {

namespace {

// The formats that have readers, in the order their suffixes are searched
// in a file's name: ".cif.mrc" is compressed RAW, "dir.mrc/x.xplor" MRC.
// X-PLOR is also the format of a file that neither its name nor its content
// tells.
const MapFormat FORMATS[] = {
    {'C', "CIF", {".cif"}, nullptr, true, 32, DEFLATE_MAX_RATIO, read_gzraw_header, read_gzraw_data, nullptr},
    {'B', "BXF", {".bxf"}, nullptr, false, 16, 1, read_bxf_header, read_bxf_data, nullptr},
    {'M', "MRC/CCP4", {".mrc", ".ccp4"}, has_mrc_stamp, false, 8, 1, read_mrc_header, read_mrc_data,
     mrc_floats_offset},
    {'R', "RIF", {".rif"}, nullptr, false, 32, 1, read_raw_header, read_raw_data, nullptr},
    {'T', "TIF", {".tif"}, nullptr, false, 32, TIFF_MAX_RATIO, read_tiff_header, read_tiff_data, nullptr},
    {'X', "Xplor", {".xplor", ".x-plor", ".Xplor"}, nullptr, false, 8, 1, read_xplor_header, read_xplor_data,
     nullptr},
};

}  // namespace

const MapFormat* format_from_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (const MapFormat& f : FORMATS)
        for (const char* suffix : f.suffixes)
            if (suffix != nullptr && std::strstr(name, suffix) != nullptr) return &f;
    return nullptr;
}

const MapFormat* format_from_content(const unsigned char* head, std::size_t n) {
    for (const MapFormat& f : FORMATS)
        if (f.stamped != nullptr && f.stamped(head, n)) return &f;
    return nullptr;
}

const MapFormat& default_map_format() {
    // This is the last table entry, so X-PLOR must stay last for it to be the default.
    return FORMATS[std::size(FORMATS) - 1];
}

const MapFormat* find_map_format(char code) {
    for (const MapFormat& f : FORMATS)
        if (f.code == code) return &f;
    return nullptr;
}

std::string get_fmtname(char format) {
    const MapFormat* f = find_map_format(format);
    return f != nullptr ? f->name : "";
}

long long box_values(long long nx, long long ny, long long nz) {
    if (nx < 0 || ny < 0 || nz < 0) return -1;
    long long xy = 0, xyz = 0;
    // Both products are checked: with 2^21 along each axis the second multiply passes 63 bits and
    // gives -1.
    if (__builtin_mul_overflow(nx, ny, &xy) || __builtin_mul_overflow(xy, nz, &xyz)) return -1;
    return xyz;
}

bool box_fits(const char* name, int nx, int ny, int nz, int bits_per_value, long long available, long long ratio) {
    if (nx < 0 || ny < 0 || nz < 0) {
        std::printf("Map %s has a negative dimension: %d X %d X %d!!!\n", name, nx, ny, nz);
        return false;
    }
    const long long n = box_values(nx, ny, nz);
    long long bits = 0, room = 0;
    // Take 100 x 100 x 100 values at 32 bits: they need 4,000,000 bytes. A 1,000,000-byte file
    // passes with ratio 32 (room 32,000,000) and fails with ratio 1. A negative size or an
    // overflowing product also counts as too big.
    const bool too_big = n < 0 || __builtin_mul_overflow(n, static_cast<long long>(bits_per_value), &bits) ||
                         available < 0 || __builtin_mul_overflow(available, ratio, &room) ||
                         (bits + 7) / 8 > room;
    if (too_big) {
        std::printf("Map %s claims %d X %d X %d values but holds only %lld bytes of data!!!\n", name, nx, ny, nz,
                    available < 0 ? 0LL : available);
        return false;
    }
    return true;
}

int box_fits_or(int header_code, const char* name, int nx, int ny, int nz, int bits_per_value, long long available,
                long long ratio) {
    if (box_fits(name, nx, ny, nz, bits_per_value, available, ratio)) return 0;
    // Two failures are told apart here. Counts whose bits fit in 63 bits mean the file is too
    // short, so the result is MAP_DATA_SHORT. Negative or overflowing counts make n -1, and the
    // header itself is refused.
    long long bits = 0;
    const long long n = box_values(nx, ny, nz);
    const bool counts_hold = n >= 0 && !__builtin_mul_overflow(n, static_cast<long long>(bits_per_value), &bits);
    return counts_hold ? MAP_DATA_SHORT : header_code;
}

int read_sections(const MapFile& file, long long offset, void* dst, std::size_t section_bytes, int sections) {
    // Big reads go straight from the kernel into the buffer; a few tens of
    // megabytes per call keeps the call count low.
    constexpr std::size_t CHUNK = std::size_t(64) << 20;
    // The sections per call are 64 MiB divided by the section size, at least 1. For example, 1 MiB
    // sections are read 64 at a time, and a section over 64 MiB is read alone.
    const std::size_t per_call = std::max<std::size_t>(1, CHUNK / std::max<std::size_t>(1, section_bytes));
    unsigned char* out = static_cast<unsigned char*>(dst);
    int done = 0;
    while (done < sections) {
        const std::size_t want = std::min<std::size_t>(per_call, static_cast<std::size_t>(sections - done));
        const std::size_t bytes = want * section_bytes;
        // A failed or short chunk counts none of its sections, even ones partly read. Zero-byte
        // sections are counted without any read.
        if (bytes > 0 && !file.read_whole_at(out, bytes, offset)) return done;
        out += bytes;
        offset += static_cast<long long>(bytes);
        done += static_cast<int>(want);
    }
    return done;
}

void decode_image_header(const unsigned char* raw, ImageHeader& h) {
    h = ImageHeader{};
    h.mode = load_i32(raw + 0, false);
    h.nx = load_i32(raw + 4, false);
    h.ny = load_i32(raw + 8, false);
    h.nz = load_i32(raw + 12, false);
    float* floats[] = {&h.pixel_size,    &h.theta,         &h.phi,           &h.omega,
                       &h.origin[0],     &h.origin[1],     &h.origin[2],     &h.magnification,
                       &h.voltage,       &h.defocus,       &h.defocus_major, &h.defocus_minor,
                       &h.background,    &h.minimum,       &h.maximum,       &h.average,
                       &h.std_dev};
    // Seventeen floats follow the four ints at bytes 16 to 83, in the list's order; the title
    // starts right after, at byte 84.
    for (std::size_t i = 0; i < sizeof floats / sizeof floats[0]; ++i) *floats[i] = load_f32(raw + 16 + 4 * i, false);
    std::memcpy(h.title, raw + 84, sizeof h.title);
}

}  // namespace talvex
