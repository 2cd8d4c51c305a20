/*
 * Tests the BXF reader against synthetic files that `Fixture` writes byte by byte in either byte
 * order. Each file goes through the same sequence: `open_map` and `bxf_open`, then `bxf_read_gh`
 * (1 on success), then `bxf_read_dh` for one image (0 on success), then the values via
 * `bxf_read_wmapi2` for mode 20 or `bxf_read_wmapi4` otherwise, possibly binned by two. Each step
 * fills fields of `BxfHeader`, such as `swap_bytes`, `data_pos`, the scales and `image_no`, that
 * the next step reads, so the order is required. Printed diagnostics are captured from stdout and
 * compared exactly. Bad counts, truncation and fuzz-found files must end in a message and a
 * failure code rather than a crash.
 */
#include "mapio/bxf/bxf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapio/map_file.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;
using talvex_test::TempDir;
using talvex_test::write_file;

namespace {

// A BXF file laid out byte by byte: the 512-byte global header, then per
// image a 512-byte data header and the stored integers.
struct Fixture {
    // When set, integers are written most significant byte first, and the word at global offset 28
    // is written as 1.
    bool big = false;  // big-endian integers (byte-order word non-zero)
    // The four bytes at global offset 4.
    unsigned char type[4] = {8, 1, 2, 3};
    // Written as text, without a terminator, into zeroed fields at offsets 8, 100 and 32.
    std::string scale = "1.0", map_scale = "1.0", version = "2.10_test";
    // The counts and mode go to global offsets 68–80, and again into each data header at 0, 4, 8
    // and 12.
    int num_images = 1, htype = 1, nx = 2, ny = 2, nz = 2, mode = 20;
    // Data header words other than the counts and mode, by byte offset.
    std::map<int, int> words;
    // Written after the counts, so an entry replaces that count in the data header only, leaving
    // the global header's size unchanged.
    std::map<int, int> count_override;  // offset 0, 4 or 8 -> count
    std::string title = "test map";
    std::vector<int> values;  // x fastest; 2 bytes each for mode 20, 1 for modes 6 and 31, else 4

    // Writes the 32-bit pattern of `v`: byte i of the little-endian form goes to `at + i`, or to
    // `at + 3 - i` when big-endian. For example, 0x01020304 becomes 04 03 02 01 or 01 02 03 04.
    // The string must already be long enough, because indexing does not grow it.
    static void put(std::string& s, size_t at, std::int32_t v, bool big_endian) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) s[at + (big_endian ? 3 - i : i)] = static_cast<char>(u >> (8 * i));
    }
    // Overwrites in place without adding a terminator; text longer than the gap to the next field
    // would overwrite that field.
    static void put_text(std::string& s, size_t at, const std::string& text) { s.replace(at, text.size(), text); }

    std::string global_header() const {
        std::string g(512, '\0');
        for (int i = 0; i < 4; ++i) g[4 + i] = static_cast<char>(type[i]);
        put_text(g, 8, scale);
        put(g, 24, num_images, big);
        // The byte-order word is itself written in the file's order, so it is non-zero exactly
        // when `big` is set.
        put(g, 28, big ? 1 : 0, big);
        put_text(g, 32, version);
        put(g, 64, htype, big);
        put(g, 68, nx, big);
        put(g, 72, ny, big);
        put(g, 76, nz, big);
        put(g, 80, mode, big);
        put_text(g, 100, map_scale);
        return g;
    }
    std::string data_header() const {
        std::string d(512, '\0');
        put(d, 0, nx, big);
        put(d, 4, ny, big);
        put(d, 8, nz, big);
        // Overrides come before `mode` is written, so only offsets 0, 4 and 8 are meaningful here.
        for (const auto& c : count_override) put(d, c.first, c.second, big);
        put(d, 12, mode, big);
        // Writers keep bytes 24-71 little-endian whatever the file's order.
        for (const auto& w : words) put(d, w.first, w.second, big && !(w.first >= 24 && w.first < 72));
        put_text(d, 116, title);
        return d;
    }
    // Each value is laid out as 4 bytes in the file's order, then only its low-order bytes are
    // kept. Mode 20 keeps two bytes, which are the last two in big-endian and the first two in
    // little-endian. Modes 31 and 6 keep one byte. For example, -300 in mode 20 big-endian is
    // stored as FE D4.
    std::string data() const {
        std::string out;
        for (int v : values) {
            std::string w(4, '\0');
            put(w, 0, v, big);
            if (mode == 20) out += big ? w.substr(2, 2) : w.substr(0, 2);
            else if (mode == 31 || mode == 6) out += w[big ? 3 : 0];
            else out += w;
        }
        return out;
    }
    // Every image repeats the same data header and the same data, which equal-size cases such as
    // the mode-6 stack rely on.
    std::string bytes() const {
        std::string s = global_header();
        for (int k = 0; k < num_images; ++k) s += data_header() + data();
        return s;
    }
};

