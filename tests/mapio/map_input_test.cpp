#include "mapio/map_input.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "core/run_options.h"
#include "core/verbosity.h"
#include "mapio/huge_buffer.h"
#include "mapio/map_file.h"
#include "mapio/map_formats.h"
#include "mapio/map_values.h"
#include "mapio/mrc_format.h"
#include "radial/map_report.h"
#include "support/test_support.h"

namespace {

using talvex::ImageHeader;
using talvex::MapFile;
using talvex::MapHeader;
using talvex::MapOpening;
using talvex::MapOptions;
using talvex::open_map;
using talvex_test::capture_stdout;
using talvex_test::TempDir;
using talvex_test::write_file;

// ---------------------------------------------------------------------------
// Writers of small maps, byte by byte, independent of the readers.

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

void put_u32(std::string& s, std::size_t at, std::uint32_t v, bool big = false) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (big ? 24 - 8 * i : 8 * i));
}
void put_i32(std::string& s, std::size_t at, std::int32_t v, bool big = false) {
    put_u32(s, at, static_cast<std::uint32_t>(v), big);
}
void put_f32(std::string& s, std::size_t at, float v, bool big = false) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    put_u32(s, at, u, big);
}

std::string float_bytes(const std::vector<float>& v, bool big = false) {
    std::string s(v.size() * 4, '\0');
    for (std::size_t i = 0; i < v.size(); ++i) put_f32(s, 4 * i, v[i], big);
    return s;
}

// A stored box of density: counts, first grid index and voxel size per axis,
// values x fastest.
struct Box {
    std::array<int, 3> n;
    std::array<int, 3> first;
    float voxel;
    std::vector<float> v;
    float at(int i, int j, int k) const { return v[i + n[0] * (j + n[1] * k)]; }
};

// Quarter steps survive every format exactly, the "%12.5E" text of X-PLOR
// and the scaled integers of BXF included; the pattern differs along each
// axis, so a transposed read cannot pass for a correct one.
Box ramp_box(std::array<int, 3> n, std::array<int, 3> first, float voxel) {
    Box b{n, first, voxel, {}};
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i) b.v.push_back(0.25f * static_cast<float>((i * 7 + j * 13 + k * 29) % 61 - 30));
    return b;
}

struct Mrc {
    std::array<int, 3> n{4, 4, 4};          // columns, rows, sections as stored
    int mode = 2;
    std::array<int, 3> first{0, 0, 0};
    std::array<int, 3> sampling{0, 0, 0};   // 0: same as n
    std::array<float, 3> cell{8, 8, 8};
    std::array<int, 3> axis{1, 2, 3};
    std::array<float, 3> angles{90, 90, 90};
    std::array<float, 3> origin{0, 0, 0};  // MRC2014 origin (A), words 50-52
    int nsymbt = 0;
    bool big = false;
    std::string data;                        // the bytes after the extended header
};

std::string mrc_file(const Mrc& m) {
    std::string s(1024, '\0');
    const bool b = m.big;
    for (int d = 0; d < 3; ++d) {
        put_i32(s, 4 * d, m.n[d], b);
        put_i32(s, 16 + 4 * d, m.first[d], b);
        put_i32(s, 28 + 4 * d, m.sampling[d] != 0 ? m.sampling[d] : m.n[d], b);
        put_f32(s, 40 + 4 * d, m.cell[d], b);
        put_f32(s, 52 + 4 * d, m.angles[d], b);
        put_f32(s, 196 + 4 * d, m.origin[d], b);
        put_i32(s, 64 + 4 * d, m.axis[d], b);
    }
    put_i32(s, 12, m.mode, b);
    put_f32(s, 76, -1.0f, b);
    put_f32(s, 80, 1.0f, b);
    put_f32(s, 84, 0.5f, b);
    put_i32(s, 88, 1, b);
    put_i32(s, 92, m.nsymbt, b);
    std::memcpy(&s[208], "MAP ", 4);
    s[212] = static_cast<char>(b ? 0x11 : 0x44);
    s[213] = static_cast<char>(b ? 0x11 : 0x41);
    put_f32(s, 216, 0.25f, b);
    if (m.nsymbt > 0) s += std::string(static_cast<std::size_t>(m.nsymbt), ' ');
    return s + m.data;
}

// The box stored with columns, rows and sections along the given axes
// (1 x, 2 y, 3 z).
Mrc mrc_of(const Box& box, std::array<int, 3> axis = {1, 2, 3}, bool big = false) {
    Mrc m;
    m.axis = axis;
    m.big = big;
    for (int d = 0; d < 3; ++d) {
        m.n[d] = box.n[axis[d] - 1];
        m.first[d] = box.first[axis[d] - 1];
    }
    for (int a = 0; a < 3; ++a) m.cell[a] = box.voxel * static_cast<float>(box.n[a]);
    std::vector<float> stored;
    int p[3];
    for (int s = 0; s < m.n[2]; ++s)
        for (int r = 0; r < m.n[1]; ++r)
            for (int c = 0; c < m.n[0]; ++c) {
                p[axis[0] - 1] = c;
                p[axis[1] - 1] = r;
                p[axis[2] - 1] = s;
                stored.push_back(box.at(p[0], p[1], p[2]));
            }
    m.data = float_bytes(stored, big);
    return m;
}

std::string xplor_head(const std::vector<std::string>& remarks, const std::array<int, 9>& grid,
                       const std::array<float, 3>& abc, const char* order = "ZYX") {
    std::string s = "\n" + fmt("%8d !NTITLE\n", static_cast<int>(remarks.size()));
    for (const std::string& r : remarks) s += r + "\n";
    for (int g : grid) s += fmt("%8d", g);
    s += "\n" + fmt("%12.5E%12.5E%12.5E%12.5E%12.5E%12.5E\n", abc[0], abc[1], abc[2], 90.0, 90.0, 90.0);
    return s + order + "\n";
}

std::array<int, 9> grid_of(const Box& b) {
    return {b.n[0], b.first[0], b.first[0] + b.n[0] - 1, b.n[1], b.first[1], b.first[1] + b.n[1] - 1,
            b.n[2], b.first[2], b.first[2] + b.n[2] - 1};
}

// Sections numbered first_number, first_number + 1, ...
std::string xplor_sections(const Box& b, int first_number) {
    std::string s;
    const int n = b.n[0] * b.n[1];
    for (int k = 0; k < b.n[2]; ++k) {
        s += fmt("%8d\n", first_number + k);
        for (int v = 0; v < n; ++v) {
            s += fmt("%12.5E", b.v[static_cast<std::size_t>(k) * n + v]);
            if (v % 6 == 5 || v == n - 1) s += "\n";
        }
    }
    return s;
}

std::string xplor_file(const Box& b, int first_number = 0) {
    const std::array<float, 3> abc{b.voxel * b.n[0], b.voxel * b.n[1], b.voxel * b.n[2]};
    return xplor_head({" REMARKS FILENAME=\"box.xplor\"", " REMARKS talvex test density"}, grid_of(b), abc) +
           xplor_sections(b, first_number) + "   -9999\n  0.0000E+00  1.0000E+00\n";
}

std::string raw_header(int mode, std::array<int, 3> n, float voxel, std::array<int, 3> first, const char* title) {
    std::string s(164, '\0');
    put_i32(s, 0, mode);
    for (int d = 0; d < 3; ++d) put_i32(s, 4 + 4 * d, n[d]);
    put_f32(s, 16, voxel);
    for (int d = 0; d < 3; ++d) put_f32(s, 32 + 4 * d, static_cast<float>(first[d]));
    std::memcpy(&s[84], title, std::min<std::size_t>(80, std::strlen(title)));
    return s;
}

std::string raw_file(const Box& b) {
    return raw_header(6, b.n, b.voxel, b.first, "talvex test density") + float_bytes(b.v);
}

void write_gz(const std::string& path, const std::string& bytes) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    gzclose(f);
}

// The test's own definition of the private tags, so that writing does not
// lean on the reader's registration.
const TIFFFieldInfo TEST_TAGS[] = {
    {65000, 1, 1, TIFF_SLONG, FIELD_CUSTOM, 1, 0, const_cast<char*>("Mode")},
    {65001, 1, 1, TIFF_FLOAT, FIELD_CUSTOM, 1, 0, const_cast<char*>("PixelSIZE")},
    {65012, 1, 1, TIFF_FLOAT, FIELD_CUSTOM, 1, 0, const_cast<char*>("ImageBackground")},
    {65013, 1, 1, TIFF_FLOAT, FIELD_CUSTOM, 1, 0, const_cast<char*>("ImageMinimum")},
    {65014, 1, 1, TIFF_FLOAT, FIELD_CUSTOM, 1, 0, const_cast<char*>("ImageMaximum")},
    {65015, 1, 1, TIFF_FLOAT, FIELD_CUSTOM, 1, 0, const_cast<char*>("ImageAverage")},
    {65016, 1, 1, TIFF_FLOAT, FIELD_CUSTOM, 1, 0, const_cast<char*>("ImageStandardDeviation")},
};
TIFFExtendProc test_parent = nullptr;
void test_extender(TIFF* tif) {
    TIFFMergeFieldInfo(tif, TEST_TAGS, sizeof TEST_TAGS / sizeof TEST_TAGS[0]);
    if (test_parent != nullptr) test_parent(tif);
}

struct TiffOptions {
    int mode = 6;
    bool stats_tags = true;   // PixelSIZE and the statistics
    bool size_tags = true;    // Mode and the depth
    int odd_section = -1;     // this section is written one column narrower
};

void write_tiff(const std::string& path, const Box& b, const TiffOptions& o = {}) {
    static const bool registered = [] {
        test_parent = TIFFSetTagExtender(test_extender);
        return true;
    }();
    (void)registered;
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (int s = 0; s < b.n[2]; ++s) {
        const int width = s == o.odd_section ? b.n[0] - 1 : b.n[0];
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(b.n[1]));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(b.n[1]));
        if (o.size_tags) {
            TIFFSetField(t, TIFFTAG_IMAGEDEPTH, static_cast<std::uint32_t>(b.n[2]));
            TIFFSetField(t, 65000, static_cast<std::int32_t>(o.mode));
        }
        if (o.stats_tags) {
            TIFFSetField(t, 65001, static_cast<double>(b.voxel));
            for (ttag_t tag = 65012; tag <= 65016; ++tag) TIFFSetField(t, tag, 0.5);
        }
        for (int r = 0; r < b.n[1]; ++r) {
            std::vector<float> row(b.v.begin() + b.n[0] * (r + b.n[1] * s),
                                   b.v.begin() + b.n[0] * (r + b.n[1] * s) + width);
            ASSERT_EQ(TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(r), 0), 1);
        }
        ASSERT_EQ(TIFFWriteDirectory(t), 1);
    }
    TIFFClose(t);
}

