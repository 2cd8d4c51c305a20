// TIFF maps: one directory per section of 32-bit float scanlines; the image
// header lives in private tags 65000 to 65016 of the first directory.
//
// libtiff is opened the first time a TIFF map is read, not when the program
// starts: with the codec libraries it brings along it costs several
// milliseconds to load, more than many a whole run that reads no TIFF.
#include <dlfcn.h>
#include <tiffio.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "core/fatal.h"
#include "mapio/map_formats.h"

#ifndef TALVEX_LIBTIFF
#define TALVEX_LIBTIFF "libtiff.so.6"
#endif

namespace talvex {

namespace {

// The libtiff calls of this reader, looked up in the library once.
struct Libtiff {
    decltype(&TIFFClientOpen) ClientOpen = nullptr;
    decltype(&TIFFClose) Close = nullptr;
    decltype(&TIFFGetField) GetField = nullptr;
    decltype(&TIFFIsTiled) IsTiled = nullptr;
    decltype(&TIFFMergeFieldInfo) MergeFieldInfo = nullptr;
    decltype(&TIFFReadScanline) ReadScanline = nullptr;
    decltype(&TIFFSetDirectory) SetDirectory = nullptr;
    decltype(&TIFFSetTagExtender) SetTagExtender = nullptr;
    decltype(&TIFFScanlineSize64) ScanlineSize64 = nullptr;
    std::string error;  // why the library could not be used, or empty
};

Libtiff load_libtiff_from(const char* soname) {
    Libtiff lib;
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        lib.error = why != nullptr ? why : soname;
        return lib;
    }
    bool all = true;
    auto find = [&](auto& call, const char* symbol) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(handle, symbol));
        if (call == nullptr && all) {
            all = false;
            lib.error = std::string(soname) + " has no " + symbol;
        }
    };
    find(lib.ClientOpen, "TIFFClientOpen");
    find(lib.Close, "TIFFClose");
    find(lib.GetField, "TIFFGetField");
    find(lib.IsTiled, "TIFFIsTiled");
    find(lib.MergeFieldInfo, "TIFFMergeFieldInfo");
    find(lib.ReadScanline, "TIFFReadScanline");
    find(lib.SetDirectory, "TIFFSetDirectory");
    find(lib.SetTagExtender, "TIFFSetTagExtender");
    find(lib.ScanlineSize64, "TIFFScanlineSize64");
    // The handle stays open: the tag extender and every call live in it.
    return lib;
}

const Libtiff& libtiff() {
    static const Libtiff lib = load_libtiff_from(TALVEX_LIBTIFF);
    return lib;
}

constexpr ttag_t TAG_MODE = 65000;
constexpr ttag_t TAG_PIXEL_SIZE = 65001;
constexpr ttag_t TAG_BACKGROUND = 65012;
constexpr ttag_t TAG_MINIMUM = 65013;
constexpr ttag_t TAG_MAXIMUM = 65014;
constexpr ttag_t TAG_AVERAGE = 65015;
constexpr ttag_t TAG_STD_DEV = 65016;

#define MAP_TAG(tag, type, name) {tag, 1, 1, type, FIELD_CUSTOM, 1, 0, const_cast<char*>(name)}
const TIFFFieldInfo MAP_TAGS[] = {
    MAP_TAG(65000, TIFF_SLONG, "Mode"),
    MAP_TAG(65001, TIFF_FLOAT, "PixelSIZE"),
    MAP_TAG(65002, TIFF_FLOAT, "Theta"),
    MAP_TAG(65003, TIFF_FLOAT, "Phi"),
    MAP_TAG(65004, TIFF_FLOAT, "Omega"),
    MAP_TAG(65005, TIFF_FLOAT, "OriginX"),
    MAP_TAG(65006, TIFF_FLOAT, "OriginY"),
    MAP_TAG(65007, TIFF_FLOAT, "Magnification"),
    MAP_TAG(65008, TIFF_FLOAT, "Voltage"),
    MAP_TAG(65009, TIFF_FLOAT, "Defocus"),
    MAP_TAG(65010, TIFF_FLOAT, "DefocusMajor"),
    MAP_TAG(65011, TIFF_FLOAT, "DefocusMinor"),
    MAP_TAG(65012, TIFF_FLOAT, "ImageBackground"),
    MAP_TAG(65013, TIFF_FLOAT, "ImageMinimum"),
    MAP_TAG(65014, TIFF_FLOAT, "ImageMaximum"),
    MAP_TAG(65015, TIFF_FLOAT, "ImageAverage"),
    MAP_TAG(65016, TIFF_FLOAT, "ImageStandardDeviation"),
};
#undef MAP_TAG