// `file` is kept alive here because `h.file` points into it, as the check at 611 confirms. The
// result fields stay -1 when their step was not reached.
struct Opened {
    std::unique_ptr<MapFile> file;  // where h reads
    BxfHeader h;
    std::string out;
    int open_result, gh_result = -1, dh_result = -1;
};

// Opens path and reads its global header and the data header of image.
Opened open_and_read_headers(const std::string& path, int image = 1) {
    Opened o;
    o.file = std::make_unique<MapFile>(open_map(path.c_str()));
    bxf_init_head(o.h);
    o.out = capture_stdout([&] {
        o.open_result = bxf_open(*o.file, o.h);
        if (o.open_result != 0) return;
        o.gh_result = bxf_read_gh(o.h);
        if (o.gh_result != 1) return;
        o.h.image_no = image;
        o.dh_result = bxf_read_dh(o.h);
    });
    return o;
}

// The whole reading sequence as the map input and the fuzzer run it; the
// step that failed (1 open, 2 global header, 3 data header, 4 data) or 0.
int read_everything(const std::string& path, std::string* out = nullptr, std::vector<float>* values = nullptr) {
    // The product of the counts is taken in `long long` so three large ints cannot overflow. Maps
    // above 2^20 values are not read at all, so a damaged header cannot force a huge allocation.
    // Values are copied out even when the data read failed.
    int failed = 0;
    const std::string text = capture_stdout([&] {
        const MapFile file = open_map(path.c_str());
        BxfHeader h;
        bxf_init_head(h);
        if (bxf_open(file, h) != 0) {
            failed = 1;
            return;
        }
        if (bxf_read_gh(h) != 1) failed = 2;
        else if (bxf_read_dh(h) != 0) failed = 3;
        else if (static_cast<long long>(h.nx) * h.ny * h.nz <= (1 << 20)) {
            std::vector<float> buf(static_cast<size_t>(h.nx) * h.ny * h.nz);
            const int r = h.mode == 20 ? bxf_read_wmapi2(h, buf.data(), h.nx, h.ny, h.nz)
                                       : bxf_read_wmapi4(h, buf.data(), h.nx, h.ny, h.nz);
            if (r != 0) failed = 4;
            if (values != nullptr) *values = buf;
        }
    });
    if (out != nullptr) *out = text;
    return failed;
}