// A BXF map of 2-byte integers (mode 20) scaled by 1/4; the header values
// are scaled by 1/2, so that a voxel of 1.5 is stored as 3.
std::string bxf_file(const Box& b) {
    std::string s(1024, '\0');
    s[4] = 8;
    std::memcpy(&s[8], "0.25", 4);
    put_i32(s, 24, 1);
    put_i32(s, 28, 0);
    std::memcpy(&s[32], "2.10", 4);
    put_i32(s, 64, 1);
    for (int d = 0; d < 3; ++d) put_i32(s, 68 + 4 * d, b.n[d]);
    put_i32(s, 80, 20);
    std::memcpy(&s[100], "2.0", 3);
    for (int d = 0; d < 3; ++d) put_i32(s, 512 + 4 * d, b.n[d]);
    put_i32(s, 512 + 12, 20);
    put_i32(s, 512 + 308, 1);
    put_i32(s, 512 + 336, static_cast<std::int32_t>(b.voxel * 2.0f));
    for (int d = 0; d < 3; ++d) put_i32(s, 512 + 400 + 4 * d, b.first[d]);
    for (float v : b.v) {
        const auto q = static_cast<std::int16_t>(std::lround(v * 4.0f));
        s += static_cast<char>(q & 0xff);
        s += static_cast<char>((q >> 8) & 0xff);
    }
    return s;
}

// The header of image (from 1) of the file at path, opened for it.
int image_header(const std::string& path, int image, ImageHeader& h) {
    return talvex::read_img_header(open_map(path.c_str()), image, h);
}

// Reads a whole map the way the run does, from one opening of the file whose
// name tells format; the density is empty on failure.
struct ReadResult {
    int header = -1;
    int data = -1;
    MapHeader map;
    MapOptions settings;  // the default options, the radial range completed from the header
    std::vector<double> density;
    bool mapped = false;  // the values were the file's own bytes
    std::string out;
};

ReadResult read_map(const std::string& path, char format) {
    ReadResult r;
    const MapFile file = open_map(path.c_str());
    EXPECT_EQ(file.format().code, format) << path;
    r.out = capture_stdout([&] {
        r.header = talvex::read_map_header(file, r.map);
        if (r.header != 0) return;
        r.settings = talvex::complete_radial_range(MapOptions{}, r.map);
        const auto& a = r.map.actual;
        talvex::MapValues values;
        r.data = talvex::read_map_data(file, r.map, values);
        if (r.data == 0) r.density.assign(values.data(), values.data() + static_cast<std::size_t>(a[0]) * a[1] * a[2]);
        r.mapped = values.mapped();
    });
    return r;
}

std::vector<double> doubles(const std::vector<float>& v) {
    return std::vector<double>(v.begin(), v.end());
}

std::string data_file(const std::string& name) {
    return std::string(TALVEX_TEST_DATA) + "/" + name;
}

class MapInput : public ::testing::Test {
protected:
    talvex::ScopedVerbosity reports_{talvex::REPORTS};
    TempDir dir_;
};

// ---------------------------------------------------------------------------
// Format from the name or the content

TEST(MapFormat, FromTheName) {
    struct Case {
        const char* name;
        char expect;  // 0: the name tells none
    };
    const Case cases[] = {
        {"emd_1234.map", 0}, {"x.ccp4", 'M'},     {"x.mrc", 'M'},      {"x.mrcs", 'M'},
        {"x.tiff", 'T'},     {"x.tif", 'T'},      {"x.xplor", 'X'},    {"x.x-plor", 'X'},
        {"x.Xplor", 'X'},    {"x.XPLOR", 0},      {"x.MRC", 0},        {"x.bxf", 'B'},
        {"x.rif", 'R'},      {"x.cif", 'C'},      {"x.cif.mrc", 'C'},  {"dir.mrc/x.xplor", 'M'},
        {"x.bxf.mrc", 'B'},  {"x.mrc.tif", 'M'},
        // EM and stack text have no reader: their names tell nothing.
        {"x.em", 0},         {"x.em.xplor", 'X'}, {"x.stack", 0},
    };
    for (const Case& c : cases) {
        const talvex::MapFormat* f = talvex::format_from_name(c.name);
        EXPECT_EQ(f != nullptr ? f->code : 0, c.expect) << c.name;
    }
    EXPECT_EQ(talvex::format_from_name(nullptr), nullptr);
}

TEST(MapFormat, DisplayNames) {
    const std::pair<char, const char*> names[] = {{'C', "CIF"}, {'M', "MRC/CCP4"}, {'B', "BXF"}, {'R', "RIF"},
                                                  {'T', "TIF"}, {'X', "Xplor"},    {'E', ""},    {'S', ""}};
    for (const auto& [code, name] : names) EXPECT_EQ(talvex::get_fmtname(code), name) << code;
}

TEST_F(MapInput, MrcStampNamesAMapThatTheNameDoesNot) {
    const std::string renamed = dir_.file("emd_3197.map");
    write_file(renamed, talvex_test::read_file(data_file("emd_3197.mrc")));
    // A text map that happens to hold "MAP " at byte 208, inside a remark.
    const Box b = ramp_box({4, 4, 4}, {0, 0, 0}, 1.0f);
    std::string text = xplor_head({" REMARKS " + std::string(300, '-')}, grid_of(b), {4, 4, 4}) + xplor_sections(b, 0);
    text.replace(208, 4, "MAP ");
    const std::string xplor_map = dir_.file("text.map");
    write_file(xplor_map, text);
    write_file(dir_.file("short.map"), "MAP ");
    // A name of a format without a reader tells nothing either.
    write_file(dir_.file("emd_3197.em"), talvex_test::read_file(data_file("emd_3197.mrc")));

    const std::pair<std::string, char> files[] = {{renamed, 'M'},
                                                  {xplor_map, 'X'},
                                                  {dir_.file("short.map"), 'X'},
                                                  {dir_.file("missing.map"), 'X'},
                                                  {dir_.file("emd_3197.em"), 'M'}};
    for (const auto& [file, format] : files) EXPECT_EQ(open_map(file.c_str()).format().code, format) << file;
    EXPECT_EQ(open_map(dir_.file("missing.map").c_str()).opening(), MapOpening::NOT_OPENED);

    // The text map named .map falls back to X-PLOR and reads as one.
    const ReadResult r = read_map(xplor_map, 'X');
    EXPECT_EQ(r.data, 0) << r.out;
    EXPECT_EQ(r.density, doubles(b.v));
    EXPECT_EQ(read_map(dir_.file("emd_3197.em"), 'M').data, 0);
}

// Every reader reads the one descriptor open_map opened: the file's name
// may go, or name another file, before its header and values are read.
TEST_F(MapInput, EveryReaderReadsTheOpenedFileNotItsName) {
    const Box b = ramp_box({5, 4, 3}, {-2, -1, 0}, 1.5f);
    write_file(dir_.file("m.mrc"), mrc_file(mrc_of(b)));
    write_file(dir_.file("zxy.mrc"), mrc_file(mrc_of(b, {3, 1, 2})));
    write_file(dir_.file("m.xplor"), xplor_file(b));
    write_file(dir_.file("m.rif"), raw_file(b));
    write_gz(dir_.file("m.cif"), raw_file(b));
    write_tiff(dir_.file("m.tif"), b);
    write_file(dir_.file("m.bxf"), bxf_file(b));
    write_gz(dir_.file("m.map.gz"), mrc_file(mrc_of(b)));
    const Box other = ramp_box({2, 2, 2}, {0, 0, 0}, 1.0f);
    for (const std::string file : {"m.mrc", "zxy.mrc", "m.xplor", "m.rif", "m.cif", "m.tif", "m.bxf", "m.map.gz"}) {
        const std::string path = dir_.file(file);
        const MapFile opened = open_map(path.c_str());
        ASSERT_EQ(opened.opening(), MapOpening::READABLE) << file;
        // The name now holds another map, of another box.
        std::filesystem::remove(path);
        write_file(path, mrc_file(mrc_of(other)));
        MapHeader h;
        talvex::MapValues values;
        int header = -1, data = -1;
        const std::string out = capture_stdout([&] {
            header = talvex::read_map_header(opened, h);
            data = talvex::read_map_data(opened, h, values);
        });
        ASSERT_EQ(header, 0) << file << ": " << out;
        ASSERT_EQ(data, 0) << file << ": " << out;
        EXPECT_EQ(h.whole, b.n) << file;
        EXPECT_EQ(std::vector<double>(values.data(), values.data() + values.size()), doubles(b.v)) << file;
        EXPECT_STREQ(opened.name(), path.c_str());
    }
}

// A name with blanks in it names one file, whose header and values are
// read, whatever file the name up to its first blank may be.
TEST_F(MapInput, NameWithBlanksIsOneFile) {
    const Box b = ramp_box({4, 4, 4}, {0, 0, 0}, 1.0f);
    write_file(dir_.file("a b.mrc"), mrc_file(mrc_of(b)));
    write_file(dir_.file("a"), mrc_file(mrc_of(ramp_box({3, 3, 3}, {0, 0, 0}, 1.0f))));
    const ReadResult r = read_map(dir_.file("a b.mrc"), 'M');
    ASSERT_EQ(r.data, 0) << r.out;
    EXPECT_EQ(r.density, doubles(b.v));
}

// ---------------------------------------------------------------------------
// MRC headers

TEST_F(MapInput, MrcHeaders) {
    const Box cube = ramp_box({4, 4, 4}, {-2, 0, 3}, 2.0f);
    struct Case {
        const char* what;
        std::string bytes;
        int code;          // of read_img_header
        int mode;          // image header mode when code is 0
        const char* says;  // part of the output
    };
    Mrc good = mrc_of(cube);
    Mrc mode1 = good;
    mode1.mode = 1;
    mode1.data.resize(64 * 2);
    Mrc mode4 = good;
    mode4.mode = 4;
    mode4.data.resize(64 * 8);
    Mrc slab = good;
    slab.n = {4, 4, 2};
    slab.data.resize(32 * 4);
    Mrc rect = good;
    rect.n = {4, 3, 3};
    rect.data.resize(36 * 4);
    Mrc short_data = good;
    short_data.data.resize(100);
    Mrc negative_ext = good;
    negative_ext.nsymbt = -4;
    Mrc ext_past_end = good;
    std::string ext_past_end_bytes = mrc_file(ext_past_end);
    put_i32(ext_past_end_bytes, 92, 1 << 20);
    Mrc bad_axes = good;
    bad_axes.axis = {1, 1, 3};
    Mrc axes_out_of_range = good;
    axes_out_of_range.axis = {4, 2, 1};
    Mrc unset_axes = good;
    unset_axes.axis = {0, 0, 0};
    Mrc negative = good;
    negative.n = {4, -4, 4};
    Mrc huge = good;
    huge.n = {100000, 100000, 100000};

    const std::vector<Case> cases = {
        {"good cube", mrc_file(good), 0, 6, ""},
        {"16-bit cube converts", mrc_file(mode1), 0, 6, ""},
        {"complex cube", mrc_file(mode4), 0, 5, ""},
        // Any box is a volume, not only a cube.
        {"slab", mrc_file(slab), 0, 6, ""},
        {"rectangle", mrc_file(rect), 0, 6, ""},
        {"axis words unset", mrc_file(unset_axes), 0, 6, ""},
        {"header cut short", mrc_file(good).substr(0, 500), 51, 0, "Unable to read the head of MRC file"},
        // A sound header over too little data: a file cut short.
        {"data cut short", mrc_file(short_data), talvex::MAP_DATA_SHORT, 0,
         "claims 4 X 4 X 4 values but holds only 100 bytes"},
        {"huge claim", mrc_file(huge), talvex::MAP_DATA_SHORT, 0, "claims 100000 X 100000 X 100000 values"},
        {"negative count", mrc_file(negative), 51, 0, "negative dimension"},
        {"negative extended header", mrc_file(negative_ext), 51, 0, "extended header of -4 bytes"},
        {"extended header past the end", ext_past_end_bytes, 51, 0, "extended header of 1048576 bytes"},
        {"axis repeated", mrc_file(bad_axes), 51, 0, "axis order 1 1 3"},
        {"axis out of range", mrc_file(axes_out_of_range), 51, 0, "axis order 4 2 1"},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.file("case.mrc");
        write_file(path, c.bytes);
        ImageHeader h;
        int code = -1;
        const std::string out = capture_stdout([&] { code = image_header(path, 1, h); });
        EXPECT_EQ(code, c.code) << c.what << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
        if (c.code == 0) {
            EXPECT_EQ(h.mode, c.mode) << c.what;
            EXPECT_EQ(out, "") << c.what;
        }
    }
    std::string out;
    ImageHeader h;
    out = capture_stdout([&] { EXPECT_EQ(image_header(dir_.file("none.mrc"), 1, h), 50); });
    EXPECT_EQ(out, "Unable to open MRC file " + dir_.file("none.mrc") + " for reading!!!Aborting!!!\n");
}

