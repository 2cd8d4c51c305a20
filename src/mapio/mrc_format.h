// MRC/CCP4 maps: the 1024-byte header, the extended header behind it, the
// axis order and byte order, and the data modes that convert to floats.
#pragma once

#include <array>

#include "mapio/map_file.h"

namespace talvex {

constexpr int MRC_HEADER_BYTES = 1024;

// What the main header of an MRC/CCP4 file says about its data.
struct MrcLayout {
    std::array<int, 3> count{};  // values along the stored columns, rows, sections
    std::array<int, 3> first{};  // grid index of the first stored column, row, section
    std::array<int, 3> axis{};   // axis (0 x, 1 y, 2 z) that each stored dimension runs along
    int mode = 0;                // MRC data mode
    bool swap = false;           // the file's words are big-endian
    bool unsigned_bytes = false; // mode 0 written as 0..255 (older IMOD files)
    long long data_offset = MRC_HEADER_BYTES;  // past the extended header
    std::array<float, 3> cell{};    // cell lengths along x, y, z (A)
    std::array<float, 3> angles{};  // alpha, beta, gamma (degrees)
    std::array<float, 3> origin{};  // MRC2014 origin along x, y, z (A)
    float amin = 0.0f, amax = 0.0f, amean = 0.0f, rms = 0.0f;

    // Counts and first indices along x, y and z.
    std::array<int, 3> xyz_count() const;
    std::array<int, 3> xyz_first() const;
};

// Decodes the 1024 header bytes of a file of file_size bytes. Returns 0, or
// 1 after a message when the axis order or the extended header cannot be
// used.
// report false: the same answer without a message.
int parse_mrc_header(const unsigned char* raw, long long file_size, const char* name, MrcLayout& layout,
                     bool report = true);

// Modes converted to floats: 0 (8-bit integers), 1 (16-bit), 2 (floats),
// 6 (unsigned 16-bit).
bool mrc_mode_readable(int mode);

// Bits that one value of the mode takes in the file (8 for modes unknown).
int mrc_bits_per_value(int mode);

// Reads all values of a readable mode of the file into out, nx*ny*nz floats
// with x fastest whatever the stored axis order. 0, or 1 when the file ends
// early, 2 when the section buffer cannot be had.
int read_mrc_values(const MapFile& file, const MrcLayout& layout, float* out);

// The byte offset of the values of the MRC file when they can be sampled
// where they lie: a box of nx x ny x nz values that read_mrc_data would
// accept, of 32-bit floats (mode 2) in this machine's byte order, columns
// along x, rows along y, sections along z, whole in the file and aligned for
// floats. -1 when the file must be decoded (and read_mrc_data says why when
// it cannot be read at all). Prints nothing.
long long mrc_floats_offset(const MapFile& file, int ny, int nx, int nz);

}  // namespace talvex
