// The colour fill as viewers show it: a page's fill made into PDF as the
// program makes its .pdf pages, rendered at 200 dpi with the edges smoothed
// by pdftoppm (poppler) and by ghostscript, holds no light hairline between
// its cells. The lines and the text of the page are switched off for the
// measure (a gap in a dashed grid line or the inside of an "o" is lighter
// than its neighbours too); the fill and the bar are drawn as written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

const std::string EX = std::string(TALVEX_SOURCE_DIR) + "/examples/";

bool run(const std::string& command, std::string* log) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return false;
    char buf[4096];
    size_t n;
    log->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) log->append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A grey-level image as pdftoppm -gray and ghostscript's pgmraw write it.
struct Gray {
    int width = 0, height = 0;
    std::string pixels;
    int at(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]); }
};

Gray read_pgm(const std::string& path) {
    const std::string data = read_file(path);
    Gray g;
    size_t p = 0;
    std::vector<long> fields;
    if (data.compare(0, 2, "P5") != 0) return g;
    p = 2;
    while (fields.size() < 3 && p < data.size()) {
        if (data[p] == '#') {
            p = data.find('\n', p);
            if (p == std::string::npos) return g;
        } else if (std::isdigit(static_cast<unsigned char>(data[p]))) {
            size_t end = p;
            while (end < data.size() && std::isdigit(static_cast<unsigned char>(data[end]))) ++end;
            fields.push_back(std::stol(data.substr(p, end - p)));
            p = end;
            continue;
        }
        ++p;
    }
    if (fields.size() < 3 || fields[2] != 255 || p >= data.size()) return g;
    ++p;  // the one blank after the largest value
    const size_t size = static_cast<size_t>(fields[0]) * static_cast<size_t>(fields[1]);
    if (data.size() - p < size) return g;
    g.width = static_cast<int>(fields[0]);
    g.height = static_cast<int>(fields[1]);
    g.pixels = data.substr(p, size);
    return g;
}

// Pixels of hairlines: lighter by more than `by` levels than both their
// neighbours across the line, and with another such pixel on either side
// along it (a line, not a speck where three cells meet).
int hairline_pixels(const Gray& g, int by) {
    const auto lighter = [&](int x, int y, int dx, int dy) {
        if (x - dx < 0 || y - dy < 0 || x + dx >= g.width || y + dy >= g.height) return false;
        const int v = g.at(x, y);
        return v - g.at(x - dx, y - dy) > by && v - g.at(x + dx, y + dy) > by;
    };
    int n = 0;
    for (int y = 1; y + 1 < g.height; ++y) {
        for (int x = 1; x + 1 < g.width; ++x) {
            // Across a line that runs up the page, then one that runs along it.
            for (const bool upright : {true, false}) {
                const int dx = upright ? 1 : 0, dy = upright ? 0 : 1;
                if (!lighter(x, y, dx, dy)) continue;
                bool before = false, after = false;
                for (int s = -1; s <= 1; ++s) {
                    before = before || lighter(x + (upright ? s : -1), y + (upright ? -1 : s), dx, dy);
                    after = after || lighter(x + (upright ? s : 1), y + (upright ? 1 : s), dx, dy);
                }
                if (before && after) ++n;
            }
        }
    }
    return n;
}

// The page with its strokes and text switched off, made into PDF as the
// program makes its .pdf pages and rendered at 200 dpi by pdftoppm and by
// ghostscript, smoothing on; the hairline pixels of each rendering.
std::vector<int> hairlines_when_rendered(const TempDir& dir, const std::string& page, const std::string& name) {
    const std::string marker = "%% End of Common Header\n";
    const size_t at = page.find(marker);
    if (at == std::string::npos) return {};
    std::string fill_only = page;
    fill_only.insert(at + marker.size(), " /stroke {newpath} bind def /show {pop} bind def\n");
    const std::string ps = dir.file(name + ".ps"), pdf = dir.file(name + ".pdf");
    write_file(ps, fill_only);
    std::string log;
    const bool made = run("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress "
                          "-dAutoRotatePages=/None -sOutputFile='" + pdf + "' '" + ps + "'",
                          &log);
    EXPECT_TRUE(made) << log;
    EXPECT_TRUE(run("pdftoppm -r 200 -gray -singlefile '" + pdf + "' '" + dir.file(name + "_poppler") + "'", &log))
        << log << "\npdftoppm (Debian poppler-utils, installed by scripts/setup) is needed for this measure";
    EXPECT_TRUE(run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r200 -dGraphicsAlphaBits=4 -sOutputFile='" +
                        dir.file(name + "_gs.pgm") + "' '" + pdf + "'",
                    &log))
        << log;
    std::vector<int> counts;
    for (const std::string& image : {name + "_poppler.pgm", name + "_gs.pgm"}) {
        const Gray g = read_pgm(dir.file(image));
        EXPECT_GT(g.width, 200) << image;
        counts.push_back(g.width > 0 ? hairline_pixels(g, 6) : -1);
    }
    return counts;
}

TEST(FillSeams, NoHairlinesBetweenCellsInPdfAtTwoHundredDpi) {
    TempDir dir;
    // The measure first sees the hairlines of cells that merely abut: a
    // block of squares of one colour, turned, on a pitch that falls between
    // pixels.
    std::string abutting = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 400 400\n%% End of Common Header\n"
                           " 0.8 0.3 0.2 setrgbcolor 200 200 translate 17 rotate -200 -200 translate\n";
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j) {
            char cell[96];
            std::snprintf(cell, sizeof cell, " %.3f %.3f 9.637 9.637 rectfill\n", 80 + 9.637 * j, 80 + 9.637 * i);
            abutting += cell;
        }
    abutting += "showpage\n";
    const std::vector<int> naive = hairlines_when_rendered(dir, abutting, "abutting");
    ASSERT_EQ(naive.size(), 2u);
    EXPECT_GT(naive[0], 100) << "pdftoppm";
    EXPECT_GT(naive[1], 100) << "ghostscript";

    // A difference map's fill over the hemisphere, and a roadmap's residue
    // fill with its blank cells, with their bars.
    const std::vector<std::vector<std::string>> runs = {
        {"-c", "5", "-Rbeg", "100", "-Rmod", "0", "-dmax", "1.2", "-dmin", "-1.2", EX + "difference_5A.mrc"},
        {"-c", "1", "-m", EX + "3r0r_ncs.def", "-D", "1", "-Pbeg", "35", "-Pend", "80", "-Tbeg", "60", "-Tend", "105",
         "-p", EX + "3r0r.pdb", "-O"},
        {"-c", "4", "--colormap", "viridis", "-Rbeg", "100", "-Rmod", "1", "-D", "0.5", "-Pbeg", "40", "-Pend", "80",
         "-Tbeg", "40", "-Tend", "80", EX + "difference_5A.mrc"},
    };
    for (size_t k = 0; k < runs.size(); ++k) {
        std::vector<std::string> args = {"-v", "0", "--figure"};
        args.insert(args.end(), runs[k].begin(), runs[k].end());
        const std::string name = "fill" + std::to_string(k);
        args.push_back(name + ".page");
        const RunResult r = run_talvex(args, dir.path());
        ASSERT_EQ(r.status, 1) << r.out << r.err;
        const std::vector<int> seams = hairlines_when_rendered(dir, read_file(dir.file(name + ".page")), name);
        ASSERT_EQ(seams.size(), 2u);
        EXPECT_EQ(seams[0], 0) << name << " pdftoppm";
        EXPECT_EQ(seams[1], 0) << name << " ghostscript";
    }
}

}  // namespace