TEST_F(MapInput, MrcImageHeaderFields) {
    // Cell length 128 over 64 columns is a voxel of 2 whatever the sampling.
    Mrc m;
    m.n = {64, 64, 64};
    m.sampling = {32, 32, 32};
    m.cell = {128, 100, 50};
    m.first = {-32, -31, -30};
    m.data.resize(64 * 64 * 64 * 4);
    const std::string path = dir_.file("m.mrc");
    write_file(path, mrc_file(m));
    ImageHeader h;
    ASSERT_EQ(image_header(path, 1, h), 0);
    EXPECT_EQ(h.mode, 6);
    EXPECT_EQ(h.nx, 64);
    EXPECT_FLOAT_EQ(h.pixel_size, 2.0f);
    EXPECT_EQ(h.origin, (std::array<float, 3>{-32, -31, -30}));
    EXPECT_FLOAT_EQ(h.minimum, -1.0f);
    EXPECT_FLOAT_EQ(h.maximum, 1.0f);
    EXPECT_FLOAT_EQ(h.average, 0.5f);
    EXPECT_FLOAT_EQ(h.std_dev, 0.25f);
    EXPECT_EQ(h.title[0], '\0');
    EXPECT_FLOAT_EQ(h.theta, 0.0f);

    ASSERT_TRUE(h.voxel_yz.has_value());
    EXPECT_FLOAT_EQ((*h.voxel_yz)[0], 100.0f / 64);
    EXPECT_FLOAT_EQ((*h.voxel_yz)[1], 50.0f / 64);
    EXPECT_FLOAT_EQ(h.angles[1], 90.0f);
    EXPECT_FALSE(h.position.has_value());

    // A box that is no cube is a volume as well, its section start taken.
    m.n = {64, 64, 32};
    m.data.resize(64 * 64 * 32 * 4);
    write_file(path, mrc_file(m));
    ASSERT_EQ(image_header(path, 1, h), 0);
    EXPECT_EQ(h.mode, 6);
    EXPECT_FLOAT_EQ(h.origin[2], -30.0f);
    EXPECT_FLOAT_EQ((*h.voxel_yz)[1], 50.0f / 32);

    // The MRC2014 origin of a box without start words places it in A.
    m.first = {0, 0, 0};
    m.origin = {-12, 4.5f, 0};
    write_file(path, mrc_file(m));
    ASSERT_EQ(image_header(path, 1, h), 0);
    ASSERT_TRUE(h.position.has_value());
    EXPECT_EQ(*h.position, (std::array<float, 3>{-12, 4.5f, 0}));
}

// ---------------------------------------------------------------------------
// The map header common to all formats

TEST_F(MapInput, MapHeaderBoxAndRadialDefaults) {
    // x from -50 to 49, y and z from -60 to 59, voxel 2: the farthest index
    // is 60, so the radial range ends at 120 and steps by the voxel.
    const std::string path = dir_.file("box.rif");
    write_file(path, raw_header(6, {100, 120, 120}, 2.0f, {-50, -60, -60}, ""));
    std::filesystem::resize_file(path, 164 + 100 * 120 * 120 * 4);
    MapHeader h;
    ASSERT_EQ(talvex::read_map_header(open_map(path.c_str()), h), 0);
    EXPECT_EQ(h.format, 'R');
    EXPECT_EQ(h.whole, (std::array<int, 3>{100, 120, 120}));
    EXPECT_EQ(h.start, (std::array<int, 3>{-50, -60, -60}));
    EXPECT_EQ(h.end, (std::array<int, 3>{49, 59, 59}));
    EXPECT_EQ(h.actual, (std::array<int, 3>{100, 120, 120}));
    EXPECT_DOUBLE_EQ(h.voxel_size, 2.0);
    EXPECT_EQ(h.cell, (std::array<double, 6>{200, 240, 240, 90, 90, 90}));
    EXPECT_EQ(h.title, "");
    const MapOptions open_range = talvex::complete_radial_range(MapOptions{}, h);
    EXPECT_DOUBLE_EQ(open_range.endR, 120.0);
    EXPECT_DOUBLE_EQ(open_range.delta_R, 2.0);

    // Values given on the command line stay, and so does every other option.
    MapOptions given;
    given.endR = 80.0;
    given.delta_R = 0.5;
    given.begR = 10.0;
    given.Rmod = talvex::RadialMode::SUM;
    given.projected = true;
    const MapOptions kept = talvex::complete_radial_range(given, h);
    EXPECT_DOUBLE_EQ(kept.endR, 80.0);
    EXPECT_DOUBLE_EQ(kept.delta_R, 0.5);
    EXPECT_DOUBLE_EQ(kept.begR, 10.0);
    EXPECT_EQ(kept.Rmod, talvex::RadialMode::SUM);
    EXPECT_TRUE(kept.projected);
    // Any negative step is left open.
    given.delta_R = -1.0;
    EXPECT_DOUBLE_EQ(talvex::complete_radial_range(given, h).delta_R, 2.0);
}

TEST_F(MapInput, MapHeaderRefusals) {
    struct Case {
        const char* what;
        std::array<int, 3> n;
        std::array<float, 3> cell;
        const char* says;
    };
    const Case cases[] = {
        {"one section", {4, 4, 1}, {8, 8, 2}, "Map has dimension of zero or one!!!\n"},
        {"no sections", {4, 4, 0}, {8, 8, 2}, "Map has dimension of zero or one!!!\n"},
        {"one column", {1, 4, 4}, {2, 8, 8}, "Map has dimension of zero or one!!!\n"},
        {"zero cell", {4, 4, 4}, {0, 8, 8}, "has no usable voxel size (0)!!!\n"},
        {"negative cell", {4, 4, 4}, {-8, 8, 8}, "has no usable voxel size (-2)!!!\n"},
        {"cell no number", {4, 4, 4}, {NAN, 8, 8}, "has no usable voxel size (nan)!!!\n"},
        {"zero cell along y", {4, 4, 4}, {8, 0, 8}, "has no usable voxel size (0)!!!\n"},
        {"cell along z no number", {4, 4, 4}, {8, 8, INFINITY}, "has no usable voxel size (inf)!!!\n"},
        // A crystal's cell: the sheared grid is refused, never sampled as a
        // rectangular one.
        {"monoclinic", {4, 4, 4}, {8, 8, 8},
         "has a cell with angles 90 104.5 90: its axes are not at right angles, and only maps on a rectangular "
         "grid can be sampled!!!\n"},
        {"angles no number", {4, 4, 4}, {8, 8, 8}, "has a cell with angles nan 90 90:"},
    };
    for (const Case& c : cases) {
        Mrc m;
        m.n = c.n;
        m.cell = c.cell;
        if (std::string(c.what) == "monoclinic") m.angles = {90, 104.5f, 90};
        if (std::string(c.what) == "angles no number") m.angles = {NAN, 90, 90};
        m.data.assign(static_cast<std::size_t>(c.n[0]) * c.n[1] * c.n[2] * 4, '\0');
        const std::string path = dir_.file("r.mrc");
        write_file(path, mrc_file(m));
        const ReadResult r = read_map(path, 'M');
        EXPECT_EQ(r.header, 1) << c.what;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.what << ": " << r.out;
    }
}

TEST_F(MapInput, HeaderDetailsAtVerboseThree) {
    const Box b = ramp_box({4, 4, 4}, {-20, 0, 1}, 2.5f);
    const std::string path = dir_.file("b.xplor");
    write_file(path, xplor_file(b));
    talvex::ScopedVerbosity records(talvex::RECORDS);
    const ReadResult r = read_map(path, 'X');
    ASSERT_EQ(r.data, 0) << r.out;
    const std::string expect = std::string("Map Title :\n REMARKS talvex test density\n\n") +
                               "Map dimensions:\n" + "        4     -20     -17       4       0       3       4       1       4\n" +
                               "Map dimensions:\n" + "  1.00000E+01 1.00000E+01 1.00000E+01 9.00000E+01 9.00000E+01 9.00000E+01\n" +
                               "Map Min Max: -7.500000 7.500000\n";
    EXPECT_EQ(r.out.substr(0, expect.size()), expect);
    EXPECT_NE(r.out.find("Map Avg Std: "), std::string::npos);
}

