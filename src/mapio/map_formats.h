// The readers of each map format behind the table of formats, and the few
// helpers they share. Every reader prints its own messages and returns the
// code of the step that failed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "mapio/map_file.h"
#include "mapio/map_input.h"

namespace talvex {

// Compressed strips may shrink a TIFF map, but no TIFF codec packs float
// data anywhere near 2048 to 1: a larger claim is no map.
constexpr long long TIFF_MAX_RATIO = 2048;

// Number of values of a box of nx x ny x nz, or -1 when a count is negative
// or the product does not fit in 63 bits.
long long box_values(long long nx, long long ny, long long nz);

// A header that claims more data than its file can hold would make the run
// allocate memory for nothing (or for ever). Checks that the box of the
// header is not negative and that bits_per_value for each value fit in
// available bytes (times ratio for compressed files). Prints the reason and
// returns false when the claim is impossible; zero counts pass, so that the
// map header can refuse them in its own words.
bool box_fits(const char* name, int nx, int ny, int nz, int bits_per_value, long long available, long long ratio = 1);

// box_fits for a header step: 0 when the box fits, MAP_DATA_SHORT when the
// file is too short for it, header_code when no box has such counts (a
// negative count, or more values than 63 bits hold): the header is nonsense.
int box_fits_or(int header_code, const char* name, int nx, int ny, int nz, int bits_per_value, long long available,
                long long ratio = 1);

// Reads `sections` sections of section_bytes each from offset of the file
// into dst, in chunks of whole sections. Returns the number of whole
// sections read.
int read_sections(const MapFile& file, long long offset, void* dst, std::size_t section_bytes, int sections);

inline std::uint32_t load_u32(const unsigned char* p, bool swap) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
}
inline std::int32_t load_i32(const unsigned char* p, bool swap) {
    return static_cast<std::int32_t>(load_u32(p, swap));
}
inline float load_f32(const unsigned char* p, bool swap) {
    const std::uint32_t bits = load_u32(p, swap);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The RAW record as stored: 164 bytes of little-endian words.
void decode_image_header(const unsigned char* raw, ImageHeader& header);

// The MRC stamp "MAP " at byte 208 of a binary header (the first n bytes of
// the content): lets a map whose name tells nothing be read as MRC.
bool has_mrc_stamp(const unsigned char* head, std::size_t n);

int read_mrc_header(const MapFile& file, int image, ImageHeader& header);
int read_mrc_data(const MapFile& file, int ny, int nx, int nz, float* buffer);

int read_raw_header(const MapFile& file, int image, ImageHeader& header);
int read_raw_data(const MapFile& file, int ny, int nx, int nz, float* buffer);

int read_gzraw_header(const MapFile& file, int image, ImageHeader& header);
int read_gzraw_data(const MapFile& file, int ny, int nx, int nz, float* buffer);

int read_tiff_header(const MapFile& file, int image, ImageHeader& header);
// Why the TIFF reader could not use the libtiff named soname (opened the
// first time a TIFF map is read), or "" when it finds every call it needs.
std::string libtiff_load_error(const char* soname);
int read_tiff_data(const MapFile& file, int ny, int nx, int nz, float* buffer);

int read_xplor_header(const MapFile& file, int image, ImageHeader& header);
int read_xplor_data(const MapFile& file, int ny, int nx, int nz, float* buffer);

int read_bxf_header(const MapFile& file, int image, ImageHeader& header);
int read_bxf_data(const MapFile& file, int ny, int nx, int nz, float* buffer);

}  // namespace talvex
