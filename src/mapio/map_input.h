// Map files of every format: the format from the name, the header into the
// map record, and the density values.
#pragma once

#include <cstdio>
#include <string>

#include "core/run_options.h"
#include "mapio/map_header.h"
#include "mapio/map_values.h"

namespace talvex {

// The per-image record common to the map formats (RAW files store its first
// 164 bytes as they are), and what only some formats' headers add to it.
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

    // Beyond the stored record (zero when the format cannot say):
    // the voxel size along y and z when the header gives one per axis
    // (PerAxis != 0; otherwise PixelSIZE is the size along every axis);
    int PerAxis;
    float VoxelY, VoxelZ;
    // the angles between the cell's axes, in degrees;
    float Alpha, Beta, Gamma;
    // the position (A) of the first stored voxel along x, y, z when the
    // header places the box in A rather than by grid index (Placed != 0).
    int Placed;
    float PositionX, PositionY, PositionZ;
};

// Sets format from a known code letter or from the file name; returns 1 when
// the format is known afterwards, 0 otherwise. (Once guess_format_.)
int format_from_name(const char* name, char& format);

// Display name of a format code ("MRC/CCP4", "Xplor", ...).
std::string get_fmtname(char format);

// What a header step returns, in place of its own code, when its header is
// sound but the file holds less data than the box it describes: a truncated
// file (a download cut short), which the run refuses as a map whose data it
// cannot read, not as a header it does not understand.
constexpr int MAP_DATA_SHORT = 90;

// 0 on success, MAP_DATA_SHORT, or the non-zero code of the failing step.
int read_img_header(const char* name, char format, int image, ImageHeader& header);

// Fills the header of the map whose format code the header already holds
// (or 0); 0 on success, 1 when the header cannot be used, 2 when it is sound
// but the file holds less data than it describes (the header is filled).
int read_map_header(const char* name, MapHeader& header);

// Puts the centre of the stored box at the origin, as cryo-EM packages
// place the particle in a box stored from index 0: voxel n/2 (integer
// division, from 0) of an axis of n voxels becomes grid index 0, whatever
// start or origin the header gave.
void center_box(MapHeader& header);

// The radial range the options leave open, from the header: endR the
// distance of the farthest stored grid plane, delta_R the voxel size (the
// smallest of the three when they differ).
MapOptions complete_radial_range(const MapOptions& options, const MapHeader& header);

// Reads the values of the map (actual nx * ny * nz, x fastest) into values
// and fills the header's statistics, in one pass over them. An MRC file of
// floats laid out as the sampling reads them is mapped, not copied (see
// MapValues); every other map is decoded into a buffer of its own. The
// statistics are those of the finite values; header.nonfinite counts the
// NaN and infinite ones, which the sampling treats as missing data. 0 on
// success; 1, with nothing printed, when the buffer cannot be had; 2 after
// a message when the file cannot be read (or shrinks while it is read).
// The statistics are summed on the threads that threads asks for (as
// --threads: 0 for every core), with the same result on any number.
int read_map_data(const char* name, MapHeader& header, MapValues& values, int threads = 0);

// The same into a buffer of actual nx * ny * nz floats that the caller holds.
// 0 on success, 2 after a message when the file cannot be read.
int read_map_floats(const char* name, MapHeader& header, float* values, int threads = 0);

// 1 when the file carries the MRC stamp "MAP " at byte 208 over a binary
// header, 0 otherwise: lets a map whose name tells nothing be read as MRC.
int sniff_mrc_stamp(const char* name);

// ---- The pieces the readers are built from ----

// Reads the header of an X-PLOR text map from the start of an open stream and
// leaves the stream at the first section. 0, or the failing step 1..9.
// (Once ReadImgHead_X.)
int read_xplor_image_header(std::FILE* stream, const char* name, ImageHeader& header);

// Reads the whole box of a map, ny rows of nx columns in nz sections, into
// buffer (x fastest). progress > 0 shows a bar for maps of more than 10
// sections. 0, or the non-zero code of the failing step. (Once read_map_.)
int read_map_values(const char* name, char format, int ny, int nx, int nz, float* buffer, int progress);

// 0 when the file's counts are the requested ones, 1 (after a message)
// otherwise; both triples in the order ny, nx, nz.
int check_3D_dimension(const char* name, int ny, int nx, int nz, int file_ny, int file_nx, int file_nz);

// Mean, population standard deviation, maximum and minimum of n values, on
// the threads that threads asks for (the same result on any number); false
// when the values lie in a mapped file that lost pages under the reading.
// NaN and infinite values are missing data: the figures are those of the
// finite values (all 0 when there is none), and *nonfinite (when given)
// takes the number of the others.
bool img_statistics_n(const float* values, long long n, float& average, float& std_dev, float& maximum,
                      float& minimum, int threads, long long* nonfinite = nullptr);

// The same of the n floats at byte offset of the file open as fd, read
// through a small buffer (in this machine's byte order); false when the
// file holds fewer.
bool file_statistics(int fd, long long offset, long long n, float& average, float& std_dev, float& maximum,
                     float& minimum, int threads, long long* nonfinite = nullptr);

// The same of nx*ny*nz values.
void img_statistics_(const float* buffer, int nx, int ny, int nz, float& average, float& std_dev, float& maximum,
                     float& minimum);


// Text progress bar on standard output. style 0 ends at step = steps - 1,
// style 1 at step = steps; style 2 prints the start, style 3 a full bar.
void print_progress(long long step, long long steps, int& next, int style);

}  // namespace talvex