// A 200-byte file that claims 100000^3 values is refused before any memory
// is asked for it, by the header step and again by the data step. A sound
// header over too little data is a file cut short (2); counts no box can
// have make the header itself nonsense (1).
TEST_F(MapInput, ImpossibleClaimsAreRefusedBeforeAllocation) {
    const std::string path = dir_.file("claim.rif");
    std::string bytes = raw_header(6, {100000, 100000, 100000}, 1.0f, {0, 0, 0}, "");
    bytes.resize(200, '\0');
    write_file(path, bytes);
    const std::string says = "Map " + path + " claims 100000 X 100000 X 100000 values but holds only 36 bytes of data!!!\n";

    ReadResult r = read_map(path, 'R');
    EXPECT_EQ(r.header, 2);
    EXPECT_EQ(r.out, says);

    // The data step does not trust the record it is handed either.
    MapHeader forged;
    forged.actual = {100000, 100000, 100000};
    int code = -1;
    float room[1];
    const std::string out = capture_stdout([&] { code = talvex::read_map_floats(open_map(path.c_str()), forged, room); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out.find("Not enough memory"), std::string::npos) << out;
    EXPECT_NE(out.find("claims 100000 X 100000 X 100000 values"), std::string::npos) << out;

    // Counts whose product does not fit in 64 bits.
    bytes = raw_header(6, {2000000000, 2000000000, 2000000000}, 1.0f, {0, 0, 0}, "");
    write_file(path, bytes);
    r = read_map(path, 'R');
    EXPECT_EQ(r.header, 1);
    EXPECT_NE(r.out.find("claims 2000000000 X 2000000000 X 2000000000 values"), std::string::npos) << r.out;

    // Text needs at least one character per value.
    std::string text = xplor_head({" REMARKS"}, {100000, 0, 99999, 100000, 0, 99999, 100000, 0, 99999},
                                  {100000, 100000, 100000});
    write_file(dir_.file("claim.xplor"), text + "       0\n");
    r = read_map(dir_.file("claim.xplor"), 'X');
    EXPECT_EQ(r.header, 2);
    EXPECT_NE(r.out.find("claims 100000 X 100000 X 100000 values but holds only 9 bytes"), std::string::npos) << r.out;

    // A compressed file may hold at most about 1032 times its size.
    write_gz(dir_.file("claim.cif"), raw_header(6, {1000, 1000, 1000}, 1.0f, {0, 0, 0}, ""));
    r = read_map(dir_.file("claim.cif"), 'C');
    EXPECT_EQ(r.header, 2);
    EXPECT_NE(r.out.find("claims 1000 X 1000 X 1000 values"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// X-PLOR headers

TEST_F(MapInput, XplorHeaderSteps) {
    const std::string path = dir_.file("h.xplor");
    const std::string M = path;  // the name the messages give
    const std::array<int, 9> grid{100, -50, 49, 100, -50, 49, 100, -50, 49};
    const std::string head = xplor_head({" REMARKS one", " REMARKS two"}, grid, {100, 100, 100});
    const std::string lines[] = {"\n", "       2 !NTITLE\n", " REMARKS one\n", " REMARKS two\n"};
    struct Case {
        const char* what;
        std::string text;
        int step;
        std::string says;
    };
    const std::string eof12 = "XPLOR map " + M + " EOF reached for before get necessary data\n";
    const std::string eof = "XPLOR map " + M + " EOF reached before get necessary data\n";
    const std::string zero_yz = "XPLOR Map " + M + " has zero voxel_size along Y or Z!!!\n";
    const std::string zero = "XPLOR Map " + M + " has zero voxel_size!!!\n";
    const std::string partial = "XPLOR map " + M +
                                " is a not a whole map!!!\nPortion of the map is not fully supported yet!!!\n"
                                "Warning!!! The output map will have changed cell dimensions!!!\n";
    const std::vector<Case> cases = {
        {"whole", head, 0, ""},
        {"empty file", "", 1, eof12},
        {"one line", lines[0], 2, eof12},
        {"titles missing", lines[0] + lines[1] + lines[2], 3, eof},
        {"no grid line", lines[0] + lines[1] + lines[2] + lines[3], 4, eof},
        {"grid line short", lines[0] + lines[1] + lines[2] + lines[3] + "     100     -50      49\n", 4,
         "XPLOR map " + M + " has an unreadable grid line!!!\n"},
        {"no cell line", head.substr(0, head.rfind('\n', head.find("1.00000E+02")) + 1), 5, eof},
        {"cell line garbage", xplor_head({" R"}, grid, {100, 100, 100}).replace(95, 12, "    abcdefgh"), 5,
         "XPLOR map " + M + " has an unreadable cell line!!!\n"},
        {"no axis line", head.substr(0, head.size() - 4), 8, eof},
        {"other axis order", xplor_head({" R"}, grid, {100, 100, 100}, "XYZ"), 9,
         "XPLOR Map has different axes order than ZYX!!!\n"},
        {"zero voxel", xplor_head({" R"}, grid, {0, 100, 100}), 6, zero},
        {"zero intervals", xplor_head({" R"}, {0, 1, 0, 100, -50, 49, 100, -50, 49}, {100, 100, 100}), 6, zero},
        {"voxel 1.05 against 1", xplor_head({" R"}, grid, {100, 105, 100}), 0, ""},
        // Each axis has a voxel of its own.
        {"voxel 1.2 against 1", xplor_head({" R"}, grid, {100, 120, 100}), 0, ""},
        {"voxel 0.8 against 1", xplor_head({" R"}, grid, {100, 100, 80}), 0, ""},
        {"zero voxel along z", xplor_head({" R"}, grid, {100, 100, 0}), 7, zero_yz},
        {"zero intervals along y", xplor_head({" R"}, {100, -50, 49, 0, 0, -1, 100, -50, 49}, {100, 100, 100}), 7,
         zero_yz},
        {"part of a map", xplor_head({" R"}, {100, -50, 0, 100, -50, 49, 100, -50, 49}, {100, 100, 100}), 0,
         partial},
    };
    for (const Case& c : cases) {
        write_file(path, c.text);
        ImageHeader h{};
        int step = -1;
        long long sections_at = -1;
        const std::string out =
            capture_stdout([&] { step = talvex::read_xplor_image_header(open_map(path.c_str()), h, sections_at); });
        EXPECT_EQ(step, c.step) << c.what;
        EXPECT_EQ(out, c.says) << c.what;
        if (c.step == 0) {
            EXPECT_EQ(h.mode, 6) << c.what;
            // The sections start right after the axis line.
            EXPECT_EQ(sections_at, static_cast<long long>(c.text.size())) << c.what;
        }
    }
}

TEST_F(MapInput, XplorHeaderFields) {
    const std::string path = dir_.file("f.xplor");
    // Two remarks: the title is the second, line end included.
    write_file(path, xplor_head({" REMARKS first", " REMARKS second"}, {100, -50, 49, 100, -60, 59, 100, 0, 99},
                                {200, 200, 200}));
    ImageHeader h;
    // Header fine, but no data behind it.
    std::string out = capture_stdout([&] { EXPECT_EQ(image_header(path, 1, h), talvex::MAP_DATA_SHORT); });
    EXPECT_NE(out.find("holds only 0 bytes"), std::string::npos) << out;
    EXPECT_EQ(std::string(h.title, strnlen(h.title, 80)), " REMARKS second\n");
    EXPECT_EQ(h.nx, 100);
    EXPECT_EQ(h.ny, 120);
    EXPECT_EQ(h.nz, 100);
    EXPECT_EQ(h.origin, (std::array<float, 3>{-50, -60, 0}));
    EXPECT_FLOAT_EQ(h.pixel_size, 2.0f);
    ASSERT_TRUE(h.voxel_yz.has_value());
    EXPECT_FLOAT_EQ((*h.voxel_yz)[0], 200.0f / 100);
    EXPECT_FALSE(h.position.has_value());

    long long sections_at = 0;
    // No remarks: the title is the NTITLE line itself.
    write_file(path, xplor_head({}, {10, 0, 9, 10, 0, 9, 10, 0, 9}, {10, 10, 10}));
    ASSERT_EQ(talvex::read_xplor_image_header(open_map(path.c_str()), h, sections_at), 0);
    EXPECT_EQ(std::string(h.title, strnlen(h.title, 80)), "       0 !NTITLE\n");

    // A title line longer than any buffer keeps its first 80 characters, and
    // the lines after it are still the right ones.
    const std::string long_remark = " REMARKS " + std::string(5000, 'x');
    write_file(path, xplor_head({long_remark}, {10, 0, 9, 10, 0, 9, 10, 0, 9}, {10, 10, 10}));
    ASSERT_EQ(talvex::read_xplor_image_header(open_map(path.c_str()), h, sections_at), 0);
    EXPECT_EQ(std::string(h.title, 80), long_remark.substr(0, 80));
    EXPECT_EQ(h.nx, 10);
}

TEST_F(MapInput, XplorBinaryGarbageDoesNotCrash) {
    std::string junk;
    for (int i = 0; i < 4000; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
    const std::string variants[] = {
        junk,
        std::string(3000, '\0'),
        "\n       1\n" + std::string(300, '\0') + "\n" + junk,
        xplor_head({" R"}, {2, 0, 1, 2, 0, 1, 2, 0, 1}, {2, 2, 2}) + "       0\n" + std::string(100, '\0') + "\n\n",
    };
    for (const std::string& v : variants) {
        const std::string path = dir_.file("junk.map");
        write_file(path, v);
        const ReadResult r = read_map(path, 'X');
        EXPECT_TRUE(r.header != 0 || r.data != 0) << r.out;
    }
}

// ---------------------------------------------------------------------------
// Data of every format

// The same density written in every format reads back to the same values,
// the same statistics and the same report.
TEST_F(MapInput, EveryFormatGivesTheSameMap) {
    const Box b = ramp_box({5, 5, 5}, {-2, -3, 1}, 1.5f);
    struct Case {
        const char* file;
        char format;
    };
    write_file(dir_.file("m.mrc"), mrc_file(mrc_of(b)));
    write_file(dir_.file("be.mrc"), mrc_file(mrc_of(b, {1, 2, 3}, true)));
    write_file(dir_.file("zxy.mrc"), mrc_file(mrc_of(b, {3, 1, 2})));
    write_file(dir_.file("yzx.ccp4"), mrc_file(mrc_of(b, {2, 3, 1}, true)));
    Mrc extended = mrc_of(b);
    extended.nsymbt = 160;
    write_file(dir_.file("ext.mrc"), mrc_file(extended));
    extended.nsymbt = 3;  // floats off their alignment: decoded
    write_file(dir_.file("ext3.mrc"), mrc_file(extended));
    write_file(dir_.file("m.xplor"), xplor_file(b));
    write_file(dir_.file("grid.xplor"), xplor_file(b, b.first[2]));
    write_file(dir_.file("m.rif"), raw_file(b));
    write_gz(dir_.file("m.cif"), raw_file(b));
    write_tiff(dir_.file("m.tif"), b);
    write_file(dir_.file("m.bxf"), bxf_file(b));
    const Case cases[] = {{"m.mrc", 'M'},     {"be.mrc", 'M'},    {"zxy.mrc", 'M'}, {"yzx.ccp4", 'M'},
                          {"ext.mrc", 'M'},   {"ext3.mrc", 'M'},  {"m.xplor", 'X'},   {"grid.xplor", 'X'},
                          {"m.rif", 'R'},     {"m.cif", 'C'},     {"m.tif", 'T'},     {"m.bxf", 'B'}};

    std::string first_report;
    for (const Case& c : cases) {
        const ReadResult r = read_map(dir_.file(c.file), c.format);
        ASSERT_EQ(r.data, 0) << c.file << ": " << r.out;
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_EQ(r.density, doubles(b.v)) << c.file;
        // Only floats in this machine's byte order and the usual axis order
        // are sampled where they lie.
        const std::string file = c.file;
        EXPECT_EQ(r.mapped, file == "m.mrc" || file == "ext.mrc") << c.file;
        const auto& h = r.map;
        // TIFF carries no grid start: its box starts at index 0.
        const bool tiff = c.format == 'T';
        const std::array<int, 3> start = tiff ? std::array<int, 3>{0, 0, 0} : b.first;
        EXPECT_EQ(h.start, start) << c.file;
        EXPECT_EQ(h.whole, b.n) << c.file;
        EXPECT_DOUBLE_EQ(h.voxel_size, 1.5) << c.file;
        EXPECT_DOUBLE_EQ(h.map_min, -7.5) << c.file;
        EXPECT_DOUBLE_EQ(h.map_max, 7.5) << c.file;
        EXPECT_DOUBLE_EQ(h.map_absmax, 7.5) << c.file;
        MapHeader shown = r.map;
        if (tiff) {
            shown.start = b.first;
            for (int a = 0; a < 3; ++a) shown.end[a] = b.first[a] + b.n[a] - 1;
        }
        std::string report = capture_stdout([&] { talvex::print_map_params(shown); });
        report.erase(0, report.find('\n') + 1);  // all but the format line
        if (first_report.empty()) first_report = report;
        EXPECT_EQ(report, first_report) << c.file;
    }
    // The statistics themselves, from the values written.
    double sum = 0, sum2 = 0;
    for (float v : b.v) {
        sum += v;
        sum2 += static_cast<double>(v) * v;
    }
    const double avg = sum / 125, sd = std::sqrt(sum2 / 125 - avg * avg);
    EXPECT_NE(first_report.find(fmt("Map Avg Std:%10.3f%10.3f\n", avg, sd)), std::string::npos) << first_report;
}

// A box that is no cube, in every format; MRC and X-PLOR headers also give
// each axis its own voxel size, which the report then shows.
TEST_F(MapInput, BoxesOfAnyShapeAndVoxelsPerAxis) {
    const Box b = ramp_box({6, 5, 3}, {-3, -2, 0}, 1.5f);
    const std::array<float, 3> voxel{1.5f, 2.0f, 2.5f};
    Mrc m = mrc_of(b);
    for (int a = 0; a < 3; ++a) m.cell[a] = voxel[a] * static_cast<float>(b.n[a]);
    write_file(dir_.file("v.mrc"), mrc_file(m));
    Mrc zxy = mrc_of(b, {3, 1, 2}, true);
    zxy.cell = m.cell;
    write_file(dir_.file("zxy.mrc"), mrc_file(zxy));
    write_file(dir_.file("v.xplor"), xplor_head({" R"}, grid_of(b), m.cell) + xplor_sections(b, 0));
    // The formats of one voxel size: the box alone.
    write_file(dir_.file("c.mrc"), mrc_file(mrc_of(b)));
    write_file(dir_.file("c.rif"), raw_file(b));
    write_gz(dir_.file("c.cif"), raw_file(b));
    write_tiff(dir_.file("c.tif"), b);
    write_file(dir_.file("c.bxf"), bxf_file(b));
    struct Case {
        const char* file;
        char format;
        bool per_axis;
    };
    const Case cases[] = {{"v.mrc", 'M', true},  {"zxy.mrc", 'M', true}, {"v.xplor", 'X', true},
                          {"c.mrc", 'M', false}, {"c.rif", 'R', false},  {"c.cif", 'C', false},
                          {"c.tif", 'T', false}, {"c.bxf", 'B', false}};
    for (const Case& c : cases) {
        const ReadResult r = read_map(dir_.file(c.file), c.format);
        ASSERT_EQ(r.data, 0) << c.file << ": " << r.out;
        EXPECT_EQ(r.density, doubles(b.v)) << c.file;
        EXPECT_EQ(r.map.whole, b.n) << c.file;
        EXPECT_EQ(r.mapped, std::string(c.file) == "v.mrc" || std::string(c.file) == "c.mrc") << c.file;
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(static_cast<float>(r.map.voxel(a)), c.per_axis ? voxel[a] : 1.5f) << c.file << a;
            EXPECT_FLOAT_EQ(static_cast<float>(r.map.cell[a]), static_cast<float>(b.n[a]) * (c.per_axis ? voxel[a] : 1.5f))
                << c.file << a;
        }
        const std::string report = capture_stdout([&] { talvex::print_map_params(r.map); });
        EXPECT_NE(report.find(c.per_axis ? "Voxel Size :     1.500     2.000     2.500\n" : "Voxel Size :     1.500\n"),
                  std::string::npos)
            << c.file << ": " << report;
        if (c.per_axis) {
            // The radial walk steps by the finest voxel; it ends at the
            // farthest stored plane: z = 2 x 2.5, beyond x = -3 x 1.5.
            EXPECT_DOUBLE_EQ(r.settings.delta_R, 1.5) << c.file;
            EXPECT_DOUBLE_EQ(r.settings.endR, 5.0) << c.file;
        }
    }

    // Sizes that agree to the rounding of a written cell are one size: the
    // map reports and samples as a cube of voxels.
    Mrc near = mrc_of(b);
    near.cell[1] = 5 * 1.500001f;
    write_file(dir_.file("near.mrc"), mrc_file(near));
    const ReadResult r = read_map(dir_.file("near.mrc"), 'M');
    ASSERT_EQ(r.data, 0) << r.out;
    EXPECT_EQ(r.map.voxel_y, 0.0);
    EXPECT_EQ(r.map.voxel_z, 0.0);
}

// The MRC2014 origin (A) places a box whose start words are all 0, as
// EMDB maps are stored; start words, when there are any, keep their place.
TEST_F(MapInput, Mrc2014OriginPlacesABoxWithoutStartWords) {
    const Box b = ramp_box({6, 5, 4}, {0, 0, 0}, 4.0f);
    struct Case {
        const char* what;
        std::array<int, 3> first;
        std::array<float, 3> origin;
        std::array<int, 3> start;
        std::array<double, 3> shift;
        std::array<double, 3> first_at;  // where the first voxel lies (A)
        const char* origin_line;  // in the report, "" for none
    };
    const Case cases[] = {
        {"whole voxels", {0, 0, 0}, {-12, -8, 20}, {-3, -2, 5}, {0, 0, 0}, {-12, -8, 20}, ""},
        {"between planes", {0, 0, 0}, {-13, 0, 0}, {-3, 0, 0}, {-1, 0, 0}, {-13, 0, 0},
         "    Origin :   -13.000     0.000     0.000\n"},
        {"start words win", {0, 2, 0}, {-12, -8, 20}, {0, 2, 0}, {0, 0, 0}, {0, 8, 0}, ""},
        {"no origin", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        Mrc m = mrc_of(b);
        m.first = c.first;
        m.origin = c.origin;
        write_file(dir_.file("o.mrc"), mrc_file(m));
        const ReadResult r = read_map(dir_.file("o.mrc"), 'M');
        ASSERT_EQ(r.data, 0) << c.what << ": " << r.out;
        EXPECT_EQ(r.map.start, c.start) << c.what;
        EXPECT_EQ(r.map.shift, c.shift) << c.what;
        for (int a = 0; a < 3; ++a) EXPECT_EQ(r.map.end[a], c.start[a] + b.n[a] - 1) << c.what;
        for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(r.map.plane(a, r.map.start[a]), c.first_at[a]) << c.what << a;
        const std::string report = capture_stdout([&] { talvex::print_map_params(r.map); });
        if (c.origin_line[0] == '\0')
            EXPECT_EQ(report.find("Origin"), std::string::npos) << c.what << ": " << report;
        else
            EXPECT_NE(report.find(c.origin_line), std::string::npos) << c.what << ": " << report;
    }

    // An origin no grid index can hold is refused.
    Mrc far = mrc_of(b);
    far.origin = {1e30f, 0, 0};
    write_file(dir_.file("far.mrc"), mrc_file(far));
    const ReadResult r = read_map(dir_.file("far.mrc"), 'M');
    EXPECT_EQ(r.header, 1);
    EXPECT_NE(r.out.find("lies outside the grid index range"), std::string::npos) << r.out;
}

// A map read as a run reads it: opened once, inflated when it is
// gzip-compressed, in the format told by its name or, when the name tells
// none, by its content.
struct PackedRead {
    MapOpening opening = MapOpening::NOT_OPENED;
    std::string why;
    bool inflated = false;
    long long size = -1;  // of the content the readers read
    ReadResult read;
};

PackedRead read_packed(const std::string& path, char format) {
    PackedRead p;
    {
        const MapFile file = open_map(path.c_str());
        p.opening = file.opening();
        p.why = file.why();
        p.inflated = file.inflated();
        p.size = file.size();
    }
    if (p.opening == MapOpening::READABLE) p.read = read_map(path, format);
    return p;
}

std::string gz_bytes(const std::string& bytes, int level = 6) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size())) + 64;
    std::string out(size, '\0');
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Every format compressed with gzip, as EMDB ships maps, reads the values of
// the plain file; the content, not the name, tells an MRC map (.map.gz). A
// floating-point MRC map is still sampled where it lies, in memory.
TEST_F(MapInput, GzipCompressedMapsReadAsThePlainFile) {
    const Box b = ramp_box({6, 5, 4}, {-3, -2, -2}, 1.5f);
    const std::string mrc = mrc_file(mrc_of(b));
    write_file(dir_.file("emd_1.map.gz"), gz_bytes(mrc));
    write_file(dir_.file("m.mrc.gz"), gz_bytes(mrc));
    write_file(dir_.file("two.map.gz"), gz_bytes(mrc.substr(0, 700)) + gz_bytes(mrc.substr(700)));
    write_file(dir_.file("zxy.ccp4.gz"), gz_bytes(mrc_file(mrc_of(b, {3, 1, 2}, true))));
    write_file(dir_.file("m.xplor.gz"), gz_bytes(xplor_file(b)));
    write_file(dir_.file("text.map.gz"), gz_bytes(xplor_file(b)));
    write_file(dir_.file("m.rif.gz"), gz_bytes(raw_file(b)));
    write_tiff(dir_.file("m.tif"), b);
    write_file(dir_.file("m.tif.gz"), gz_bytes(talvex_test::read_file(dir_.file("m.tif"))));
    write_file(dir_.file("m.bxf.gz"), gz_bytes(bxf_file(b)));
    // Trailing bytes after the values, as some writers leave, are not read.
    write_file(dir_.file("tail.map.gz"), gz_bytes(mrc + std::string(1 << 20, '\0'), 9));
    struct Case {
        const char* file;
        char format;  // told by the name, else by the content
        bool mapped;
        long long inflated;  // bytes of the copy, -1: the whole content
    };
    const Case cases[] = {
        {"emd_1.map.gz", 'M', true, -1},   {"m.mrc.gz", 'M', true, -1},    {"two.map.gz", 'M', true, -1},
        {"zxy.ccp4.gz", 'M', false, -1},   {"m.xplor.gz", 'X', false, -1}, {"text.map.gz", 'X', false, -1},
        {"m.rif.gz", 'R', false, -1},      {"m.tif.gz", 'T', false, -1},   {"m.bxf.gz", 'B', false, -1},
        {"tail.map.gz", 'M', true, static_cast<long long>(mrc.size())},
    };
    for (const Case& c : cases) {
        const PackedRead p = read_packed(dir_.file(c.file), c.format);
        ASSERT_EQ(p.opening, MapOpening::READABLE) << c.file << ": " << p.why;
        EXPECT_TRUE(p.inflated) << c.file;
        ASSERT_EQ(p.read.data, 0) << c.file << ": " << p.read.out;
        EXPECT_EQ(p.read.density, doubles(b.v)) << c.file;
        EXPECT_EQ(p.read.mapped, c.mapped) << c.file;
        if (c.inflated >= 0) {
            EXPECT_EQ(p.size, c.inflated) << c.file;
        }
        if (c.format != 'T') {
            EXPECT_EQ(p.read.map.start, b.first) << c.file;
        }
    }

    // A plain file, and the compressed RAW format (named .cif), which reads
    // its gzip stream itself, are read as they are.
    write_file(dir_.file("plain.map"), mrc);
    write_gz(dir_.file("m.cif"), raw_file(b));
    for (const auto& [file, format] : {std::make_pair("plain.map", 'M'), std::make_pair("m.cif", 'C')}) {
        const PackedRead p = read_packed(dir_.file(file), format);
        EXPECT_FALSE(p.inflated) << file;
        EXPECT_EQ(p.size, static_cast<long long>(std::filesystem::file_size(dir_.file(file)))) << file;
        EXPECT_EQ(p.read.density, doubles(b.v)) << file;
    }
}

// Damaged, truncated and impossible compressed maps are refused with the
// reason, before any memory is taken for what they claim.
TEST_F(MapInput, GzipMapsThatCannotBeRead) {
    const Box b = ramp_box({16, 16, 16}, {0, 0, 0}, 1.0f);
    const std::string mrc = mrc_file(mrc_of(b));
    const std::string packed = gz_bytes(mrc);
    std::string garbage = packed;
    for (std::size_t i = 20; i < garbage.size(); ++i) garbage[i] = static_cast<char>(garbage[i] ^ 0x5a);
    // A header that claims 2000^3 floats (32 GB) in a file of a few hundred
    // bytes: no deflate stream packs that much.
    Mrc huge;
    huge.n = {2000, 2000, 2000};
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    };
    const Case cases[] = {
        {"cut in the values", packed.substr(0, packed.size() / 2), "the compressed data end early (a truncated file)"},
        {"cut in the header", packed.substr(0, 30), "the compressed data end early (a truncated file)"},
        {"magic alone", "\x1f\x8b", "the compressed data end early (a truncated file)"},
        {"garbage after the magic", garbage, "the compressed data are damaged ("},
        {"claim beyond deflate", gz_bytes(mrc_file(huge)), "its header claims more values than its "},
    };
    for (const Case& c : cases) {
        write_file(dir_.file("bad.map.gz"), c.bytes);
        const MapFile file = open_map(dir_.file("bad.map.gz").c_str());
        EXPECT_EQ(file.opening(), MapOpening::DAMAGED) << c.what;
        EXPECT_FALSE(file.is_open()) << c.what;
        EXPECT_EQ(file.why().rfind(c.why, 0), 0u) << c.what << ": " << file.why();
    }
    // The values complete but the gzip trailer cut: the map is all there.
    write_file(dir_.file("trailer.map.gz"), packed.substr(0, packed.size() - 8));
    const PackedRead p = read_packed(dir_.file("trailer.map.gz"), 'M');
    EXPECT_EQ(p.opening, MapOpening::READABLE) << p.why;
    EXPECT_EQ(p.read.density, doubles(b.v));
}

// A mapped file that shrinks under the run: a read of a page it lost is a
// failed read, not the end of the process; the pages it kept still read.
TEST_F(MapInput, MappedFileCutShortIsAFailedRead) {
    const Box b = ramp_box({64, 64, 64}, {-32, -32, -32}, 2.0f);  // a megabyte of floats
    const std::string path = dir_.file("cut.mrc");
    write_file(path, mrc_file(mrc_of(b)));
    MapHeader map;
    talvex::MapValues values;
    capture_stdout([&] {
        const MapFile file = open_map(path.c_str());
        ASSERT_EQ(talvex::read_map_header(file, map), 0);
        ASSERT_EQ(talvex::read_map_data(file, map, values), 0);
    });
    ASSERT_TRUE(values.mapped());
    ASSERT_EQ(truncate(path.c_str(), 1024 + 8192), 0);

    struct Sum {
        const float* v;
        std::size_t n;
        double total = 0.0;
        void operator()() {
            for (std::size_t i = 0; i < n; ++i) total += v[i];
        }
    };
    Sum whole{values.data(), values.size()};
    EXPECT_FALSE(talvex::guarded_reads(whole));
    Sum kept{values.data(), 1024};
    EXPECT_TRUE(talvex::guarded_reads(kept));
    double expect = 0.0;
    for (std::size_t i = 0; i < 1024; ++i) expect += b.v[i];
    EXPECT_EQ(kept.total, expect);
    // The guard is still in place for the next read, on any thread.
    EXPECT_FALSE(talvex::guarded_reads(whole));
    bool on_other_thread = true;
    std::thread([&] { on_other_thread = talvex::guarded_reads(whole); }).join();
    EXPECT_FALSE(on_other_thread);

    // A read outside the guard is not swallowed: the process ends as it
    // would have without the handler (by SIGBUS; a sanitizer build reports
    // the signal and aborts).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            volatile float last = values.data()[values.size() - 1];
            (void)last;
            std::exit(0);
        },
        [](int status) { return WIFSIGNALED(status) && (WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT); },
        "");

    // The map read again: a sound header over a file cut short, the case of
    // the data codes.
    MapHeader again;
    int code = -1;
    const std::string out = capture_stdout([&] { code = talvex::read_map_header(open_map(path.c_str()), again); });
    EXPECT_EQ(code, 2);
    EXPECT_NE(out.find("holds only"), std::string::npos) << out;
}

