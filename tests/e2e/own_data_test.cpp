// Maps as users have them: stored from index 0 and placed by --center or the
// MRC2014 origin, boxes cropped to other shapes, and the warnings and
// refusals of maps that cannot be sampled as asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

std::string example(const std::string& name) {
    return std::string(TALVEX_SOURCE_DIR) + "/examples/" + name;
}

void put_i32(std::string& s, std::size_t at, std::int32_t v) {
    std::memcpy(&s[at], &v, 4);
}
void put_f32(std::string& s, std::size_t at, float v) {
    std::memcpy(&s[at], &v, 4);
}

// The synthetic map of 3R0R (60^3 voxels of 4 A, stored from index -30,
// the particle centre at the origin), as bytes.
std::string synthetic_map() {
    return read_file(example("synthetic_3r0r_4A.mrc"));
}

// The same density stored from index 0 on every axis, as EMDB stores a map;
// with an MRC2014 origin (A) when one is given.
std::string from_index_zero(float origin = 0.0f) {
    std::string m = synthetic_map();
    for (int a = 0; a < 3; ++a) {
        put_i32(m, 16 + 4 * a, 0);
        put_f32(m, 196 + 4 * a, origin);
    }
    return m;
}

// Every page named renders in ghostscript.
void expect_pages_render(const TempDir& dir, const std::vector<std::string>& pages) {
    for (const std::string& page : pages) {
        std::string log;
        EXPECT_TRUE(gs_renders(dir.file(page), &log)) << page << "\n" << log;
    }
}

// The lines of a -v 2 run from the density table on: what the sampling gave.
std::string density_table(const std::string& out) {
    const std::size_t at = out.find("   Theta     Phi     Density\n");
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? "" : out.substr(at, out.find("*******************      End", at) - at);
}

const std::vector<std::string> SHELL = {"-v", "2", "-D", "6", "-Rbeg", "60", "-Rend", "90",
                                        "-C", "0.2", "0.35", "0.05", "2", "0"};

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// A map stored from index 0 and sampled with --center gives the table of the
// same density stored from index -n/2; so does the MRC2014 origin of -120 A
// (start words 0), which EMDB maps carry. Without either, no sample of the
// shell falls inside the box: a warning says so, naming the map and the way
// out, on standard output and standard error.
TEST(OwnData, IndexZeroMapPlacedByCenterOrOrigin) {
    TempDir dir;
    write_file(dir.file("placed.mrc"), synthetic_map());
    write_file(dir.file("zero.mrc"), from_index_zero());
    write_file(dir.file("origin.mrc"), from_index_zero(-120.0f));
    const RunResult placed = run_talvex(with(SHELL, {"placed.mrc", "p.ps"}), dir.path());
    ASSERT_EQ(placed.status, 1) << placed.err;
    const std::string expect = density_table(placed.out);
    ASSERT_NE(expect.find("E-01"), std::string::npos) << "the shell holds density";

    const RunResult centred = run_talvex(with(SHELL, {"--center", "zero.mrc", "c.ps"}), dir.path());
    ASSERT_EQ(centred.status, 1) << centred.err;
    EXPECT_EQ(density_table(centred.out), expect);
    EXPECT_NE(centred.out.find("     Start :     -30     -30     -30\n"), std::string::npos) << centred.err;
    // The centre used and where it came from, on standard error too.
    EXPECT_EQ(centred.err, "Centre of map zero.mrc: the middle of its box, voxel 30 30 30 (counted from 0), at "
                           "120.000 120.000 120.000 A in the frame of its header\n");
    EXPECT_NE(centred.out.find(centred.err), std::string::npos);

    const RunResult origin = run_talvex(with(SHELL, {"origin.mrc", "o.ps"}), dir.path());
    ASSERT_EQ(origin.status, 1) << origin.err;
    EXPECT_EQ(density_table(origin.out), expect);
    // --center wins over the origin as over start words.
    const RunResult both = run_talvex(with(SHELL, {"--center", "origin.mrc", "b.ps"}), dir.path());
    EXPECT_EQ(density_table(both.out), expect);

    // Directions of negative x: the box stored from 0 lies on the other side.
    const RunResult lost = run_talvex(with(SHELL, {"-Tbeg", "96", "zero.mrc", "z.ps"}), dir.path());
    EXPECT_EQ(lost.status, 1) << lost.err;
    const std::string warning =
        "Warning! No sample of map zero.mrc falls inside its box: the shell lies outside the map. A map stored "
        "from index 0 (as EMDB stores them) has the particle centre in the middle of its box: --center takes "
        "it from there, a map matrix in the -m file places it anywhere.\n";
    EXPECT_NE(lost.out.find(warning), std::string::npos) << lost.err;
    EXPECT_EQ(lost.err, warning);
    expect_pages_render(dir, {"p.ps", "c.ps", "o.ps", "b.ps", "z.ps"});
}

