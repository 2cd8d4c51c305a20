// Runs that would draw nothing of what they were given say so, and what to
// change, on standard output and standard error; the page is still written
// and the run ends as every complete run does. Maps holding NaN or infinite
// values are drawn from the rest of their values, on pages every
// interpreter reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

// A smooth positive density, 0.5 to 2.5, its peak off the origin so that
// the directions differ.
double hill(double x, double y, double z) {
    return 0.5 + 2.0 * std::exp(-((x - 4) * (x - 4) + (y - 2) * (y - 2) + (z + 1) * (z + 1)) / 200.0);
}

// The same with a slab of missing values (|z| below 2 A) holding bad.
std::function<double(double, double, double)> holed(double bad) {
    return [bad](double x, double y, double z) { return std::fabs(z) < 2.0 ? bad : hill(x, y, z); };
}

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

void expect_page_renders(const TempDir& dir, const std::string& page, const std::string& what) {
    ASSERT_TRUE(file_exists(dir.file(page))) << what;
    const std::string ps = read_file(dir.file(page));
    EXPECT_FALSE(has_bad_number(ps)) << what;
    std::string log;
    EXPECT_TRUE(gs_renders(dir.file(page), &log)) << what << "\n" << log;
}

// A map with a slab of NaN or infinite voxels, contoured and coloured: the
// voxels are counted in a warning, left out of the map's statistics, and
// the page (PostScript, or PDF through ghostscript) shows the rest.
TEST(BlankResults, MapsWithValuesThatAreNotNumbersAreDrawnFromTheRest) {
    TempDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    write_file(dir.file("nan.mrc"), mrc_cube(21, -10, 1.0f, holed(nan)));
    write_file(dir.file("inf.mrc"), mrc_cube(21, -10, 1.0f, holed(-inf)));
    // The statistics of the finite voxels, as the map report prints them.
    double lo = 1e300, hi = -1e300;
    for (int k = -10; k <= 10; ++k)
        for (int j = -10; j <= 10; ++j)
            for (int i = -10; i <= 10; ++i) {
                if (std::abs(k) < 2) continue;
                const double v = static_cast<float>(hill(i, j, k));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    char min_max[64];
    std::snprintf(min_max, sizeof min_max, "Map Min Max:%10.3f%10.3f\n", lo, hi);
    const std::vector<std::string> run = {"-D", "5", "-Rbeg", "3", "-Rend", "9", "-C", "0.6", "2.4", "0.2", "1", "0",
                                          "-c", "4"};
    for (const std::string map : {"nan.mrc", "inf.mrc"}) {
        for (const std::string page : {"page.ps", "page.pdf"}) {
            const std::string what = map + " to " + page;
            const RunResult r = run_talvex(with(run, {map, page}), dir.path());
            EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
            const std::string warning = "Warning! Map " + map +
                                        " holds 1323 of its 9261 voxels as NaN or Inf: they are missing data, left "
                                        "out of the map's statistics, and a sample that touches one counts as outside "
                                        "the map.\n";
            EXPECT_EQ(r.err, warning) << what;
            EXPECT_NE(r.out.find(warning), std::string::npos) << what;
            EXPECT_NE(r.out.find(min_max), std::string::npos) << what << "\n" << r.out.substr(0, 2500);
            // The samples that touch the slab are counted as outside the map.
            EXPECT_NE(r.out.find(" points in all were out of the map boundary!!!\n"), std::string::npos) << what;
            if (page == "page.ps") {
                expect_page_renders(dir, page, what);
                EXPECT_NE(read_file(dir.file(page)).find(" setrgbcolor fill grestore\n"), std::string::npos) << what;
            } else {
                EXPECT_EQ(read_file(dir.file(page)).compare(0, 5, "%PDF-"), 0) << what;
            }
        }
    }
    // A shell that lies in the slab alone: nothing is drawn, and the warning
    // says where the map holds no data.
    const RunResult lost = run_talvex({"-D", "5", "-Pbeg", "0", "-Pend", "0", "-Rbeg", "3", "-Rend", "9", "-C", "0.6",
                                       "2.4", "0.2", "1", "0", "nan.mrc", "lost.ps"},
                                      dir.path());
    EXPECT_EQ(lost.status, 1);
    EXPECT_NE(lost.err.find("Warning! Every sample of map nan.mrc touches voxels that are not numbers (NaN or Inf): "
                            "the shell lies where the map holds no data. Choose -Rbeg and -Rend (or -Rfix) where it "
                            "does.\n"),
              std::string::npos)
        << lost.err;
    expect_page_renders(dir, "lost.ps", "lost");
}

// Every way a run can draw nothing of what it was given, each told with the
// way out; runs that draw what they were given stay quiet.
TEST(BlankResults, RunsThatDrawNothingOfTheirInputSaySo) {
    TempDir dir;
    write_file(dir.file("m.mrc"), mrc_cube(21, -10, 1.0f, hill));
    const std::string model = data_path("3r0r.pdb");
    const std::string C = "-C";
    const std::vector<std::string> levels = {"0.6", "2.4", "0.2", "1", "0"};
    struct Case {
        const char* what;
        std::vector<std::string> args;  // before the map and the page
        std::string warning;            // the whole of standard error
    };
    const std::vector<Case> cases = {
        {"no -R and no -C", {}, "Warning! Map m.mrc is read but not drawn: no -R option and no -C level set was "
                                "given for it. Give the shell with -Rbeg and -Rend, and -C levels to contour it or "
                                "-c 4 to colour it; -O draws a page without a map.\n"},
        {"-c 4 without a shell", {"-c", "4"}, "Warning! Map m.mrc is read but not drawn: no -R option and no -C level "
                                               "set was given for it. Give the shell with -Rbeg and -Rend, and -C "
                                               "levels to contour it or -c 4 to colour it; -O draws a page without a "
                                               "map.\n"},
        {"neither contoured nor coloured", {"-Rbeg", "3", "-Rend", "9"},
         "Warning! Map m.mrc is sampled but neither contoured nor coloured: give -C levels to contour it or -c 4 to "
         "colour it.\n"},
        {"range upside down", with({"-Rbeg", "100", "-Rend", "80", C}, levels),
         "Warning! The radial range of map m.mrc is empty: begR 100 is not below endR 80, so every density is 0. "
         "Give -Rbeg below -Rend; the box reaches 10 A from the centre.\n"},
        {"range beyond any radius", with({"-Rbeg", "1e300", C}, levels),
         "Warning! The radial range of map m.mrc is empty: begR 1e+300 is not below endR 10, so every density is 0. "
         "Give -Rbeg below -Rend; the box reaches 10 A from the centre.\n"},
        {"-Rmod 3 without a model", with({"-Rmod", "3", C}, levels),
         "Warning! -Rmod 3 samples map m.mrc at the radius of the roadmap atom of each direction, and no model was "
         "given: every density is 0. Give the model with -p, or choose another -Rmod.\n"},
        {"every sample outside a box about the origin", with({"-Rbeg", "30", "-Rend", "40", C}, levels),
         "Warning! No sample of map m.mrc falls inside its box: the shell lies outside the map. The box is centred "
         "on the origin, where the sampling starts, and it reaches 10.0 A from there: choose -Rbeg and -Rend (or "
         "-Rfix) within that radius, or place the map with a map matrix in the -m file.\n"},
        {"levels above the densities", {"-Rbeg", "3", "-Rend", "9", "-C", "5", "8", "1", "1", "0", "-C", "-3", "0.2",
                                         "0.1", "2", "1"},
         "Warning! No contour level of map m.mrc (-C 5 8 1, -C -3 0.2 0.1) lies within its projected density range, "
         "1.701 to 2.448: no contour line is drawn. Choose levels within that range.\n"},
        {"additional map without levels", with({"-Rbeg", "3", "-Rend", "9", "-E", "1", "-e0", "m.mrc", "-R0beg", "3",
                                                C}, levels),
         "Warning! Additional map 0 (m.mrc) is read but not drawn: no -C0 level set was given for it. Give -C0 "
         "levels to contour it.\n"},
        {"additional map's levels outside", with({"-Rbeg", "3", "-Rend", "9", "-E", "1", "-e0", "m.mrc", "-R0beg",
                                                  "3", "-R0end", "9", "-C0", "3", "4", "0.5", "1", "0", C}, levels),
         "Warning! No contour level of additional map 0 (m.mrc) (-C0 3 4 0.5) lies within its projected density "
         "range, 1.701 to 2.448: no contour line is drawn. Choose levels within that range.\n"},
        {"no roadmap atom in the region", {"-p", model, "-Pbeg", "0", "-Pend", "10", "-Tbeg", "0", "-Tend", "10",
                                           "-Rbeg", "3", "-Rend", "9", "-c", "4"},
         "Warning! No atom of the model " + model +
             " lies in a direction of the plot region: the page has no roadmap. Check the region (-Pbeg, -Pend, "
             "-Tbeg, -Tend), and that the model is centred on the particle, its centre at the origin; a matrix file "
             "(-m) with the NCS operators places the copies of the unit around it.\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_talvex(with(with({"-D", "5"}, c.args), {"m.mrc", "page.ps"}), dir.path());
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, c.warning) << c.what;
        EXPECT_NE(r.out.find(c.warning), std::string::npos) << c.what;
        expect_page_renders(dir, "page.ps", c.what);
        std::remove(dir.file("page.ps").c_str());
    }
    // Runs that draw what they were given say nothing on standard error.
    const std::vector<std::vector<std::string>> drawn = {
        with({"-D", "5", "-Rbeg", "3", "-Rend", "9", C}, with(levels, {"m.mrc", "page.ps"})),
        {"-D", "5", "-Rbeg", "3", "-Rend", "9", "-c", "4", "m.mrc", "page.ps"},
        {"-D", "5", "-Rmod", "2", "-Rfix", "6", "-c", "4", "-E", "1", "-e0", "m.mrc", "-C0", "0.6", "2.4", "0.2", "1",
         "0", "m.mrc", "page.ps"},
    };
    for (const std::vector<std::string>& args : drawn) {
        const RunResult r = run_talvex(args, dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "") << args.front();
        std::remove(dir.file("page.ps").c_str());
    }
}

// The warning about a shell outside the box suggests --center only to a
// run that does not use it on a box it would move; with it, it gives the
// radius the box reaches.
TEST(BlankResults, CenterSuggestedOnlyWhereItIsNotInUse) {
    TempDir dir;
    write_file(dir.file("zero.mrc"), mrc_cube(21, 0, 2.0f, hill));
    // The box spans 0 to 40 A along each axis, or -20 to 20 A centred.
    const std::vector<std::string> run = {"-D", "5", "-Rbeg", "80", "-Rend", "90", "-C", "0.6", "2.4", "0.2", "1", "0"};
    const RunResult plain = run_talvex(with(run, {"zero.mrc", "page.ps"}), dir.path());
    EXPECT_NE(plain.err.find("--center takes it from there"), std::string::npos) << plain.err;
    const RunResult centred = run_talvex(with(run, {"--center", "zero.mrc", "centred.ps"}), dir.path());
    EXPECT_EQ(centred.status, 1);
    EXPECT_EQ(centred.err,
              "Warning! No sample of map zero.mrc falls inside its box: the shell lies outside the map. --center put "
              "the particle centre in the middle of the box, and it reaches 20.0 A from there: choose -Rbeg and -Rend "
              "(or -Rfix) within that radius, or place the map with a map matrix in the -m file.\n");
    expect_page_renders(dir, "centred.ps", "--center");
}

}  // namespace