// The statistics as one pass sums them: blocks of 4096 values
// in four lanes, each block's lanes added to the total in order, the least
// and greatest value carried through the lanes.
void statistics_in_one_pass(const std::vector<float>& v, float& avg, float& sd, float& max, float& min) {
    float lo = static_cast<float>(talvex::UNSET), hi = -static_cast<float>(talvex::UNSET);
    double sum = 0.0, sum2 = 0.0;
    for (std::size_t start = 0; start < v.size(); start += 4096) {
        const std::size_t count = std::min<std::size_t>(4096, v.size() - start);
        double s[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0};
        float l[4] = {lo, lo, lo, lo}, h[4] = {hi, hi, hi, hi};
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = i < count - count % 4 ? i % 4 : 0;
            const float x = v[start + i];
            l[k] = x < l[k] ? x : l[k];
            h[k] = x > h[k] ? x : h[k];
            s[k] += x;
            q[k] += static_cast<double>(x) * x;
        }
        for (int k = 0; k < 4; ++k) {
            lo = l[k] < lo ? l[k] : lo;
            hi = h[k] > hi ? h[k] : hi;
        }
        sum += (s[0] + s[1]) + (s[2] + s[3]);
        sum2 += (q[0] + q[1]) + (q[2] + q[3]);
    }
    const double N = static_cast<double>(v.size());
    const double variance = (sum2 - sum * sum / N) / N;
    avg = static_cast<float>(sum / N);
    sd = static_cast<float>(variance > 0.0 ? std::sqrt(variance) : 0.0);
    max = hi;
    min = lo;
}

