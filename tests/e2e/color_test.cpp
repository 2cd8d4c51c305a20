// The colour fill of every method on a real capsid (porcine circovirus 2,
// PDB 3R0R, 60 operators), against a receptor-like patch of real protein
// placed over its outer surface, and the refusals of colour settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

// A map whose density changes sign across the capsid surface: the density
// heights of methods 4 and 5.
double waves(double x, double y, double z) { return std::sin(x / 8.0) * std::cos(y / 11.0) + 0.3 * std::sin(z / 6.0); }

std::vector<std::string> region() {
    return {"-p", data_path("3r0r.pdb"), "-m", data_path("3r0r_ncs_ideal.def"), "-Pbeg", "35", "-Pend", "80",
            "-Tbeg", "60", "-Tend", "105", "-D", "1"};
}

// The two numbers after a report heading such as "Dist range:".
bool range_after(const std::string& out, const std::string& heading, double& low, double& high) {
    const size_t at = out.find(heading);
    return at != std::string::npos && std::sscanf(out.c_str() + at + heading.size(), " %lf - %lf", &low, &high) == 2;
}

// The least and greatest surface radius of the directions with an atom, from
// the density table.
bool surface_radii(const std::string& out, double& low, double& high) {
    low = 1e300;
    high = -1e300;
    size_t at = out.find("Residue/No.");
    while ((at = out.find('\n', at)) != std::string::npos) {
        ++at;
        double theta, phi, radius;
        char residue[8];
        if (std::sscanf(out.c_str() + at, " %lf %lf %lf %7s", &theta, &phi, &radius, residue) != 4) break;
        if (std::string(residue) == "N/A") continue;
        low = std::min(low, radius);
        high = std::max(high, radius);
    }
    return low <= high;
}

std::string label(double v) {
    char text[64];
    std::snprintf(text, sizeof text, " ( %7.2f )show\n", v);
    return text;
}

TEST(ColorMethods, EveryMethodFillsThePageUnderItsOutlines) {
    TempDir dir;
    write_file(dir.file("waves.mrc"), mrc_cube(61, -30, 4.0f, waves));
    struct Case {
        const char* method;
        const char* report;  // the report whose range labels the colour bar ("" none; "Radius": the table)
        bool bar;
    } cases[] = {
        {"1", "", false},
        {"2", "Radius", true},
        {"3", "Radius", true},
        {"4", "", true},
        {"5", "", true},
        {"6", "Dist range:", true},
        {"7", "Dist range:", true},
        {"8", "Dist range:", true},
        {"9", "Dist range:", true},
        {"10", "Shortest Distnace Range:", true},
        {"11", "Shortest Distnace Range:", true},
        {"colors_3r0r.pdb", "", false},
    };
    write_file(dir.file("colors_3r0r.pdb"), read_file(data_path("colors_3r0r.pdb")));
    for (const Case& c : cases) {
        const std::string m = c.method;
        const bool density = m == "4" || m == "5";
        std::vector<std::string> args = region();
        args.insert(args.end(), {"-c", m});
        if (m.size() <= 2 && std::stoi(m) >= 6) args.insert(args.end(), {"-q", data_path("receptor_patch.pdb")});
        const std::string out_name = "method_" + m + ".ps";
        if (m == "2" || m == "3") args.insert(args.end(), {"-v", "2"});
        if (density) {
            args.insert(args.end(), {"-Rmod", "3", "-C", "-0.5", "0.5", "0.25", "3", "16", "waves.mrc", out_name});
        } else {
            args.insert(args.end(), {"-O", out_name});
        }
        const RunResult r = run_talvex(args, dir.path());
        ASSERT_EQ(r.status, 1) << m << "\n" << r.out.substr(0, 3000);
        EXPECT_EQ(r.out.find("No color will be plotted"), std::string::npos) << m;
        const std::string ps = read_file(dir.file(out_name));

        // Fill first, then the residue outlines, then the contours.
        const size_t fill = ps.find("%% Color the square of residues\n");
        const size_t outlines = ps.find("%% Start drawing the border of each residue\n");
        ASSERT_NE(fill, std::string::npos) << m;
        EXPECT_LT(fill, outlines) << m;
        if (density) {
            EXPECT_LT(outlines, ps.find("%% Drawing the Coutour of Map\n")) << m;
        }
        // Polygons of the fill: a run of cells of one colour is one.
        const std::vector<FillPolygon> polygons = fill_polygons(ps);
        EXPECT_GT(polygons.size(), m == "colors_3r0r.pdb" ? 20u : m == "1" ? 150u : 300u) << m;
        EXPECT_EQ(bar_strips(ps).size(), c.bar ? 500u : 0u) << m;
        EXPECT_EQ(ps.find("%% Start of Color Scale Bar\n") != std::string::npos, c.bar) << m;
        EXPECT_EQ(ps.find("E+38"), std::string::npos) << m;

        // The bar is labelled with the range of the data that was reported.
        double low, high;
        if (*c.report != '\0') {
            if (std::string(c.report) == "Radius") {
                ASSERT_TRUE(surface_radii(r.out, low, high)) << m;
            } else {
                ASSERT_TRUE(range_after(r.out, c.report, low, high)) << m;
            }
            EXPECT_NE(ps.find(label(low)), std::string::npos) << m << label(low);
            EXPECT_NE(ps.find(label(high)), std::string::npos) << m << label(high);
        }
        if (density) {
            EXPECT_NE(ps.find(label(0.0)), std::string::npos);
        }
        if (m == "colors_3r0r.pdb") {
            const auto colored = [&](const std::string& color) {
                return std::any_of(polygons.begin(), polygons.end(),
                                   [&](const FillPolygon& p) { return p.color == color; });
            };
            EXPECT_TRUE(colored("1.0000 0.5000 0.0000"));
            EXPECT_TRUE(colored("0.6000 0.2000 0.8000"));
        }
        EXPECT_FALSE(has_bad_number(ps)) << m;
        std::string log;
        EXPECT_TRUE(gs_renders(dir.file(out_name), &log)) << m << "\n" << log;
    }
}

