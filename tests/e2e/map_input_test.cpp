// Maps read by the built program: the map reports, the refusals and their
// codes, and format detection from the name and the MRC stamp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

// A little-endian MRC map of n^3 floats, value = i + 10 j + 100 k, stored
// from grid index start on every axis with the given voxel size.
std::string mrc_cube(int n, int start, float voxel) {
    std::string header(1024, '\0');
    auto put_int = [&](int offset, int32_t v) { std::memcpy(&header[offset], &v, 4); };
    auto put_float = [&](int offset, float v) { std::memcpy(&header[offset], &v, 4); };
    put_int(0, n);
    put_int(4, n);
    put_int(8, n);
    put_int(12, 2);
    put_int(16, start);
    put_int(20, start);
    put_int(24, start);
    put_int(28, n);
    put_int(32, n);
    put_int(36, n);
    put_float(40, voxel * n);
    put_float(44, voxel * n);
    put_float(48, voxel * n);
    put_float(52, 90);
    put_float(56, 90);
    put_float(60, 90);
    put_int(64, 1);
    put_int(68, 2);
    put_int(72, 3);
    std::memcpy(&header[208], "MAP ", 4);
    header[212] = 0x44;
    header[213] = 0x41;
    std::string data;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float v = static_cast<float>(i + 10 * j + 100 * k);
                data.append(reinterpret_cast<const char*>(&v), 4);
            }
    return header + data;
}

// libtiff is opened when a TIFF map is read and at no other time: with a
// broken library first on the search path, a run on an MRC map completes,
// and a run on a TIFF map is refused as unreadable, the reason naming the
// library.
TEST(MapInput, LibtiffIsLoadedOnlyForTiffMaps) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("lib"));
    write_file(dir.file(std::string("lib/") + TALVEX_LIBTIFF), "not a library\n");
    write_file(dir.file("cube.mrc"), mrc_cube(4, -2, 2.5f));
    RunSetup broken;
    broken.environment = {"LD_LIBRARY_PATH=" + dir.file("lib")};

    const RunResult mrc = run_talvex({"-D", "30", "cube.mrc", "mrc.ps"}, dir.path(), broken);
    EXPECT_EQ(mrc.status, 1) << mrc.err;
    std::string log;
    EXPECT_TRUE(gs_renders(dir.file("mrc.ps"), &log)) << log;

    const std::string tiff = std::string(TALVEX_SOURCE_DIR) + "/fuzz/cli_files/cube.tif";
    const RunResult refused = run_talvex({"-D", "30", tiff, "tiff.ps"}, dir.path(), broken);
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.out.find("Unable to open compressed TIF file " + tiff), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find(std::string("TIFF maps are read with ") + TALVEX_LIBTIFF + ", which cannot be loaded"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("tiff.ps")));

    const RunResult read = run_talvex({"-D", "30", tiff, "tiff.ps"}, dir.path());
    EXPECT_EQ(read.status, 1) << read.err;
    EXPECT_TRUE(gs_renders(dir.file("tiff.ps"), &log)) << log;
}

// How many times the run traced in trace opened path, by any call that opens
// by name.
int openings_of(const std::string& trace, const std::string& path) {
    std::istringstream lines(trace);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("open") != std::string::npos && line.find("\"" + path + "\"") != std::string::npos) ++count;
    return count;
}