// Blocks summed on several threads give the bits of the one pass.
TEST(MapStatistics, SameBitsOnAnyNumberOfThreads) {
    talvex_test::Stream rnd{11};
    std::vector<float> v;
    for (int i = 0; i < 4096 * 37 + 3; ++i) v.push_back(static_cast<float>(rnd.next(-3, 5) * rnd.next(0, 1e3)));
    v[5000] = -0.0f;  // zeros of both signs where the least value lies
    v[70000] = 0.0f;
    std::vector<float> shifted = v;
    for (float& x : shifted) x = std::fabs(x);
    for (const std::vector<float>* values : {&v, &shifted}) {
        float want[4];
        statistics_in_one_pass(*values, want[0], want[1], want[2], want[3]);
        for (int threads : {1, 2, 5}) {
            float got[4];
            ASSERT_TRUE(talvex::img_statistics_n(values->data(), static_cast<long long>(values->size()), got[0], got[1],
                                                 got[2], got[3], threads));
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << threads << " threads: " << got[0] << " " << got[1]
                                                             << " " << got[2] << " " << got[3];
        }
    }
}

// NaN and infinite values are missing data: the figures are those of the
// finite values alone, the others counted, on any number of threads; blocks
// with and without them, and a value in the last few of a block.
TEST(MapStatistics, ValuesThatAreNotNumbersAreLeftOut) {
    talvex_test::Stream rnd{5};
    std::vector<float> v;
    for (int i = 0; i < 4096 * 6 + 3; ++i) v.push_back(static_cast<float>(rnd.next(-2, 7)));
    std::vector<float> finite;
    const std::vector<std::size_t> holes = {3, 4097, 4098, 9000, 4096 * 6 + 2};
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (std::find(holes.begin(), holes.end(), i) != holes.end()) continue;
        finite.push_back(v[i]);
    }
    v[3] = std::nanf("");
    v[4097] = std::numeric_limits<float>::infinity();
    v[4098] = -std::numeric_limits<float>::infinity();
    v[9000] = -std::nanf("");
    v[4096 * 6 + 2] = std::numeric_limits<float>::infinity();
    float want[4];
    statistics_in_one_pass(finite, want[0], want[1], want[2], want[3]);
    float first[4] = {};
    for (int threads : {1, 3}) {
        float got[4];
        long long missing = -1;
        ASSERT_TRUE(talvex::img_statistics_n(v.data(), static_cast<long long>(v.size()), got[0], got[1], got[2],
                                             got[3], threads, &missing));
        EXPECT_EQ(missing, 5);
        EXPECT_FLOAT_EQ(got[0], want[0]);
        EXPECT_FLOAT_EQ(got[1], want[1]);
        EXPECT_EQ(got[2], want[2]);
        EXPECT_EQ(got[3], want[3]);
        if (threads == 1) std::memcpy(first, got, sizeof got);
        EXPECT_EQ(std::memcmp(got, first, sizeof got), 0) << threads << " threads";
    }
    // Nothing but missing data: nothing to describe.
    const std::vector<float> none(10, std::nanf(""));
    float got[4] = {1, 1, 1, 1};
    long long missing = 0;
    ASSERT_TRUE(talvex::img_statistics_n(none.data(), 10, got[0], got[1], got[2], got[3], 1, &missing));
    EXPECT_EQ(missing, 10);
    for (float f : got) EXPECT_EQ(f, 0.0f);
}

// A map read from its file, mapped or decoded: the header counts the values
// that are not numbers and its statistics are those of the others.
TEST_F(MapInput, MissingValuesCountedByEveryReading) {
    Box b = ramp_box({6, 5, 4}, {-3, -2, -2}, 1.0f);
    Box finite = b;
    finite.v.clear();
    for (std::size_t i = 0; i < b.v.size(); ++i) {
        if (i % 7 == 2) {
            b.v[i] = i % 2 ? std::nanf("") : std::numeric_limits<float>::infinity();
            continue;
        }
        finite.v.push_back(b.v[i]);
    }
    const long long holes = static_cast<long long>(b.v.size() - finite.v.size());
    write_file(dir_.file("m.mrc"), mrc_file(mrc_of(b)));
    write_file(dir_.file("be.mrc"), mrc_file(mrc_of(b, {1, 2, 3}, true)));
    write_file(dir_.file("m.xplor"), xplor_file(b));
    float avg, sd, max, min;
    statistics_in_one_pass(finite.v, avg, sd, max, min);
    for (const char* file : {"m.mrc", "be.mrc", "m.xplor"}) {
        const ReadResult r = read_map(dir_.file(file), file[2] == 'x' ? 'X' : 'M');
        ASSERT_EQ(r.data, 0) << file << r.out;
        EXPECT_EQ(r.mapped, std::string(file) == "m.mrc");
        EXPECT_EQ(r.map.nonfinite, holes) << file;
        EXPECT_EQ(r.map.map_min, min) << file;
        EXPECT_EQ(r.map.map_max, max) << file;
        EXPECT_FLOAT_EQ(static_cast<float>(r.map.map_avg), avg) << file;
        EXPECT_FLOAT_EQ(static_cast<float>(r.map.map_std), sd) << file;
    }
}