TEST(ColorMethods, NoDistanceInRangeMeansNoColour) {
    // With one end of the range open or both given: no fill and no bar.
    TempDir dir;
    for (const std::vector<std::string>& range :
         {std::vector<std::string>{"-dmax", "0.5"}, std::vector<std::string>{"-dmin", "0", "-dmax", "0.5"}}) {
        std::vector<std::string> args = region();
        args.insert(args.end(), {"-c", "8", "-q", data_path("receptor_patch.pdb")});
        args.insert(args.end(), range.begin(), range.end());
        args.insert(args.end(), {"-O", "out.ps"});
        const RunResult r = run_talvex(args, dir.path());
        ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
        EXPECT_NE(r.out.find("No atom was found in the range!!!\nNo color will be plotted!!!\n"), std::string::npos);
        const std::string ps = read_file(dir.file("out.ps"));
        EXPECT_EQ(ps.find("%% Color the square of residues"), std::string::npos);
        EXPECT_EQ(ps.find("%% Start of Color Scale Bar"), std::string::npos);
        std::string log;
        EXPECT_TRUE(gs_renders(dir.file("out.ps"), &log)) << log;
        std::remove(dir.file("out.ps").c_str());
    }
}

TEST(ColorMethods, SettingsWithoutAGradientAreRefusedBeforeAnyPage) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"-c", "4", "-dmin", "2.0"}, 59, "Wrong d_min input\n"},
        {{"-c", "5", "-dmax", "-1"}, 59, "Wrong d_max input\n"},
        {{"-c", "8", "-dmin", "5", "-dmax", "5"}, 5, "-dmin and -dmax option error, d_min must be below d_max\n"},
        {{"-c", "2", "-dmin", "120", "-dmax", "60"}, 5, "-dmin and -dmax option error, d_min must be below d_max\n"},
        {{"-c", "6", "-rmod", "3"}, 5,
         "Cannot assign the default distance value because color method and r_mode direction\n"},
        {{"-c", "2", "-G", "0"}, 5, "-G option error, color_mid_point must lie between 0 and 1\n"},
        {{"-c", "2", "-G", "1"}, 5, "-G option error, color_mid_point must lie between 0 and 1\n"},
        {{"-c", "2", "-g", "1.5"}, 5, "-g option error, color_min must lie between 0 and 1 (1 excluded)\n"},
        {{"-c", "2", "-g", "-0.1"}, 5, "-g option error, color_min must lie between 0 and 1 (1 excluded)\n"},
        {{"-c", "10", "-dmax", "nan"}, 5, "-dmax option error\n"},
        {{"-c", "2", "-B", "0.5", "-1"}, 5, "-B option error, border_color out of range\n"},
        {{"-c", "4", "--colormap", "viridis", "-dmin", "0.6", "-dmax", "0.2"}, 5,
         "-dmin and -dmax option error, d_min must be below d_max\n"},
        {{"-c", "4", "--colormap", "RdBu", "-dmin", "2.0"}, 59, "Wrong d_min input\n"},
        {{"-c", "4", "--colormap", "jet"}, 6,
         "--colormap option error, \"jet\" is no colour map; the maps are viridis, cividis, magma, inferno, plasma, "
         "greys, rdbu\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-p", data_path("3r0r.pdb"), "-q", data_path("receptor_patch.pdb")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-O", "out.ps"});
        const RunResult r = run_talvex(args, dir.path());
        EXPECT_EQ(r.status, c.code) << c.message;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 400);
        EXPECT_FALSE(file_exists(dir.file("out.ps"))) << c.message;
    }
}