TIFFExtendProc parent_extender = nullptr;

void merge_map_tags(TIFF* tif) {
    libtiff().MergeFieldInfo(tif, MAP_TAGS, sizeof MAP_TAGS / sizeof MAP_TAGS[0]);
    if (parent_extender != nullptr) parent_extender(tif);
}

// libtiff must know the private tags before a file is opened, or it keeps
// them as anonymous fields of unknown type.
void register_map_tags() {
    static const bool registered = [] {
        parent_extender = libtiff().SetTagExtender(merge_map_tags);
        return true;
    }();
    (void)registered;
}

// libtiff reads the map file through these calls, at a position of its own.
struct TiffSource {
    const MapFile& file;
    long long position = 0;
};

tmsize_t read_source(thandle_t handle, void* to, tmsize_t n) {
    TiffSource& source = *static_cast<TiffSource*>(handle);
    if (n < 0) return -1;
    const long long got = source.file.read_at(to, static_cast<std::size_t>(n), source.position);
    if (got < 0) return -1;
    source.position += got;
    return static_cast<tmsize_t>(got);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seek_source(thandle_t handle, toff_t offset, int whence) {
    TiffSource& source = *static_cast<TiffSource*>(handle);
    // libtiff hands a step back as the bits of a negative offset.
    const long long step = static_cast<long long>(offset);
    long long to = step;
    if (whence == SEEK_CUR) to = source.position + step;
    if (whence == SEEK_END) to = source.file.size() + step;
    if (to < 0) return static_cast<toff_t>(-1);
    source.position = to;
    return static_cast<toff_t>(to);
}

int close_nothing(thandle_t) {
    return 0;
}

toff_t source_size(thandle_t handle) {
    const long long size = static_cast<TiffSource*>(handle)->file.size();
    return static_cast<toff_t>(size < 0 ? 0 : size);
}

int map_nothing(thandle_t, void**, toff_t*) {
    return 0;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

struct TiffFile {
    TiffSource source;
    TIFF* tif = nullptr;
    explicit TiffFile(const MapFile& file) : source{file} {
        if (!libtiff().error.empty()) {
            keep_refusal_reason(("TIFF maps are read with " TALVEX_LIBTIFF ", which cannot be loaded: " +
                                 libtiff().error).c_str());
            return;
        }
        if (!file.is_open()) return;
        register_map_tags();
        // "m": read, never map, the file: a mapped file that shrinks would
        // end the run inside libtiff.
        tif = libtiff().ClientOpen(file.name(), "rm", &source, read_source, write_nothing, seek_source,
                                   close_nothing, source_size, map_nothing, unmap_nothing);
    }
    ~TiffFile() {
        if (tif != nullptr) libtiff().Close(tif);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
};

// The tags that size the map: mode, width, length, depth.
struct SizeTags {
    std::int32_t mode = 0;
    std::uint32_t width = 0, length = 0, depth = 0;
};

bool get_size_tags(TIFF* tif, SizeTags& t) {
    const bool mode = libtiff().GetField(tif, TAG_MODE, &t.mode) == 1;
    const bool width = libtiff().GetField(tif, TIFFTAG_IMAGEWIDTH, &t.width) == 1;
    const bool length = libtiff().GetField(tif, TIFFTAG_IMAGELENGTH, &t.length) == 1;
    const bool depth = libtiff().GetField(tif, TIFFTAG_IMAGEDEPTH, &t.depth) == 1;
    return mode && width && length && depth && t.width <= INT_MAX && t.length <= INT_MAX && t.depth <= INT_MAX;
}

bool get_float(TIFF* tif, ttag_t tag, float& value) {
    return libtiff().GetField(tif, tag, &value) == 1;
}

// Number of directories: a walk that doubles back with half the step at each
// change between a directory that exists and one that does not.
int count_directories(TIFF* tif) {
    if (!libtiff().SetDirectory(tif, 0)) return 0;
    if (!libtiff().SetDirectory(tif, 1)) return 1;
    long long dir = 0;
    long long step = 100;
    bool exists = true;
    for (;;) {
        if (dir + step > (1LL << 30)) break;  // no file holds that many
        dir += step;
        const bool now = libtiff().SetDirectory(tif, static_cast<tdir_t>(dir)) != 0;
        if (now != exists) {
            step = -step / 2;
            exists = now;
            if (step == 0) break;
        }
    }
    return static_cast<int>(exists ? dir + 1 : dir);
}

void head_error(int image, const char* name) {
    std::printf("Error to read the No. %d head of TIFF file %s !!!\n", image, name);
}

}  // namespace

std::string libtiff_load_error(const char* soname) {
    return load_libtiff_from(soname).error;
}

int read_tiff_header(const MapFile& map, int image, ImageHeader& h) {
    const char* name = map.name();
    TiffFile file(map);
    if (file.tif == nullptr) {
        std::printf("Unable to open compressed TIF file %s for reading!!!Aborting!!!\n", name);
        return 30;
    }
    TIFF* tif = file.tif;
    if (image < 1 || !libtiff().SetDirectory(tif, static_cast<tdir_t>(image - 1))) {
        head_error(image, name);
        return 31;
    }
    SizeTags t;
    bool all = get_size_tags(tif, t);
    all = get_float(tif, TAG_PIXEL_SIZE, h.pixel_size) && all;
    all = get_float(tif, TAG_BACKGROUND, h.background) && all;
    all = get_float(tif, TAG_MINIMUM, h.minimum) && all;
    all = get_float(tif, TAG_MAXIMUM, h.maximum) && all;
    all = get_float(tif, TAG_AVERAGE, h.average) && all;
    all = get_float(tif, TAG_STD_DEV, h.std_dev) && all;
    if (!all) {
        head_error(image, name);
        if (!get_size_tags(tif, t)) {
            head_error(image, name);
            return 31;
        }
    }
    h.mode = t.mode;
    h.nx = static_cast<int>(t.width);
    h.ny = static_cast<int>(t.length);
    // The sections are the directories, whatever the depth tag says.
    h.nz = count_directories(tif);
    return box_fits_or(31, name, h.nx, h.ny, h.nz, 32, map.size(), TIFF_MAX_RATIO);
}

int read_tiff_data(const MapFile& map, int ny, int nx, int nz, float* buffer) {
    const char* name = map.name();
    TiffFile file(map);
    if (file.tif == nullptr) {
        std::printf("Unable to open compressed TIF file %s for reading!!!Aborting!!!\n", name);
        return 30;
    }
    TIFF* tif = file.tif;
    SizeTags t;
    if (!libtiff().SetDirectory(tif, 0) || !get_size_tags(tif, t)) {
        head_error(1, name);
        return 31;
    }
    if (t.mode != 6) {
        std::printf("Wrong mode of image %s: ask %d actual %d\n!!!", name, 6, t.mode);
        return 32;
    }
    if (check_3D_dimension(name, ny, nx, nz, static_cast<int>(t.length), static_cast<int>(t.width),
                           static_cast<int>(t.depth)) != 0)
        return 33;
    const std::size_t row_bytes = static_cast<std::size_t>(nx) * sizeof(float);
    for (int s = 0; s < nz; ++s) {
        if (!libtiff().SetDirectory(tif, static_cast<tdir_t>(s))) {
            std::printf("Unable to read the # %d section of %s!!!Aborting!!!\n", s + 1, name);
            return 34;
        }
        // Each scanline lands straight in the map, so every directory must
        // hold rows of exactly nx floats.
        std::uint32_t width = 0, length = 0;
        const bool fits = libtiff().GetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                          libtiff().GetField(tif, TIFFTAG_IMAGELENGTH, &length) == 1 &&
                          width == static_cast<std::uint32_t>(nx) && length == static_cast<std::uint32_t>(ny) &&
                          !libtiff().IsTiled(tif) && static_cast<std::uint64_t>(libtiff().ScanlineSize64(tif)) == row_bytes;
        bool rows = fits;
        for (int r = 0; rows && r < ny; ++r) {
            float* row = buffer + static_cast<std::size_t>(nx) * (static_cast<std::size_t>(r) +
                                                                  static_cast<std::size_t>(ny) * s);
            rows = libtiff().ReadScanline(tif, row, static_cast<std::uint32_t>(r), 0) >= 0;
        }
        if (!rows) {
            std::printf("Unable to read data from section %d of %s!!!\nAborting!!!\n", s + 1, name);
            return 35;
        }
    }
    return 0;
}

}  // namespace talvex
