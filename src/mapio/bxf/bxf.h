// Reading BXF image and map files: a global header, one data header per
// image, and integer data scaled into values.
#pragma once

#include "mapio/map_file.h"

namespace talvex {

struct BxfHeader {
    int num_images;
    int image_no;
    float inv_scale;
    float scale;
    float map_scale;
    int htype;
    int nx, ny, nz;
    int mode;
    int byte_order;
    char version_text[33];
    float version_number;
    long long data_pos;
    char title[81];
    int DiskBIN_STORE;
    float pixel_size;
    float min, max, mean, sigma;
    int origin[3];
    // The file read, its size, where the next read starts, and whether its
    // integers need byte reversal.
    const MapFile* file;
    long long file_size;
    long long position;
    int swap_bytes;
    // Every 4-byte word of the last data header read, decoded as the reader
    // decodes it (byte order applied where the format reverses, scaled where
    // it scales); words of text and the unused tail hold 0. Index = byte
    // offset / 4. Most of these carry no named field above.
    double dh_values[128];
};

void bxf_init_head(BxfHeader& h);
// Reads from the file (kept by the caller while h is used): 0 when it is
// open, non-zero (after a message) otherwise.
int bxf_open(const MapFile& file, BxfHeader& h);
// 1 when the global header was read, 0 when it is refused or unreadable.
int bxf_read_gh(BxfHeader& h);
// 0 when the data header of h.image_no was read, 1 otherwise.
int bxf_read_dh(BxfHeader& h);
// All sections of a map of 2-byte (mode 20) or 4-byte integers, scaled into
// floats, x fastest; counts other than the stored ones bin by two. 0 on
// success, non-zero (after a message) on failure.
int bxf_read_wmapi2(BxfHeader& h, float* buffer, int nx, int ny, int nz);
int bxf_read_wmapi4(BxfHeader& h, float* buffer, int nx, int ny, int nz);

}  // namespace talvex