TEST_F(MapInput, MrcModesConvertToFloats) {
    const std::vector<std::int32_t> values{-128, -1, 0, 1, 2, 3, 100, 127};
    struct Case {
        int mode;
        bool imod_unsigned;
        std::vector<float> expect;
    };
    const Case cases[] = {
        {0, false, {-128, -1, 0, 1, 2, 3, 100, 127}},
        {0, true, {128, 255, 0, 1, 2, 3, 100, 127}},
        {1, false, {-128, -1, 0, 1, 2, 3, 100, 127}},
        {6, false, {65408, 65535, 0, 1, 2, 3, 100, 127}},
    };
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            Mrc m;
            m.n = {2, 2, 2};
            m.mode = c.mode;
            m.big = big;
            const int bytes = c.mode == 0 ? 1 : 2;
            for (std::int32_t v : values)
                for (int i = 0; i < bytes; ++i) {
                    const int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
                    m.data += static_cast<char>((static_cast<std::uint32_t>(v) >> shift) & 0xff);
                }
            std::string file = mrc_file(m);
            if (c.imod_unsigned) put_i32(file, 152, 1146047817, big);
            write_file(dir_.file("i.mrc"), file);
            const ReadResult r = read_map(dir_.file("i.mrc"), 'M');
            ASSERT_EQ(r.data, 0) << c.mode << ": " << r.out;
            EXPECT_EQ(r.density, doubles(c.expect)) << "mode " << c.mode << (big ? " big-endian" : "");
        }
    }
}

TEST_F(MapInput, DataRefusals) {
    const Box cube = ramp_box({4, 4, 4}, {0, 0, 0}, 1.0f);
    Mrc complex_cube = mrc_of(cube);
    complex_cube.mode = 4;
    complex_cube.data.resize(64 * 8);
    Box short_box = cube;
    short_box.n[2] = 3;
    struct Case {
        const char* what;
        const char* file;
        char format;
        std::string bytes;
        std::string says;  // after "<path>"
    };
    const std::string raw_stack = raw_header(4, {4, 4, 4}, 1.0f, {0, 0, 0}, "") + float_bytes(cube.v);
    std::string cut_xplor = xplor_file(cube);
    const std::size_t end_mark = cut_xplor.rfind('\n', cut_xplor.rfind("-9999")) + 1;
    cut_xplor.resize(cut_xplor.rfind('\n', end_mark - 2) + 1);  // without the last line of values
    std::string bad_value = xplor_file(cube);
    bad_value.replace(bad_value.find("\n", bad_value.find("ZYX") + 20) + 1, 12, "   banana   ");
    const std::vector<Case> cases = {
        {"complex MRC", "c.mrc", 'M', mrc_file(complex_cube), ": ask 6 actual 5\n!!!"},
        {"RAW stack", "s.rif", 'R', raw_stack, ": ask 6 actual 4\n!!!"},
        {"TIFF of 2-D images", "s.tif", 'T', "", ": ask 6 actual 5\n!!!"},
        {"X-PLOR numbered from 1", "n.xplor", 'X', xplor_file(cube, 1),
         " asking section number 0 does not match the read-in section number 1\n"},
        {"X-PLOR cut in its last section", "t.xplor", 'X', cut_xplor, " EOF reached before get necessary data\n"},
        {"X-PLOR value not a number", "v.xplor", 'X', bad_value, " has an unreadable value in section 0!!!\n"},
        {"RAW data short", "d.rif", 'R', raw_file(cube).substr(0, 164 + 4 * 60), "!!!\nAborting!!!\n"},
        {"TIFF section of another width", "w.tif", 'T', "", "Unable to read data from section 3 of "},
        {"BXF of another mode", "m.bxf", 'B', "", "Wrong BXF map mode 10 of "},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.file(c.file);
        if (c.bytes.empty() && c.format == 'T') {
            TiffOptions o;
            if (std::string(c.what).find("width") != std::string::npos) o.odd_section = 2;
            else o.mode = 5;
            write_tiff(path, cube, o);
        } else if (c.format == 'B') {
            std::string b = bxf_file(cube);
            put_i32(b, 80, 10);
            write_file(path, b);
        } else {
            write_file(path, c.bytes);
        }
        MapHeader map;
        map.actual = {4, 4, 4};
        talvex::MapValues density;
        int code = -1;
        const MapFile file = open_map(path.c_str());
        EXPECT_EQ(file.format().code, c.format) << c.what;
        const std::string out = capture_stdout([&] { code = talvex::read_map_data(file, map, density); });
        EXPECT_EQ(code, 2) << c.what << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(out.find("Map " + path + " reading error!!! Aborting!!!\n"), std::string::npos) << c.what;
    }
}