TEST(Bxf, ReadsMapsOfBothWidthsInBothByteOrders) {
    // The header values scale by 1 / map_scale for 3-D maps of 2-byte values
    // and by the data scale otherwise; the data always by the data scale.
    struct Case {
        int mode;
        double header_scale;
    } cases[] = {{20, 0.01}, {2, 0.5}};
    // Per case, pixel size 150 becomes 1.5 in mode 20 (1/100) and 75 in mode 2 (0.5).
    for (const Case& c : cases) {
        Fixture f;
        f.mode = c.mode;
        f.nx = 3;
        f.ny = 2;
        f.nz = 2;
        // Leading blanks in the scale text are accepted, as the check for 0.5 shows.
        f.scale = "  0.5";
        f.map_scale = "100";
        f.title = "Capsid of a test virus";
        // Keys are byte offsets into the data header; `dh_values` is indexed by offset / 4, for
        // example 16 → 4 and 344 → 86.
        f.words = {{16, 40},  {20, 7},    {24, 70000}, {44, -5},   {48, 300},  {68, 9},   {92, 250},
                   {96, 120}, {252, 12},  {300, 4},    {308, 1},   {336, 150}, {344, 8},  {348, 8}, {356, 8},
                   {368, -600}, {372, 900}, {400, -31}, {404, 32},  {408, 33},  {412, 99}};
        f.values = {-300, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 1000};

        std::vector<BxfHeader> headers;
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << (big ? " big-endian" : " little-endian"));
            f.big = big;
            TempDir dir;
            write_file(dir.file("m.bxf"), f.bytes());
            Opened o = open_and_read_headers(dir.file("m.bxf"));
            ASSERT_EQ(o.gh_result, 1) << o.out;
            ASSERT_EQ(o.dh_result, 0) << o.out;
            EXPECT_EQ(o.out, "");
            const BxfHeader& h = o.h;
            EXPECT_EQ(h.swap_bytes, big ? 1 : 0);
            EXPECT_EQ(h.mode, c.mode);
            EXPECT_EQ(h.nx, 3);
            EXPECT_EQ(h.ny, 2);
            EXPECT_EQ(h.nz, 2);
            EXPECT_EQ(h.num_images, 1);
            EXPECT_FLOAT_EQ(h.scale, 0.5f);
            EXPECT_FLOAT_EQ(h.inv_scale, 2.0f);
            EXPECT_FLOAT_EQ(h.map_scale, 100.0f);
            // The version number is read from the start of the text "2.10_test".
            EXPECT_FLOAT_EQ(h.version_number, 2.10f);
            EXPECT_STREQ(h.version_text, "2.10_test");
            // The first image's data starts after the 512-byte global header and its 512-byte data
            // header.
            EXPECT_EQ(h.data_pos, 1024);
            EXPECT_STREQ(h.title, "Capsid of a test virus");
            EXPECT_EQ(h.DiskBIN_STORE, 1);
            EXPECT_FLOAT_EQ(h.pixel_size, static_cast<float>(150 * c.header_scale));
            EXPECT_FLOAT_EQ(h.min, static_cast<float>(-600 * c.header_scale));
            EXPECT_FLOAT_EQ(h.max, static_cast<float>(900 * c.header_scale));
            EXPECT_FLOAT_EQ(h.mean, static_cast<float>(250 * c.header_scale));
            EXPECT_FLOAT_EQ(h.sigma, static_cast<float>(120 * c.header_scale));
            // The origin words at offsets 400–408 are not scaled.
            EXPECT_EQ(h.origin[0], -31);
            EXPECT_EQ(h.origin[1], 32);
            EXPECT_EQ(h.origin[2], 33);
            // Unnamed words: version-scaled, plain, little-endian only (the
            // last six of those scaled), scaled, partly scaled, unused tail.
            EXPECT_DOUBLE_EQ(h.dh_values[4], 40 * c.header_scale);
            EXPECT_DOUBLE_EQ(h.dh_values[5], 7);
            EXPECT_DOUBLE_EQ(h.dh_values[6], 70000);
            EXPECT_DOUBLE_EQ(h.dh_values[11], -5);
            EXPECT_DOUBLE_EQ(h.dh_values[12], 300 * c.header_scale);
            EXPECT_DOUBLE_EQ(h.dh_values[17], 9 * c.header_scale);
            EXPECT_DOUBLE_EQ(h.dh_values[63], 12 * c.header_scale);
            EXPECT_DOUBLE_EQ(h.dh_values[75], 4 * c.header_scale);
            EXPECT_DOUBLE_EQ(h.dh_values[86], 8 * c.header_scale);
            EXPECT_DOUBLE_EQ(h.dh_values[87], 8);
            EXPECT_DOUBLE_EQ(h.dh_values[89], 8 * c.header_scale);
            EXPECT_DOUBLE_EQ(h.dh_values[103], 0);
            headers.push_back(h);

            std::vector<float> got(12, -1.0f);
            std::string out = capture_stdout([&] {
                const int r = c.mode == 20 ? bxf_read_wmapi2(o.h, got.data(), 3, 2, 2)
                                           : bxf_read_wmapi4(o.h, got.data(), 3, 2, 2);
                EXPECT_EQ(r, 0);
            });
            EXPECT_EQ(out, "");
            // Values are multiplied by the data scale 0.5 whatever the width: -300 becomes -150
            // and 1000 becomes 500.
            for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], 0.5f * f.values[i]) << i;
            // After reading, `min` and `max` hold the extremes of the values read (−300·0.5 and
            // 1000·0.5), replacing the header words −600 and 900 scaled above.
            EXPECT_FLOAT_EQ(o.h.min, -150.0f);
            EXPECT_FLOAT_EQ(o.h.max, 500.0f);
        }
        // Both byte orders must decode to the same 128 words.
        for (int w = 0; w < 128; ++w) EXPECT_EQ(headers[0].dh_values[w], headers[1].dh_values[w]) << w;
    }
}