// The ends of the viridis table, as the fill writes them.
const std::string VIRIDIS_LOW = "0.2670 0.0049 0.3294", VIRIDIS_HIGH = "0.9932 0.9062 0.1439";

int polygons_of(const std::vector<FillPolygon>& polygons, const std::string& color) {
    return static_cast<int>(std::count_if(polygons.begin(), polygons.end(),
                                          [&](const FillPolygon& p) { return p.color == color; }));
}

TEST(ColorMaps, DensitiesOnANamedMap) {
    TempDir dir;
    write_file(dir.file("waves.mrc"), mrc_cube(61, -30, 4.0f, waves));
    const auto draw = [&](const std::vector<std::string>& options, const std::string& name, RunResult& r) {
        std::vector<std::string> args = region();
        args.insert(args.end(), {"-Rbeg", "80", "-Rend", "100", "-Rmod", "1"});
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"waves.mrc", name});
        r = run_talvex(args, dir.path());
        return read_file(dir.file(name));
    };
    // The data's own range, nothing made symmetric: its lowest and highest
    // cells take the table's ends, and the bar is titled.
    RunResult r;
    const std::string own = draw({"-c", "4", "--colormap", "viridis"}, "own.ps", r);
    ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
    // The waves have no symmetry, so the operators that place the roadmap's
    // copies are named as not fitting the map; nothing else is said.
    EXPECT_EQ(without_lines(r.err, {"Warning! NCS operators 2-60 (59 of 60)"}), "");
    double low, high;
    ASSERT_TRUE(range_after(r.out, "Density Range:", low, high));
    ASSERT_LT(low, -0.1);
    ASSERT_GT(high, 0.1);
    EXPECT_NE(own.find(label(low)), std::string::npos) << label(low);
    EXPECT_NE(own.find(label(high)), std::string::npos) << label(high);
    EXPECT_EQ(own.find(label(0.0)), std::string::npos);
    EXPECT_NE(own.find(" (density) cshow"), std::string::npos);
    const std::vector<FillPolygon> spread = fill_polygons(own);
    EXPECT_GE(polygons_of(spread, VIRIDIS_LOW), 1);
    EXPECT_GE(polygons_of(spread, VIRIDIS_HIGH), 1);
    EXPECT_EQ(bar_strips(own).front().color, VIRIDIS_LOW);
    EXPECT_EQ(bar_strips(own).back().color, VIRIDIS_HIGH);
    std::string log;
    EXPECT_TRUE(gs_renders(dir.file("own.ps"), &log)) << log;

    // -dmin above 0 as given; the densities beyond either end take its colour.
    const std::string given = draw({"-c", "4", "--colormap", "viridis", "-dmin", "0.2", "-dmax", "0.6"}, "given.ps", r);
    ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
    EXPECT_NE(given.find(label(0.2)), std::string::npos);
    EXPECT_NE(given.find(label(0.6)), std::string::npos);
    const std::vector<FillPolygon> clamped = fill_polygons(given);
    EXPECT_GT(polygons_of(clamped, VIRIDIS_LOW), 3 * polygons_of(spread, VIRIDIS_LOW));
    EXPECT_GT(polygons_of(clamped, VIRIDIS_HIGH), 3 * polygons_of(spread, VIRIDIS_HIGH));

    // Method 5 runs the map the other way.
    const std::string reversed = draw({"-c", "5", "--colormap", "viridis"}, "reversed.ps", r);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(bar_strips(reversed).front().color, VIRIDIS_HIGH);
    EXPECT_EQ(bar_strips(reversed).back().color, VIRIDIS_LOW);

    // The diverging map centres the densities on 0, as far as the larger side.
    const std::string diverging = draw({"-c", "4", "--colormap", "rdbu", "--bar-title", "(x) \\ %"}, "rdbu.ps", r);
    ASSERT_EQ(r.status, 1);
    const double reach = std::max(-low, high);
    EXPECT_NE(diverging.find(label(-reach)), std::string::npos) << label(-reach);
    EXPECT_NE(diverging.find(label(0.0)), std::string::npos);
    EXPECT_NE(diverging.find(label(reach)), std::string::npos);
    EXPECT_NE(diverging.find(" (\\(x\\) \\\\ %) cshow"), std::string::npos);
    EXPECT_FALSE(has_bad_number(diverging));
    EXPECT_TRUE(gs_renders(dir.file("rdbu.ps"), &log)) << log;
}