// A map matrix composes with --center: it moves the centred map as it
// moves the map stored around the origin.
TEST(OwnData, CenterComposesWithTheMapMatrix) {
    TempDir dir;
    write_file(dir.file("placed.mrc"), synthetic_map());
    write_file(dir.file("zero.mrc"), from_index_zero());
    write_file(dir.file("shift.def"),
               "{===>} map_use=true;\n"
               "{===>} map_matrix=( 0.0 -1.0 0.0 )\n"
               "                  ( 1.0 0.0 0.0 )\n"
               "                  ( 0.0 0.0 1.0 );\n"
               "{===>} map_vector=( 8.0 -4.0 6.0 );\n");
    const RunResult placed = run_talvex(with(SHELL, {"-m", "shift.def", "placed.mrc", "p.ps"}), dir.path());
    ASSERT_EQ(placed.status, 1) << placed.err;
    const RunResult centred = run_talvex(with(SHELL, {"-m", "shift.def", "--center", "zero.mrc", "c.ps"}), dir.path());
    ASSERT_EQ(centred.status, 1) << centred.err;
    EXPECT_EQ(density_table(centred.out), density_table(placed.out));
    const RunResult unmoved = run_talvex(with(SHELL, {"placed.mrc", "u.ps"}), dir.path());
    EXPECT_NE(density_table(unmoved.out), density_table(placed.out)) << "the matrix moves the map";
    expect_pages_render(dir, {"p.ps", "c.ps", "u.ps"});
}

// The synthetic map cropped to 60 x 60 x 50 (sections 5 to 54): read, and
// sampled where it holds the shell exactly as the whole box.
TEST(OwnData, CroppedBoxIsRead) {
    const std::string whole = synthetic_map();
    std::string cropped = whole.substr(0, 1024);
    put_i32(cropped, 8, 50);        // sections
    put_i32(cropped, 24, -25);      // first section
    put_f32(cropped, 48, 200.0f);   // cell c: 50 voxels of 4 A
    cropped += whole.substr(1024 + 5 * 60 * 60 * 4, 50 * 60 * 60 * 4);
    TempDir dir;
    write_file(dir.file("whole.mrc"), whole);
    write_file(dir.file("crop.mrc"), cropped);
    const RunResult a = run_talvex(with(SHELL, {"whole.mrc", "a.ps"}), dir.path());
    const RunResult b = run_talvex(with(SHELL, {"crop.mrc", "b.ps"}), dir.path());
    ASSERT_EQ(b.status, 1) << b.err;
    EXPECT_NE(b.out.find("    Actual :      60      60      50\n"), std::string::npos) << b.err;
    EXPECT_NE(b.out.find("Voxel Size :     4.000\n"), std::string::npos) << b.err;
    EXPECT_EQ(density_table(b.out), density_table(a.out));
    expect_pages_render(dir, {"a.ps", "b.ps"});
}