TEST(Bxf, VersionDecidesWhetherTheFirstExtraWordIsScaled) {
    struct Case {
        const char* version;
        double expected;
    } cases[] = {{"2.10", 10}, {"2.09", 10}, {"  2.08", 40}, {"Undefined", 40}};
    for (const Case& c : cases) {
        Fixture f;
        f.mode = 2;
        f.scale = "0.25";
        f.version = c.version;
        f.words = {{16, 40}};
        f.values.assign(8, 0);
        TempDir dir;
        write_file(dir.file("m.bxf"), f.bytes());
        Opened o = open_and_read_headers(dir.file("m.bxf"));
        ASSERT_EQ(o.dh_result, 0) << c.version << o.out;
        EXPECT_DOUBLE_EQ(o.h.dh_values[4], c.expected) << c.version;
    }
}

TEST(Bxf, ScaleText) {
    struct Case {
        const char* text;
        int gh_result;
        float scale;
        const char* message;
    } cases[] = {
        {"0", 1, 1.0f, "Invalid scaling factor[0.000000]\n"},
        {"-2.5", 1, -2.5f, ""},
        {"   1e-3", 1, 1e-3f, ""},
        {"abc", 0, 0, "[BXF_READ_HEADER] Unreadable scaling factor [abc]\n"},
        {"", 0, 0, "[BXF_READ_HEADER] Unreadable scaling factor []\n"},
        {"inf", 0, 0, "[BXF_READ_HEADER] Unreadable scaling factor [inf]\n"},
        {"nan", 0, 0, "[BXF_READ_HEADER] Unreadable scaling factor [nan]\n"},
        {"1e300", 0, 0, "[BXF_READ_HEADER] Unreadable scaling factor [1e300]\n"},
        {"1e-44", 0, 0, "[BXF_READ_HEADER] Unreadable scaling factor [1e-44]\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.scale = c.text;
        f.values = {1, 2, 3, 4, 5, 6, 7, -8};
        TempDir dir;
        write_file(dir.file("m.bxf"), f.bytes());
        Opened o = open_and_read_headers(dir.file("m.bxf"));
        EXPECT_EQ(o.gh_result, c.gh_result) << c.text;
        EXPECT_EQ(o.out, c.message) << c.text;
        if (c.gh_result == 1) {
            EXPECT_FLOAT_EQ(o.h.scale, c.scale) << c.text;
            std::vector<float> got(8);
            capture_stdout([&] { EXPECT_EQ(bxf_read_wmapi2(o.h, got.data(), 2, 2, 2), 0); });
            // The last stored value -8 comes back multiplied by the scale, for example 20 for
            // -2.5.
            EXPECT_FLOAT_EQ(got[7], -8 * c.scale) << c.text;
        }
    }
}

TEST(Bxf, MapScaleThatCannotBeUsedFallsBackToOne) {
    for (const char* text : {"0", "junk", "nan"}) {
        Fixture f;
        f.map_scale = text;
        // Offset 336 holds the pixel size. In mode 20 it is divided by the map scale, so the
        // fallback 1.0 gives 3.
        f.words = {{336, 3}};
        f.values.assign(8, 0);
        TempDir dir;
        write_file(dir.file("m.bxf"), f.bytes());
        Opened o = open_and_read_headers(dir.file("m.bxf"));
        ASSERT_EQ(o.dh_result, 0) << text;
        EXPECT_EQ(o.out, std::string("[BXF_READ_HEADER] Invalid map scaling factor [") + text + "], 1.0 used\n");
        EXPECT_FLOAT_EQ(o.h.pixel_size, 3.0f) << text;
    }
}

TEST(Bxf, OpenTakesTheOpenedFile) {
    Fixture f;
    f.values.assign(8, 0);
    TempDir dir;
    write_file(dir.file("m.bxf"), f.bytes());

    Opened o = open_and_read_headers(dir.file("m.bxf"));
    EXPECT_EQ(o.open_result, 0);
    EXPECT_EQ(o.dh_result, 0) << o.out;
    // 1024 header bytes plus eight two-byte values.
    EXPECT_EQ(o.h.file_size, 1024 + 16);
    EXPECT_EQ(o.h.file, o.file.get());

    const std::string missing = dir.file("missing.bxf");
    // Reusing `o` also shows that a failed open leaves `h.file` null and prints the boxed error.
    o = open_and_read_headers(missing);
    EXPECT_NE(o.open_result, 0);
    EXPECT_EQ(o.h.file, nullptr);
    EXPECT_EQ(o.out, "****************************************\n* [BXF_OPEN] Error opening [" + missing +
                         "] for [r]\n\n****************************************\n");
}

// Builds three equal-size images by hand, each with its own title and a pixel-size word of 100·k.
TEST(Bxf, LaterImagesOfEqualSize) {
    Fixture f;
    f.nx = 3;
    f.num_images = 3;
    f.values.assign(12, 0);
    std::string bytes = f.global_header();
    for (int k = 1; k <= 3; ++k) {
        f.title = "image " + std::to_string(k);
        f.words = {{336, 100 * k}};
        bytes += f.data_header() + f.data();
    }
    TempDir dir;
    write_file(dir.file("m.bxf"), bytes);

    Opened o = open_and_read_headers(dir.file("m.bxf"), 3);
    ASSERT_EQ(o.dh_result, 0) << o.out;
    // Image 3 starts after the global header and two whole images (512 + 24 bytes each), plus its
    // own 512-byte header: 1608.
    EXPECT_EQ(o.h.data_pos, 512 + 2 * (512 + 2 * 12) + 512);
    EXPECT_STREQ(o.h.title, "image 3");
    EXPECT_FLOAT_EQ(o.h.pixel_size, 300.0f);

    // Numbers 0 and past the count, including the largest int, must give result 1 and a message.
    for (int image : {0, 4, INT_MAX}) {
        o = open_and_read_headers(dir.file("m.bxf"), image);
        EXPECT_EQ(o.dh_result, 1) << image;
        EXPECT_NE(o.out, "") << image;
    }
}

// The second image is 3×1×1 while the global header says 2×2×2.
TEST(Bxf, ImagesOfTheirOwnSizesAreFoundByWalking) {
    Fixture f;
    f.values.assign(8, 0);
    std::string bytes = f.bytes();
    f.nx = 3;
    f.ny = f.nz = 1;
    f.title = "second";
    f.values.assign(3, 0);
    bytes += f.data_header() + f.data();
    TempDir dir;
    write_file(dir.file("m.bxf"), bytes);

    struct Case {
        int image, result, nx;
        long long data_pos;
    } cases[] = {{2, 0, 3, 512 + (512 + 16) + 512}, {1, 0, 2, 1024}, {3, 1, 0, 0}};
    for (const Case& c : cases) {
        Opened o = open_and_read_headers(dir.file("m.bxf"));
        ASSERT_EQ(o.dh_result, 0) << o.out;
        // Setting `htype` to 2 after a normal read makes `bxf_read_dh` accept images of their own
        // sizes and locate them by walking the earlier images.
        o.h.htype = 2;
        o.h.image_no = c.image;
        std::string out = capture_stdout([&] { EXPECT_EQ(bxf_read_dh(o.h), c.result) << c.image; });
        if (c.result == 0) {
            EXPECT_EQ(o.h.nx, c.nx);
            EXPECT_EQ(o.h.data_pos, c.data_pos);
        } else {
            EXPECT_EQ(out, "[BXF_READ_DATA_HEADER] Image [3] unreadable.\n");
        }
    }
}

// Mode 6 with two images: each image counts as a single 2×2 section of one-byte values, so `nz`
// becomes 1 and image 2 starts 4 data bytes after image 1's header.
TEST(Bxf, StacksOfImagesHaveOneSection) {
    Fixture f;
    f.mode = 6;
    f.nz = 7;
    f.num_images = 2;
    f.values.assign(4, 0);
    TempDir dir;
    write_file(dir.file("m.bxf"), f.bytes());
    Opened o = open_and_read_headers(dir.file("m.bxf"), 2);
    ASSERT_EQ(o.dh_result, 0) << o.out;
    EXPECT_EQ(o.h.nz, 1);
    EXPECT_EQ(o.h.data_pos, 512 + (512 + 4) + 512);
}

TEST(Bxf, EmptyTitleBecomesBlanks) {
    Fixture f;
    f.title = "";
    f.values.assign(8, 0);
    TempDir dir;
    write_file(dir.file("m.bxf"), f.bytes());
    Opened o = open_and_read_headers(dir.file("m.bxf"));
    ASSERT_EQ(o.dh_result, 0);
    // An empty title comes back as 75 blanks.
    EXPECT_EQ(std::string(o.h.title), std::string(75, ' '));
}

TEST(Bxf, DataHeaderSizeMustMatchUnlessModeIs31) {
    Fixture f;
    // The data header says nz = 3 while the global header says 2, which `htype` 1 refuses.
    f.count_override = {{8, 3}};
    f.values.assign(8, 0);
    TempDir dir;
    write_file(dir.file("m.bxf"), f.bytes());
    Opened o = open_and_read_headers(dir.file("m.bxf"));
    EXPECT_EQ(o.dh_result, 1);
    EXPECT_EQ(o.out,
              "Error in bxf_read_data_header for image 1\n"
              "  - htype=1 implies all images should have the same size\n"
              "  - expected size is (2,2,2)\n"
              "  - found size is    (2,2,3) \n");

    // Mode 31 images may differ from the global size.
    f.mode = 31;
    f.values.assign(12, 0);  // the image's own 2 x 2 x 3 one-byte values
    write_file(dir.file("m.bxf"), f.bytes());
    o = open_and_read_headers(dir.file("m.bxf"));
    EXPECT_EQ(o.dh_result, 0) << o.out;
    EXPECT_EQ(o.out, "");
}

TEST(Bxf, GlobalHeaderRefusals) {
    struct Case {
        const char* what;
        void (*change)(Fixture&);
        const char* message;
    } cases[] = {
        {"header type", [](Fixture& f) { f.htype = 2; }, "[BXF_READ_HEADER] Don't understand this type [2]\n"},
        {"file type", [](Fixture& f) { f.type[0] = 1, f.type[1] = 2, f.type[2] = 3, f.type[3] = 250; },
         "[BXF_READ_HEADER] Don't understand file type [1,2,3,250]\n"},
        {"zero count", [](Fixture& f) { f.ny = 0; },
         "[BXF_READ_HEADER] Invalid image size (2,0,2) or image count [1]\n"},
        {"negative count", [](Fixture& f) { f.nx = -2; },
         "[BXF_READ_HEADER] Invalid image size (-2,2,2) or image count [1]\n"},
        {"no images", [](Fixture& f) { f.num_images = 0; },
         "[BXF_READ_HEADER] Invalid image size (2,2,2) or image count [0]\n"},
        {"huge map", [](Fixture& f) { f.nx = f.ny = f.nz = 100000; },
         "[BXF_READ_HEADER] 1 images of (100000,100000,100000) do not fit in the 2048 bytes of the file\n"},
        {"overflowing map", [](Fixture& f) { f.nx = f.ny = f.nz = INT_MAX; },
         "[BXF_READ_HEADER] 1 images of (2147483647,2147483647,2147483647) do not fit in the 2048 bytes of the "
         "file\n"},
        {"too many images", [](Fixture& f) { f.num_images = INT_MAX; },
         "[BXF_READ_HEADER] 2147483647 images of (2,2,2) do not fit in the 2048 bytes of the file\n"},
    };
    // Each case writes only the global header, padded to 2048 bytes, so every refusal comes from
    // `bxf_read_gh` checking counts and sizes against the file length. The reported counts show
    // that products of `INT_MAX` are compared without wrapping.
    for (const Case& c : cases) {
        Fixture f;
        c.change(f);
        std::string bytes = f.global_header();
        bytes.resize(2048, '\0');
        TempDir dir;
        write_file(dir.file("m.bxf"), bytes);
        Opened o = open_and_read_headers(dir.file("m.bxf"));
        EXPECT_EQ(o.gh_result, 0) << c.what;
        EXPECT_EQ(o.out, c.message) << c.what;
    }

    // File types the format accepts.
    for (auto type : std::vector<std::vector<unsigned char>>{{8, 9, 9, 9}, {1, 0, 9, 9}, {1, 9, 9, 0}}) {
        Fixture f;
        std::copy(type.begin(), type.end(), f.type);
        f.values.assign(8, 0);
        TempDir dir;
        write_file(dir.file("m.bxf"), f.bytes());
        EXPECT_EQ(read_everything(dir.file("m.bxf")), 0) << int(type[0]) << int(type[1]) << int(type[3]);
    }
}

TEST(Bxf, TruncatedFilesFailCleanly) {
    Fixture f;
    f.nx = f.ny = f.nz = 4;
    f.values.assign(64, 5);
    // 64 two-byte values after the two headers. One byte short, at 1151, must fail, and exactly
    // 1152 must read all 64 fives.
    const std::string whole = f.bytes();  // 1024 + 128 bytes
    struct Case {
        size_t length;
        int failed_step;
        const char* message;
    } cases[] = {
        {0, 2, "[BXF_READ_HEADER] Error reading file.\n"},
        {6, 2, "[BXF_READ_HEADER] Error reading file.\n"},
        {90, 2, "[BXF_READ_HEADER] [BXF] Error accessing file.\n"},
        {300, 2, "[BXF_READ_HEADER] 1 images of (4,4,4) do not fit in the 300 bytes of the file\n"},
        {700, 2, "[BXF_READ_HEADER] 1 images of (4,4,4) do not fit in the 700 bytes of the file\n"},
        {1151, 2, "[BXF_READ_HEADER] 1 images of (4,4,4) do not fit in the 1151 bytes of the file\n"},
        {1152, 0, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("m.bxf"), whole.substr(0, c.length));
        std::string out;
        std::vector<float> values;
        EXPECT_EQ(read_everything(dir.file("m.bxf"), &out, &values), c.failed_step) << c.length;
        EXPECT_EQ(out, c.message) << c.length;
        if (c.failed_step == 0) {
            EXPECT_EQ(values, std::vector<float>(64, 5.0f));
        }
    }

    // Stored 4-byte data are longer than the header's position arithmetic
    // assumes for mode 2: the header passes, the data reading refuses.
    f.mode = 2;
    TempDir dir;
    write_file(dir.file("m.bxf"), f.bytes().substr(0, 1024 + 200));
    std::string out;
    EXPECT_EQ(read_everything(dir.file("m.bxf"), &out), 4);
    EXPECT_EQ(out, "[BXF_READ_WMAPI4] A map of (4,4,4) values runs past the end of the file\n");

    // A file that shrinks after its size was measured.
    write_file(dir.file("m.bxf"), whole);
    Opened o = open_and_read_headers(dir.file("m.bxf"));
    ASSERT_EQ(o.dh_result, 0);
    // After truncation, 1070 − 1024 = 46 data bytes remain. Section 1 needs 32 bytes and fits, but
    // section 2 would need bytes up to 1088, so the read reports section 2.
    ASSERT_EQ(truncate(dir.file("m.bxf").c_str(), 1070), 0);
    std::vector<float> buf(64);
    out = capture_stdout([&] { EXPECT_NE(bxf_read_wmapi2(o.h, buf.data(), 4, 4, 4), 0); });
    EXPECT_EQ(out, "[BXF_READ_MAPI2] Error reading section 2.\n");
}

TEST(Bxf, BinningByTwoSumsWeightedNeighbourhoods) {
    // All ones: a result voxel sums the weights of the stored neighbours that
    // exist, 3/4 per axis at the low border and 1 inside. A single 64 one
    // voxel off the centre along x contributes 64 / 16 to each side.
    std::vector<int> ones(64, 1), spike(64, 0);
    // Index 1 + 4·(2 + 4·2) is x = 1, y = 2, z = 2. The spike splits into the result voxels with y
    // = 1 and z = 1, at x = 0 and x = 1 (indices 6 and 7), giving 4 each.
    spike[1 + 4 * (2 + 4 * 2)] = 64;
    struct Case {
        const std::vector<int>* stored;
        std::vector<float> binned;  // x fastest, in units of the scale
    } cases[] = {
        {&ones, {27 / 64.f, 9 / 16.f, 9 / 16.f, 3 / 4.f, 9 / 16.f, 3 / 4.f, 3 / 4.f, 1}},
        {&spike, {0, 0, 0, 0, 0, 0, 4, 4}},
    };
    for (int mode : {20, 2}) {
        for (const Case& c : cases) {
            Fixture f;
            f.mode = mode;
            f.scale = "2";
            f.nx = f.ny = f.nz = 4;
            f.values = *c.stored;
            TempDir dir;
            write_file(dir.file("m.bxf"), f.bytes());
            Opened o = open_and_read_headers(dir.file("m.bxf"));
            ASSERT_EQ(o.dh_result, 0);
            std::vector<float> got(8, -1);
            const std::string out = capture_stdout([&] {
                EXPECT_EQ(mode == 20 ? bxf_read_wmapi2(o.h, got.data(), 2, 2, 2)
                                     : bxf_read_wmapi4(o.h, got.data(), 2, 2, 2),
                          0);
            });
            EXPECT_EQ(out, "");
            // Results carry the data scale 2, so each expected weight is doubled.
            for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], 2 * c.binned[i]) << "mode " << mode << " at " << i;
        }
    }

    // An odd count bins to either half; the last result voxel sits on the
    // border and misses its outer neighbours.
    Fixture f;
    f.nx = 5;
    f.ny = f.nz = 4;
    f.values.assign(80, 1);
    TempDir dir;
    write_file(dir.file("m.bxf"), f.bytes());
    // Five x values bin to 2 or 3. The last voxel of a 3-wide result sits on the border in every
    // axis, (3/4)^3; a 2-wide one is interior along x, (3/4)^2.
    for (int half : {2, 3}) {
        Opened o = open_and_read_headers(dir.file("m.bxf"));
        ASSERT_EQ(o.dh_result, 0);
        std::vector<float> got(half * 4, -1);
        capture_stdout([&] { EXPECT_EQ(bxf_read_wmapi2(o.h, got.data(), half, 2, 2), 0) << half; });
        EXPECT_FLOAT_EQ(got[half - 1], half == 3 ? 27 / 64.f : 9 / 16.f) << half;
    }
}

