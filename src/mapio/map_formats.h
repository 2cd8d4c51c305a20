// The readers of each map format behind read_img_header and read_map_, and
// the few helpers they share. Every reader prints its own messages and
// returns the code of the step that failed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "mapio/map_input.h"

namespace talvex {

// Size of a file in bytes, or -1 when it cannot be examined.
long long file_size_of(const char* name);
long long file_size_of(std::FILE* stream);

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

// Reads `sections` sections of section_bytes each into dst, in chunks of
// whole sections; shows the progress bar when progress > 0 and sections > 10.
// Returns the number of whole sections read.
int read_sections(std::FILE* stream, void* dst, std::size_t section_bytes, int sections, int progress);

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

int read_mrc_header(const char* name, int image, ImageHeader& header);
int read_mrc_data(const char* name, int ny, int nx, int nz, float* buffer, int progress);

int read_raw_header(const char* name, int image, ImageHeader& header);
int read_raw_data(const char* name, int ny, int nx, int nz, float* buffer, int progress);

int read_gzraw_header(const char* name, int image, ImageHeader& header);
int read_gzraw_data(const char* name, int ny, int nx, int nz, float* buffer, int progress);

int read_tiff_header(const char* name, int image, ImageHeader& header);
// Why the TIFF reader could not use the libtiff named soname (opened the
// first time a TIFF map is read), or "" when it finds every call it needs.
std::string libtiff_load_error(const char* soname);
int read_tiff_data(const char* name, int ny, int nx, int nz, float* buffer, int progress);

int read_xplor_header(const char* name, ImageHeader& header);
int read_xplor_data(const char* name, int ny, int nx, int nz, float* buffer, int progress);

int read_bxf_header(const char* name, int image, ImageHeader& header);
int read_bxf_data(const char* name, int ny, int nx, int nz, float* buffer, int progress);

}  // namespace talvex