TEST(ColorMaps, UnknownNameIsRefusedBeforeAnyInputIsRead) {
    TempDir dir;
    const RunResult r = run_talvex({"--colormap", "jet", "-c", "4", "absent.mrc", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 6);
    EXPECT_NE(r.out.find("\"jet\" is no colour map; the maps are viridis, cividis, magma, inferno, plasma, greys, rdbu"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("absent.mrc"), std::string::npos);
    EXPECT_NE(r.err.find("jet"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("out.ps")));
}

TEST(ColorMaps, TitlesAndMapsWithoutAGradient) {
    TempDir dir;
    struct Case {
        std::vector<std::string> options;
        const char* title;  // the title as written, nullptr for none
        bool warned;
    } cases[] = {
        {{"-c", "8", "-q", data_path("receptor_patch.pdb"), "--colormap", "magma"}, " (distance in \\305) cshow", false},
        {{"-c", "3", "--colormap", "Greys"}, " (radius in \\305) cshow", false},
        {{"-c", "2", "--bar-title", "radius / nm"}, " (radius / nm) cshow", false},
        {{"-c", "1", "--colormap", "viridis"}, nullptr, true},
        {{"--bar-title", "x"}, nullptr, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = region();
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-O", "out.ps"});
        const RunResult r = run_talvex(args, dir.path());
        ASSERT_EQ(r.status, 1) << r.out.substr(0, 2000);
        const std::string ps = read_file(dir.file("out.ps"));
        EXPECT_EQ(ps.find("%% Bar Title") != std::string::npos, c.title != nullptr) << c.options[1];
        if (c.title != nullptr) {
            EXPECT_NE(ps.find(c.title), std::string::npos) << c.title;
        }
        const char* warning = "Warning! --colormap and --bar-title colour and title the gradient of -c 2 to 11";
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
        EXPECT_EQ(r.out.find(warning) != std::string::npos, c.warned);
        std::string log;
        EXPECT_TRUE(gs_renders(dir.file("out.ps"), &log)) << log;
        std::remove(dir.file("out.ps").c_str());
    }
}

}  // namespace