// Every map file is opened once in a run, whatever its format, plain or
// gzip-compressed, the main map and an additional one alike: its header
// and values are all read from that one opening.
TEST(MapInput, EachMapFileIsOpenedOnce) {
    if (std::system("command -v strace > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
    TempDir dir;
    const std::string cubes = std::string(TALVEX_SOURCE_DIR) + "/fuzz/cli_files/";
    for (const char* file : {"cube.mrc", "cube.xplor", "cube.rif", "cube.cif", "cube.tif", "cube.bxf"})
        write_file(dir.file(file), read_file(cubes + file));
    write_file(dir.file("cube.map.gz"), gzip_text(read_file(cubes + "cube.mrc")));
    write_file(dir.file("cube.xplor.gz"), gzip_text(read_file(cubes + "cube.xplor")));
    write_file(dir.file("other.mrc"), mrc_cube(4, -2, 2.5f));
    const std::string trace = dir.file("trace");
    RunSetup traced;
    traced.wrapper = {"strace", "-f", "-qq", "-o", trace, "-e", "trace=open,openat,openat2,creat"};
    // The leak checker of a sanitizer build cannot run under ptrace.
    traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    for (const char* file : {"cube.mrc", "cube.xplor", "cube.rif", "cube.cif", "cube.tif", "cube.bxf", "cube.map.gz",
                             "cube.xplor.gz"}) {
        const RunResult r = run_talvex({"-v", "0", "-D", "30", "-E", "1", "-e0", "other.mrc", file, "o.ps"},
                                       dir.path(), traced);
        ASSERT_EQ(r.status, 1) << file << ": " << r.out << r.err;
        const std::string opens = read_file(trace);
        EXPECT_EQ(openings_of(opens, file), 1) << file << ":\n" << opens;
        EXPECT_EQ(openings_of(opens, "other.mrc"), 1) << file << ":\n" << opens;
        std::filesystem::remove(dir.file("o.ps"));
    }
}

TEST(MapInput, MainAndAdditionalMapsAreReportedAfterReading) {
    TempDir dir;
    write_file(dir.file("cube.mrc"), mrc_cube(4, -2, 2.5f));
    write_file(dir.file("other.mrc"), mrc_cube(3, 0, 1.0f));
    const RunResult r = run_talvex({"-E", "1", "-e0", "other.mrc", "cube.mrc", "out.ps"}, dir.path());
    ASSERT_EQ(r.status, 1) << r.out;
    // Values 0..333 over 4^3 points: mean 166.5; population sd sqrt(var(i) + 100 var(j) + 10000 var(k)).
    const std::string main_block =
        "*******************   Map Input    *******************\n"
        "  Filename :    cube.mrc\n"
        "    Format :    MRC/CCP4 \n"
        "Dimensions :    Column   Row   Section\n"
        "     Whole :       4       4       4\n"
        "    Actual :       4       4       4\n"
        "     Start :      -2      -2      -2\n"
        "     End   :       1       1       1\n"
        " Cell      :  10.000  10.000  10.000\n"
        "              90.000  90.000  90.000\n"
        "Voxel Size :     2.500\n"
        "Map Min Max:     0.000   333.000\n"
        "Map Avg Std:   166.500   112.367\n"
        "***************  Additional Map 0 Input  ****************\n"
        "  Filename :    other.mrc\n"
        "    Format :    MRC/CCP4 \n";
    EXPECT_NE(r.out.find(main_block), std::string::npos) << r.out;
    // The header sets the radial defaults: endR = largest |index| x voxel, step = voxel.
    EXPECT_NE(r.out.find("endR is     : 5.000000\ndelta_R     : 2.500000\n"), std::string::npos) << r.out;
    std::string log;
    EXPECT_TRUE(gs_renders(dir.file("out.ps"), &log)) << log;
}

TEST(MapInput, NameWithoutFormatUsesTheMrcStamp) {
    TempDir dir;
    write_file(dir.file("emd.map"), read_file(data_path("emd_3197.mrc")));
    RunResult r = run_talvex({"emd.map", "out.ps"}, dir.path());
    ASSERT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("    Format :    MRC/CCP4 \n"), std::string::npos);
    EXPECT_NE(r.out.find("     Start :      -2       0       0\n"), std::string::npos);
    std::string log;
    EXPECT_TRUE(gs_renders(dir.file("out.ps"), &log)) << log;

    // A text file named .map is still X-PLOR: here a broken one, refused as such.
    write_file(dir.file("text.map"), "\n       1 !NTITLE\n REMARKS\n");
    r = run_talvex({"-v", "0", "text.map", "t.ps"}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("XPLOR map text.map EOF reached before get necessary data\n"), std::string::npos) << r.out;
}

TEST(MapInput, UnreadableMapsEndTheRunWithTheirCodes) {
    TempDir dir;
    // A 200-byte file that claims 100000^3 values: refused at once, no allocation.
    std::string huge = mrc_cube(2, 0, 1.0f).substr(0, 200);
    const int32_t big = 100000;
    for (int offset : {0, 4, 8}) std::memcpy(&huge[offset], &big, 4);
    write_file(dir.file("huge.mrc"), huge);
    mkdir(dir.file("dir.mrc").c_str(), 0755);
    std::string truncated = mrc_cube(4, 0, 1.0f);
    truncated.resize(truncated.size() - 10);
    write_file(dir.file("short.mrc"), truncated);
    write_file(dir.file("good.mrc"), mrc_cube(3, 0, 1.0f));
    write_file(dir.file("zeros.mrc"), std::string(4096, '\0'));

    struct Case {
        std::vector<std::string> args;
        const char* message;
        int code;
    } cases[] = {
        {{"huge.mrc", "o.ps"}, "The header of map huge.mrc cannot be recognize!\nAborting!!!\nerror code 3\n", 3},
        {{"missing.mrc", "o.ps"}, "The header of map missing.mrc cannot be recognize!\nAborting!!!\nerror code 3\n", 3},
        {{"dir.mrc", "o.ps"}, "The header of map dir.mrc cannot be recognize!\nAborting!!!\nerror code 3\n", 3},
        // A sound header over a file cut short: the data codes, 35 and 50.
        {{"short.mrc", "o.ps"}, "Fail to read the map short.mrc!\nAborting!!!\nerror code 35\n", 35},
        {{"-E", "1", "-e0", "huge.mrc", "good.mrc", "o.ps"}, "The header of map huge.mrc cannot be recognize!\nAborting!!!\nerror code 48\n", 48},
        {{"-E", "1", "-e0", "short.mrc", "good.mrc", "o.ps"}, "Fail to read the map short.mrc!\nAborting!!!\nerror code 50\n", 50},
        // A header that is itself nonsense keeps 3 and 48.
        {{"zeros.mrc", "o.ps"}, "The header of map zeros.mrc cannot be recognize!\nAborting!!!\nerror code 3\n", 3},
        {{"-E", "1", "-e0", "zeros.mrc", "good.mrc", "o.ps"}, "error code 48\n", 48},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-v", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_talvex(args, dir.path());
        EXPECT_EQ(r.status, c.code) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(file_exists(dir.file("o.ps")));
    }
}

}  // namespace