TEST_F(MapInput, ReadMapCodesAndMessages) {
    const Box cube = ramp_box({4, 4, 4}, {0, 0, 0}, 1.0f);
    const std::string mrc = dir_.file("c.mrc");
    write_file(mrc, mrc_file(mrc_of(cube)));
    std::vector<float> buf(64);
    struct Case {
        const char* what;
        std::string name;
        int ny, nx, nz;
        int code;
        std::string out;
    };
    const auto missing = [&](const char* suffix) { return dir_.file(std::string("missing") + suffix); };
    const std::string stars = "****************************************\n";
    const std::vector<Case> cases = {
        {"whole", mrc, 4, 4, 4, 0, ""},
        {"other counts", mrc, 4, 5, 4, 53,
         "Wrong dimentions for file " + mrc + ": ask 4 X 5 X 4 actual 4 X 4 X 4!!!\nAborting!!!\n"},
        {"missing MRC", missing(".mrc"), 4, 4, 4, 50,
         "Unable to open MRC file " + missing(".mrc") + " for reading!!!Aborting!!!\n"},
        {"missing RAW", missing(".rif"), 4, 4, 4, 10,
         "Unable to open RAW file " + missing(".rif") + " for reading!!!Aborting!!!\n"},
        {"missing gzip", missing(".cif"), 4, 4, 4, 20,
         "Unable to open compressed RAW file " + missing(".cif") + " for reading!!!Aborting!!!\n"},
        {"missing X-PLOR", missing(".xplor"), 4, 4, 4, 60,
         "Unable to open XPLOR file " + missing(".xplor") + " for reading!!!Aborting!!!\n"},
        {"missing TIFF", missing(".tif"), 4, 4, 4, 30,
         "Unable to open compressed TIF file " + missing(".tif") + " for reading!!!Aborting!!!\n"},
        {"missing BXF", missing(".bxf"), 4, 4, 4, 40,
         stars + "* [BXF_OPEN] Error opening [" + missing(".bxf") + "] for [r]\n\n" + stars},
    };
    for (const Case& c : cases) {
        int code = -1;
        const MapFile file = open_map(c.name.c_str());
        const std::string out =
            capture_stdout([&] { code = talvex::read_map_values(file, c.ny, c.nx, c.nz, buf.data()); });
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
    EXPECT_EQ(buf, cube.v);
}

TEST_F(MapInput, CompressedRawStopsCleanlyAtAShortStream) {
    const Box cube = ramp_box({4, 4, 4}, {0, 0, 0}, 1.0f);
    const std::string path = dir_.file("m.cif");
    write_gz(path, raw_file(cube).substr(0, 164 + 100));
    ReadResult r = read_map(path, 'C');
    EXPECT_EQ(r.data, 2);
    EXPECT_NE(r.out.find("Unable to read data from " + path + "!!!\nAborting!!!\n"), std::string::npos) << r.out;

    // A gzip stream cut in the middle of its compressed bytes.
    write_gz(path, raw_file(cube));
    std::string packed = talvex_test::read_file(path);
    write_file(path, packed.substr(0, packed.size() / 2));
    r = read_map(path, 'C');
    EXPECT_NE(r.data, 0);
}

TEST_F(MapInput, RawStackImages) {
    // Image k of a stack sits after k - 1 records of 164 + nx ny b bytes.
    std::string stack;
    for (int k = 1; k <= 3; ++k) {
        stack += raw_header(4, {2, 2, 3}, 1.0f + k, {0, 0, 0}, "");
        stack += float_bytes({1, 2, 3, 4});
    }
    const std::string path = dir_.file("s.rif");
    write_file(path, stack);
    ImageHeader h;
    ASSERT_EQ(image_header(path, 3, h), 0);
    EXPECT_FLOAT_EQ(h.pixel_size, 4.0f);
    std::string out = capture_stdout([&] { EXPECT_EQ(image_header(path, 4, h), 13); });
    EXPECT_EQ(out, "Unable to read the No. 541 head of RAW file " + path + " !!!Aborting!!!\n");
    // The same stack through gzip: the compressed RAW format seeks in it.
    write_gz(dir_.file("s.cif"), stack);
    ASSERT_EQ(image_header(dir_.file("s.cif"), 3, h), 0);
    EXPECT_FLOAT_EQ(h.pixel_size, 4.0f);

    write_file(path, raw_header(6, {2, 2, 2}, 1.0f, {0, 0, 0}, "") + float_bytes(std::vector<float>(8)));
    out = capture_stdout([&] { EXPECT_EQ(image_header(path, 2, h), 12); });
    EXPECT_EQ(out, "Wrong mode 6 of image file " + path + " to read No. 2 image header\n");

    write_file(path, std::string(100, '\0'));
    out = capture_stdout([&] { EXPECT_EQ(image_header(path, 1, h), 11); });
    EXPECT_EQ(out, "Unable to read the No. 1 head of RAW file " + path + " !!!Aborting!!!\n");
    const std::string packed = dir_.file("e.cif");
    write_gz(packed, std::string(100, '\0'));
    out = capture_stdout([&] { EXPECT_EQ(image_header(packed, 1, h), 21); });
    EXPECT_EQ(out, "Unable to read the No. 1 head of Compreesed RAW file " + packed + " !!!Aborting!!!\n");

    write_file(path, raw_header(6, {2, 2, 2}, 1.0f, {0, 0, 0}, "a RAW title") + float_bytes(std::vector<float>(8)));
    MapHeader map;
    ASSERT_EQ(talvex::read_map_header(open_map(path.c_str()), map), 0);
    EXPECT_EQ(map.title, "a RAW title");
}

// The TIFF reader finds every libtiff call it needs in the library the
// build names, and says why it cannot use another.
TEST(TiffLibrary, FoundByItsNameOrRefusedWithTheReason) {
    EXPECT_EQ(talvex::libtiff_load_error(TALVEX_LIBTIFF), "");
    EXPECT_NE(talvex::libtiff_load_error("libtiff.so.no-such-version").find("libtiff.so.no-such-version"),
              std::string::npos);
    EXPECT_EQ(talvex::libtiff_load_error("libz.so.1"), "libz.so.1 has no TIFFClientOpen");
}

TEST_F(MapInput, TiffHeaders) {
    const Box cube = ramp_box({3, 3, 3}, {0, 0, 0}, 1.0f);
    const std::string path = dir_.file("t.tif");
    const std::string error = "Error to read the No. 1 head of TIFF file " + path + " !!!\n";

    write_tiff(path, cube);
    ImageHeader h;
    std::string out = capture_stdout([&] { EXPECT_EQ(image_header(path, 1, h), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(h.mode, 6);
    EXPECT_EQ(h.nx, 3);
    EXPECT_EQ(h.nz, 3);
    EXPECT_FLOAT_EQ(h.average, 0.5f);

    // Without the statistics the size tags still do, after one complaint.
    TiffOptions no_stats;
    no_stats.stats_tags = false;
    write_tiff(path, cube, no_stats);
    out = capture_stdout([&] { EXPECT_EQ(image_header(path, 1, h), 0); });
    EXPECT_EQ(out, error);

    TiffOptions no_mode;
    no_mode.size_tags = false;
    write_tiff(path, cube, no_mode);
    out = capture_stdout([&] { EXPECT_EQ(image_header(path, 1, h), 31); });
    EXPECT_EQ(out, error + error);

    // The number of sections is the number of directories, found by search.
    for (int sections : {2, 7, 100, 101, 150}) {
        write_tiff(path, ramp_box({2, 2, sections}, {0, 0, 0}, 1.0f));
        ASSERT_EQ(image_header(path, 1, h), 0);
        EXPECT_EQ(h.nz, sections);
    }

    write_file(path, "not a tiff at all");
    out = capture_stdout([&] { EXPECT_EQ(image_header(path, 1, h), 30); });
    EXPECT_EQ(out, "Unable to open compressed TIF file " + path + " for reading!!!Aborting!!!\n");
}

// ---------------------------------------------------------------------------
// Statistics

TEST(MapStatistics, ValuesAndFlatMaps) {
    float avg, sd, max, min;
    const std::vector<float> negative{-3.0f, -1.5f, -2.0f, -8.0f};
    ASSERT_TRUE(talvex::img_statistics_n(negative.data(), 4, avg, sd, max, min, 1));
    EXPECT_FLOAT_EQ(max, -1.5f);
    EXPECT_FLOAT_EQ(min, -8.0f);
    EXPECT_FLOAT_EQ(avg, -3.625f);
    EXPECT_NEAR(sd, std::sqrt((9 + 2.25 + 4 + 64) / 4.0 - 3.625 * 3.625), 1e-6);

    // A flat map whose rounded sums make the variance come out below zero.
    bool negative_seen = false;
    for (float v : {0.1f, 0.3f, 1.1f, 3.3f, 7.7f, 0.7f, 1e-3f, 123.456f}) {
        const std::vector<float> flat(1000, v);
        double s = 0, s2 = 0;
        for (float x : flat) {
            s += x;
            s2 += static_cast<double>(x) * x;
        }
        negative_seen = negative_seen || s2 - s * s / 1000 < 0;
        ASSERT_TRUE(talvex::img_statistics_n(flat.data(), 1000, avg, sd, max, min, 1));
        EXPECT_FALSE(std::isnan(sd)) << v;
        EXPECT_LE(sd, 1e-6f * v) << v;
        EXPECT_FLOAT_EQ(avg, v);
        EXPECT_EQ(max, v);
        EXPECT_EQ(min, v);
    }
    EXPECT_TRUE(negative_seen) << "no flat map here tests the clamp";
}

TEST(MapStatistics, ReadMapDataFillsTheRecord) {
    TempDir dir;
    Box b = ramp_box({3, 3, 3}, {0, 0, 0}, 1.0f);
    for (float& v : b.v) v = -std::fabs(v) - 0.25f;
    write_file(dir.file("n.mrc"), mrc_file(mrc_of(b)));
    const ReadResult r = read_map(dir.file("n.mrc"), 'M');
    ASSERT_EQ(r.data, 0) << r.out;
    const auto [lo, hi] = std::minmax_element(b.v.begin(), b.v.end());
    EXPECT_DOUBLE_EQ(r.map.map_max, *hi);
    EXPECT_DOUBLE_EQ(r.map.map_min, *lo);
    EXPECT_DOUBLE_EQ(r.map.map_absmax, -*lo);
}

// ---------------------------------------------------------------------------
// Real maps

TEST_F(MapInput, RealMapEmd3197) {
    const ReadResult r = read_map(data_file("emd_3197.mrc"), 'M');
    ASSERT_EQ(r.data, 0) << r.out;
    const auto& h = r.map;
    EXPECT_EQ(h.whole, (std::array<int, 3>{20, 20, 20}));
    EXPECT_EQ(h.start, (std::array<int, 3>{-2, 0, 0}));
    EXPECT_EQ(h.end, (std::array<int, 3>{17, 19, 19}));
    EXPECT_NEAR(h.voxel_size, 11.4, 1e-6);
    EXPECT_NEAR(h.map_min, -4.1337457, 1e-6);
    EXPECT_NEAR(h.map_max, 5.5767369, 1e-6);
    EXPECT_NEAR(h.map_avg, 0.783612, 1e-6);
    EXPECT_NEAR(h.map_std, 2.39995, 1e-5);
    EXPECT_NEAR(r.settings.endR, 19 * 11.4, 1e-4);
    EXPECT_NEAR(r.settings.delta_R, 11.4, 1e-6);
    const std::string report = capture_stdout([&] { talvex::print_map_params(r.map); });
    EXPECT_EQ(report,
              "    Format :    MRC/CCP4 \n"
              "Dimensions :    Column   Row   Section\n"
              "     Whole :      20      20      20\n"
              "    Actual :      20      20      20\n"
              "     Start :      -2       0       0\n"
              "     End   :      17      19      19\n"
              " Cell      : 228.000 228.000 228.000\n"
              "              90.000  90.000  90.000\n"
              "Voxel Size :    11.400\n"
              "Map Min Max:    -4.134     5.577\n"
              "Map Avg Std:     0.784     2.400\n");
}

// Maps stored with their axes in another order, behind an extended header:
// the header reads with the axes put back in x, y, z order. Both are
// crystal maps whose cell is monoclinic: refused, with the angles, before
// any value is read, as no rectangular grid holds them.
TEST_F(MapInput, RealMapsWithPermutedAxes) {
    struct Case {
        const char* file;
        std::array<int, 3> whole;
        std::array<int, 3> start;
        std::array<double, 3> voxel;
        const char* refusal;
    };
    const Case cases[] = {
        // columns z, rows x, sections y; cell a 17.93 over 43 x values
        {"emd_3001.mrc", {43, 25, 73}, {-21, -12, 0}, {17.93 / 43, 4.71 / 25, 33.03 / 73}, "angles 90 94.326 90"},
        // columns y, rows x, sections z
        {"gemmi_5i55_tiny.ccp4", {6, 8, 10}, {-8, 50, 40}, {29.45 / 6, 10.5 / 8, 29.7 / 10}, "angles 90 111.975 90"},
    };
    for (const Case& c : cases) {
        const ReadResult r = read_map(data_file(c.file), 'M');
        EXPECT_EQ(r.header, 1) << c.file << ": " << r.out;
        EXPECT_EQ(r.map.whole, c.whole) << c.file;
        EXPECT_EQ(r.map.start, c.start) << c.file;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.map.voxel(a), c.voxel[a], 1e-5) << c.file << a;
        EXPECT_EQ(r.data, -1) << c.file;
        EXPECT_EQ(r.out, std::string("Map ") + data_file(c.file) + " has a cell with " + c.refusal +
                             ": its axes are not at right angles, and only maps on a rectangular grid can be "
                             "sampled!!!\n")
            << c.file;
    }

    // The iota map, stored as Y Z X behind 80 bytes of symmetry records: its
    // values land where the axis words say. Its box is one voxel thick, which
    // no map header accepts.
    const std::string iota = data_file("gemmi_iota_yzx.ccp4");
    const std::string bytes = talvex_test::read_file(iota);
    ASSERT_EQ(bytes.size(), 1136u);
    talvex::MrcLayout layout;
    ASSERT_EQ(talvex::parse_mrc_header(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<long long>(bytes.size()), "iota", layout),
              0);
    EXPECT_EQ(layout.data_offset, 1104);
    EXPECT_EQ(layout.xyz_count(), (std::array<int, 3>{4, 1, 2}));
    EXPECT_EQ(layout.xyz_first(), (std::array<int, 3>{1, 20, -3}));
    std::vector<float> values(8);
    EXPECT_EQ(talvex::read_mrc_values(open_map(iota.c_str()), layout, values.data()), 0);
    EXPECT_EQ(values, (std::vector<float>{60, 102, 144, 186, 61, 103, 145, 187}));
    const ReadResult r = read_map(iota, 'M');
    EXPECT_EQ(r.header, 1);
    EXPECT_EQ(r.out, "Map has dimension of zero or one!!!\n");
}

// Big-endian files read the same values as little-endian ones.
TEST_F(MapInput, BigEndianRealMap) {
    std::string le = talvex_test::read_file(data_file("emd_3197.mrc"));
    std::string be = le;
    for (std::size_t w = 0; w < be.size() / 4; ++w) {
        if (w >= 52 && w < 54) continue;  // "MAP " and the stamp are bytes
        std::swap(be[4 * w], be[4 * w + 3]);
        std::swap(be[4 * w + 1], be[4 * w + 2]);
    }
    be[212] = 0x11;
    be[213] = 0x11;
    write_file(dir_.file("be.mrc"), be);
    const ReadResult a = read_map(data_file("emd_3197.mrc"), 'M');
    const ReadResult b = read_map(dir_.file("be.mrc"), 'M');
    ASSERT_EQ(b.data, 0) << b.out;
    EXPECT_EQ(a.density, b.density);
    EXPECT_EQ(a.map.start, b.map.start);
    EXPECT_EQ(a.map.voxel_size, b.map.voxel_size);

    // Without a stamp the byte order is told by the mode word.
    be[212] = be[213] = 0;
    write_file(dir_.file("be.mrc"), be);
    const ReadResult c = read_map(dir_.file("be.mrc"), 'M');
    EXPECT_EQ(a.density, c.density);
}

// ---------------------------------------------------------------------------
// Inputs kept from fuzzing: each must be read or refused, never crash. A
// name that starts with "header_refused" or "data_refused" also says which
// step refuses it.

TEST_F(MapInput, FuzzInputsAreReadOrRefused) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(TALVEX_TEST_DATA) / "fuzz";
    const std::pair<char, const char*> formats[] = {{'M', ".mrc"}, {'X', ".xplor"}, {'R', ".rif"},
                                                    {'C', ".cif"}, {'T', ".tif"},   {'B', ".bxf"}};
    int files = 0;
    for (const auto& [code, suffix] : formats) {
        const fs::path folder = root / std::string(1, code);
        if (!fs::exists(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const std::string copy = dir_.file(std::string("finding") + suffix);
            fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
            MapHeader map;
            int header = -1, data = -1;
            capture_stdout([&] {
                const MapFile file = open_map(copy.c_str());
                if (file.opening() != MapOpening::READABLE) return;
                header = talvex::read_map_header(file, map);
                if (header != 0) return;
                const auto& a = map.actual;
                const long long n = static_cast<long long>(a[0]) * a[1] * a[2];
                if (n > (1 << 22)) return;
                talvex::MapValues density;
                data = talvex::read_map_data(file, map, density);
            });
            if (name.rfind("header_refused", 0) == 0) {
                EXPECT_EQ(header, 1) << code << "/" << name;
            } else if (name.rfind("data_refused", 0) == 0) {
                EXPECT_EQ(data, 2) << code << "/" << name;
            }
            ++files;
        }
    }
    EXPECT_GE(files, 12) << "the inputs kept under " << root;
}

}  // namespace