TEST(Bxf, BinningRefusals) {
    const std::string stars = "****************************************\n";
    struct Case {
        int mode, disk_bin, nx, ny, nz;
        std::string message;
    } cases[] = {
        {20, 2, 4, 4, 4, stars + "Can't expand BIN! DiskBIN_STORE==[2] You want[1]\n" + stars},
        {21, 1, 2, 2, 2, stars + "Incompatible bin factors BIN_STORED[1] BIN_EXEC[2]\n" + stars},
        {21, 2, 4, 4, 4, stars + "Incompatible bin factors BIN_STORED[2] BIN_EXEC[1]\n" + stars},
        {20, 1, 3, 2, 2, "[BXF_READ_MAPI2] Cannot bin a map of (4,4,4) into (3,2,2)\n"},
        {2, 1, 2, 2, 0, "[BXF_READ_WMAPI4] Cannot bin a map of (4,4,4) into (2,2,0)\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.mode = c.mode;
        f.nx = f.ny = f.nz = 4;
        // Offset 308 holds `DiskBIN_STORE`, the bin factor the file claims its data was already
        // stored with.
        f.words = {{308, c.disk_bin}};
        f.values.assign(64, 1);
        TempDir dir;
        write_file(dir.file("m.bxf"), f.bytes());
        Opened o = open_and_read_headers(dir.file("m.bxf"));
        ASSERT_EQ(o.dh_result, 0) << o.out;
        std::vector<float> got(64);
        const std::string out = capture_stdout([&] {
            EXPECT_NE(c.mode == 20 ? bxf_read_wmapi2(o.h, got.data(), c.nx, c.ny, c.nz)
                                   : bxf_read_wmapi4(o.h, got.data(), c.nx, c.ny, c.nz),
                      0);
        });
        EXPECT_EQ(out, c.message) << c.mode << " " << c.disk_bin;
    }

    // A header whose section count was cleared leaves no sections to read.
    Fixture f;
    f.values.assign(8, 0);
    TempDir dir;
    write_file(dir.file("m.bxf"), f.bytes());
    Opened o = open_and_read_headers(dir.file("m.bxf"));
    // Clearing `nz` after the headers were read leaves both readers an empty section range, which
    // they must refuse.
    o.h.nz = 0;
    std::vector<float> got(8);
    std::string out = capture_stdout([&] { EXPECT_NE(bxf_read_wmapi2(o.h, got.data(), 2, 2, 2), 0); });
    EXPECT_EQ(out, "[BXF_READ_MAPI2() Invalid section range [1][0]\n");
    out = capture_stdout([&] { EXPECT_NE(bxf_read_wmapi4(o.h, got.data(), 2, 2, 2), 0); });
    EXPECT_EQ(out, "[BXF_READ_WMAPI4() Invalid section range [1][0]\n");
}

// The damaged BXF files that fuzzing the map reader kept (fuzz/B), and any
// that fuzzing the library itself keeps (fuzz/bxf), read by the library.
TEST(Bxf, FuzzFindingsReadWithoutCrashing) {
    // Each corpus folder may be absent and is then skipped, but at least one file must be read
    // overall. Results are ignored: only finishing without a crash is checked.
    int read = 0;
    for (const char* name : {"B", "bxf"}) {
        const std::filesystem::path folder = std::filesystem::path(TALVEX_TEST_DATA) / "fuzz" / name;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            read_everything(entry.path().string());
            ++read;
        }
    }
    EXPECT_GT(read, 0);
}

}  // namespace
