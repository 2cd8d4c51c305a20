// Map files of every format: the format from the name, the header into the
// map record, and the density values.
#pragma once

#include <string>

#include "control/run_params.h"

namespace talvex {

// The 164-byte per-image record common to the map formats.
struct ImageHeader {
    int Mode;
    int nx, ny, nz;
    float PixelSIZE;
    float Theta, Phi, Omega;
    float OriginX, OriginY, OriginZ;
    float Magnification, Voltage;
    float Defocus, DefocusMajor, DefocusMinor;
    float ImageBackground, ImageMinimum, ImageMaximum, ImageAverage, ImageStandardDeviation;
    char title[80];
};
static_assert(sizeof(ImageHeader) == 164, "the image header is stored as 164 bytes");

// Sets format from a known code letter or from the file name; returns 1 when
// the format is known afterwards, 0 otherwise.
int guess_format_(const char* name, char& format);

// Display name of a format code ("MRC/CCP4", "Xplor", ...).
std::string get_fmtname(char format);

// 0 on success, or the non-zero code of the failing step.
int read_img_header(const char* name, char format, int image, ImageHeader& header);

// Fills the header fields of the map record and its radial defaults; 0 on
// success, 1 when the header cannot be used.
int read_map_header(const char* name, MapRecord& map);

// Reads the values of the map into density (actual nx * ny * nz doubles, x
// fastest) and fills its statistics. 0 on success, 1 when the reading buffer
// cannot be had, 2 when the file cannot be read.
int read_map_data(const char* name, MapRecord& map, double* density);

}  // namespace talvex
