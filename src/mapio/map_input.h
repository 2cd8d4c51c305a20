// Map files of every format: the table of formats, the header into the map
// record, and the density values, all read from one opened MapFile.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "core/run_options.h"
#include "mapio/map_file.h"
#include "mapio/map_header.h"
#include "mapio/map_values.h"

namespace talvex {

// The per-image record common to the map formats (RAW files store its first
// 164 bytes as they are), and what only some formats' headers add to it.
struct ImageHeader {
    int mode = 0;  // 1, 2 single images; 3, 4 stacks; 5, 6 volumes (integers, floats)
    int nx = 0, ny = 0, nz = 0;
    float pixel_size = 0.0f;
    float theta = 0.0f, phi = 0.0f, omega = 0.0f;
    std::array<float, 3> origin{};  // grid index of the first stored column, row, section
    float magnification = 0.0f, voltage = 0.0f;
    float defocus = 0.0f, defocus_major = 0.0f, defocus_minor = 0.0f;
    float background = 0.0f, minimum = 0.0f, maximum = 0.0f, average = 0.0f, std_dev = 0.0f;
    char title[80] = {};

    // Beyond the stored record:
    // the voxel size along y and z when the header gives one per axis
    // (otherwise pixel_size is the size along every axis);
    std::optional<std::array<float, 2>> voxel_yz;
    // the angles between the cell's axes, in degrees (0 when the format
    // cannot say);
    std::array<float, 3> angles{};
    // the position (A) of the first stored voxel along x, y, z when the
    // header places the box in A rather than by grid index.
    std::optional<std::array<float, 3>> position;
};

// One map format: its names, how a file is told to be one, what its files
// can hold, and its readers. Every reader prints its own messages (a file
// that could not be opened among them) and returns the code of the step
// that failed.
struct MapFormat {
    char code;         // kept in MapHeader::format
    const char* name;  // as the map report shows it
    // Found anywhere in a file's name; the formats are searched in the
    // table's order and each format's suffixes in theirs (".tiff" is TIFF,
    // ".mrcs" MRC).
    std::array<const char*, 3> suffixes;
    // The content's own stamp, from its first bytes, for a file whose name
    // tells no format (nullptr: none).
    bool (*stamped)(const unsigned char* head, std::size_t n);
    // Its files are gzip streams that its reader inflates as it reads.
    bool reads_gzip;
    // The least bits a value takes in the file, and how many bytes one byte
    // of the file can unpack to: a box bigger than that is no map of it.
    int least_bits_per_value;
    long long most_unpacked_per_byte;
    // Image (from 1) of the file into the record; 0, MAP_DATA_SHORT, or the
    // code of the failing step.
    int (*read_header)(const MapFile& file, int image, ImageHeader& header);
    // The whole box, ny rows of nx columns in nz sections, x fastest; 0 or
    // the code of the failing step.
    int (*read_values)(const MapFile& file, int ny, int nx, int nz, float* buffer);
    // The byte offset of values that can be sampled where they lie in the
    // file (nx x ny x nz floats in this machine's byte order, x fastest), or
    // -1 when they must be decoded; nullptr for a format that never stores
    // them so.
    long long (*values_in_place)(const MapFile& file, int ny, int nx, int nz);
};

// Deflate cannot shrink data by more than about 1032 to 1: a gzip file of s
// bytes holds at most that many times s bytes of map.
constexpr long long DEFLATE_MAX_RATIO = 1032;

// The format a file's name tells, or nullptr.
const MapFormat* format_from_name(const char* name);

// The format whose stamp the first n bytes of a file's content carry, or
// nullptr.
const MapFormat* format_from_content(const unsigned char* head, std::size_t n);

// The format of a file that neither its name nor its content tells: X-PLOR.
const MapFormat& default_map_format();

// The format kept as code, or nullptr.
const MapFormat* find_map_format(char code);

// Display name of a format code ("MRC/CCP4", "Xplor", ...), "" for none.
std::string get_fmtname(char format);

// What a header step returns, in place of its own code, when its header is
// sound but the file holds less data than the box it describes: a truncated
// file (a download cut short), which the run refuses as a map whose data it
// cannot read, not as a header it does not understand.
constexpr int MAP_DATA_SHORT = 90;

// The header of image (from 1) by the file's format: 0 on success,
// MAP_DATA_SHORT, or the non-zero code of the failing step.
int read_img_header(const MapFile& file, int image, ImageHeader& header);

// Fills the header of the map from its file (the format among it); 0 on
// success, 1 when the header cannot be used, 2 when it is sound but the file
// holds less data than it describes (the header is filled).
int read_map_header(const MapFile& file, MapHeader& header);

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
// and fills the header's statistics, in one pass over them. Values that can
// be sampled where they lie in the file are mapped, not copied (see
// MapValues); every other map is decoded into a buffer of its own. The
// statistics are those of the finite values; header.nonfinite counts the
// NaN and infinite ones, which the sampling treats as missing data. 0 on
// success; 1, with nothing printed, when the buffer cannot be had; 2 after
// a message when the file cannot be read (or shrinks while it is read).
// The statistics are summed on the threads that threads asks for (as
// --threads: 0 for every core), with the same result on any number.
int read_map_data(const MapFile& file, MapHeader& header, MapValues& values, int threads = 0);

// The same into a buffer of actual nx * ny * nz floats that the caller holds.
// 0 on success, 2 after a message when the file cannot be read.
int read_map_floats(const MapFile& file, MapHeader& header, float* values, int threads = 0);

// ---- The pieces the readers are built from ----

// Reads the header of an X-PLOR text map from the start of the file, and
// where its first section starts. 0, or the failing step 1..9.
int read_xplor_image_header(const MapFile& file, ImageHeader& header, long long& sections_at);

// Reads the whole box of the map, ny rows of nx columns in nz sections, into
// buffer (x fastest) by the file's format. 0, or the non-zero code of the
// failing step.
int read_map_values(const MapFile& file, int ny, int nx, int nz, float* buffer);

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

// The same of the n floats at byte offset of the file, read through a small
// buffer (in this machine's byte order); false when the file holds fewer.
bool file_statistics(const MapFile& file, long long offset, long long n, float& average, float& std_dev,
                     float& maximum, float& minimum, int threads, long long* nonfinite = nullptr);

}  // namespace talvex