// Text without the lines that name the input files or tell the time: what
// a run made of its inputs.
std::string without_names(const std::string& text, const std::vector<std::string>& names) {
    return lines_where(text, [&](const std::string& line) {
        bool drop = line.find("CreationDate") != std::string::npos || line.rfind("Started at ", 0) == 0 ||
                    line.rfind("Ended at ", 0) == 0 || line.rfind("CPU Time:", 0) == 0 ||
                    line.rfind("Operators from: ", 0) == 0;
        for (const std::string& name : names) drop = drop || line.find(name) != std::string::npos;
        return !drop;
    });
}

// An EMDB-style map (gzip-compressed, stored from index 0) and the entry as
// one gzipped mmCIF file giving both the model and its 60 operators make,
// with --center, the demo's page and tables, made from the plain map around
// the origin, the PDB file and the hand-made ncs.def of the same digits:
// both move the model by the 0.004 A its operators put its centre off the
// origin.
TEST(OwnData, EmdbMapAndMmcifEntryMakeTheDemoPage) {
    TempDir dir;
    const std::vector<std::string> region = {"-v", "2", "-s", "2", "-l", "0", "16", "-D", "1", "-Pbeg", "35",
                                             "-Pend", "80", "-Tbeg", "60", "-Tend", "105", "-Rbeg", "80",
                                             "-Rend", "100", "-C", "0.2", "0.35", "0.05", "2", "0"};
    const RunResult own = run_talvex(with(region, {"--center", "-m", example("3r0r.cif.gz"), "-p",
                                                   example("3r0r.cif.gz"), example("emd_synthetic_3r0r.map.gz"),
                                                   "own.ps"}),
                                     dir.path());
    ASSERT_EQ(own.status, 1) << own.err;
    EXPECT_EQ(own.err.find("Warning"), std::string::npos) << own.err;
    EXPECT_NE(own.out.find("Operators from: the mmCIF assembly 1"), std::string::npos);
    const RunResult demo = run_talvex(with(region, {"--center", "-m", example("3r0r_ncs.def"), "-p", example("3r0r.pdb"),
                                                    example("synthetic_3r0r_4A.mrc"), "demo.ps"}),
                                      dir.path());
    ASSERT_EQ(demo.status, 1) << demo.err;
    const std::vector<std::string> names = {"3r0r.cif.gz", "emd_synthetic_3r0r.map.gz", "own.ps", "3r0r_ncs.def",
                                            "3r0r.pdb", "synthetic_3r0r_4A.mrc", "demo.ps"};
    EXPECT_EQ(without_names(own.out, names), without_names(demo.out, names));
    const std::string page = read_file(dir.file("own.ps"));
    EXPECT_EQ(without_names(page, names), without_names(read_file(dir.file("demo.ps")), names));
    EXPECT_GT(count_of(page, ") show\n"), 100);
    expect_pages_render(dir, {"own.ps", "demo.ps"});
}

// Maps that cannot be sampled end the run with their code and say why on
// the last line of standard error, nothing written: a crystal's cell whose
// axes are not at right angles, a compressed map cut short in its download.
TEST(OwnData, MapsThatCannotBeSampledSayWhy) {
    TempDir dir;
    const std::string packed = read_file(example("emd_synthetic_3r0r.map.gz"));
    write_file(dir.file("cut.map.gz"), packed.substr(0, packed.size() / 2));
    struct Case {
        std::string map;
        int code;
        std::string reason;
    } cases[] = {
        {data_path("emd_3001.mrc"), 3,
         "has a cell with angles 90 94.326 90: its axes are not at right angles, and only maps on a rectangular "
         "grid can be sampled!!! (error code 3)\n"},
        {"cut.map.gz", 35,
         "Map cut.map.gz is gzip-compressed and cannot be read: the compressed data end early (a truncated "
         "file)!!! (error code 35)\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_talvex({"-v", "0", "--center", c.map, "page.ps"}, dir.path());
        EXPECT_EQ(r.status, c.code) << c.map << "\n" << r.out;
        ASSERT_GE(r.err.size(), c.reason.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.reason.size()), c.reason) << r.err;
        EXPECT_FALSE(file_exists(dir.file("page.ps"))) << c.map;
    }
}

}  // namespace
