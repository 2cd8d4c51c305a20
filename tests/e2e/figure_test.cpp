// Pages as figures: the bounding box of every kind of page against the ink
// ghostscript finds on it, --figure, and the pages named .pdf and .png that
// ghostscript makes, with what happens when it is missing or fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

const std::string EX = std::string(TALVEX_SOURCE_DIR) + "/examples/";

struct Box {
    double x_low = 0, y_low = 0, x_high = 0, y_high = 0;
    bool found = false;
};

Box box_after(const std::string& text, const std::string& key) {
    Box b;
    const size_t at = text.find(key);
    if (at == std::string::npos) return b;
    b.found = std::sscanf(text.c_str() + at + key.size(), "%lf %lf %lf %lf", &b.x_low, &b.y_low, &b.x_high,
                          &b.y_high) == 4;
    return b;
}

// The box of the ink ghostscript's bbox device finds on the page.
Box ink_of(const std::string& ps_path) {
    const std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=bbox '" + ps_path + "' 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return box_after(out, "%%HiResBoundingBox: ");
}

// The page's own box encloses the ink, and by no more than `slack` points
// on any side: the margin of a point and the width of a line.
void expect_box_encloses_ink(const std::string& ps_path, double slack = 3.0) {
    SCOPED_TRACE(ps_path);
    const std::string ps = read_file(ps_path);
    const Box own = box_after(ps.substr(0, 200), "%%HiResBoundingBox: ");
    const Box whole = box_after(ps.substr(0, 200), "%%BoundingBox: ");
    const Box ink = ink_of(ps_path);
    ASSERT_TRUE(own.found && whole.found) << ps.substr(0, 200);
    ASSERT_TRUE(ink.found);
    EXPECT_LE(own.x_low, ink.x_low);
    EXPECT_LE(own.y_low, ink.y_low);
    EXPECT_GE(own.x_high, ink.x_high);
    EXPECT_GE(own.y_high, ink.y_high);
    EXPECT_LE(ink.x_low - own.x_low, slack);
    EXPECT_LE(ink.y_low - own.y_low, slack);
    EXPECT_LE(own.x_high - ink.x_high, slack);
    EXPECT_LE(own.y_high - ink.y_high, slack);
    // The whole points round the fine box outward.
    EXPECT_EQ(whole.x_low, std::floor(own.x_low));
    EXPECT_EQ(whole.y_low, std::floor(own.y_low));
    EXPECT_EQ(whole.x_high, std::ceil(own.x_high));
    EXPECT_EQ(whole.y_high, std::ceil(own.y_high));
}

RunResult run_in(const TempDir& dir, std::vector<std::string> args, const RunSetup& setup = {}) {
    args.insert(args.begin(), {"-v", "0"});
    return run_talvex(args, dir.path(), setup);
}

// Kinds of page, each drawn whole and as a figure: the hemisphere with its
// axes; a region with contours and the colour bar of the density; a region
// under the other angle convention with the user's symbols, line and label
// reaching past the frame; a roadmap with residue labels.
const std::vector<std::vector<std::string>> KINDS = {
    {"-m", EX + "3r0r_ncs.def", "-s", "2", "-O"},
    {"-m", EX + "3r0r_ncs.def", "-s", "2", "-D", "2", "-Pbeg", "20", "-Pend", "95", "-Tbeg", "45", "-Tend", "120",
     "-Rbeg", "80", "-Rend", "100", "-c", "4", "-C", "0.2", "0.35", "0.05", "2", "0", EX + "synthetic_3r0r_4A.mrc"},
    {"-S", "2", "-D", "2", "-Pbeg", "60", "-Pend", "120", "-Tbeg", "55", "-Tend", "95", "-N", "1", "60", "119", "5",
     "12", "16", "-L", "1", "60", "70", "80", "85", "0", "3", "-F", "1", "70", "110", "20", "0", "Wide(label)",
     "-O"},
    {"-m", EX + "3r0r_ncs.def", "-s", "2", "-l", "0", "16", "-p", EX + "3r0r.pdb", "-D", "1", "-Pbeg", "35", "-Pend",
     "80", "-Tbeg", "60", "-Tend", "105", "-O"},
};

TEST(Figures, TheBoundingBoxEnclosesWhatEveryKindOfPageDraws) {
    TempDir dir;
    for (size_t k = 0; k < KINDS.size(); ++k) {
        for (const bool figure : {false, true}) {
            std::vector<std::string> args = KINDS[k];
            if (figure) args.insert(args.begin(), "--figure");
            const std::string name = "page" + std::to_string(k) + (figure ? "_figure" : "") + ".ps";
            args.push_back(name);
            const RunResult r = run_in(dir, args);
            ASSERT_EQ(r.status, 1) << name << "\n" << r.out << r.err;
            EXPECT_EQ(r.err, "");
            expect_box_encloses_ink(dir.file(name));
            std::string log;
            EXPECT_TRUE(gs_renders(dir.file(name), &log)) << log;
            const std::string ps = read_file(dir.file(name));
            // The figure has no title, version line or information block.
            for (const char* section : {"%% Print Title", "%% Put Informations"})
                EXPECT_EQ(ps.find(section) == std::string::npos, figure) << name << " " << section;
            EXPECT_NE(ps.find("%% Draw the Grids"), std::string::npos);
        }
    }
    // The figure is the page without what lay above and below the plot.
    const Box page = box_after(read_file(dir.file("page1.ps")), "%%HiResBoundingBox: ");
    const Box figure = box_after(read_file(dir.file("page1_figure.ps")), "%%HiResBoundingBox: ");
    EXPECT_LT(figure.y_high, page.y_high - 30);
    EXPECT_GT(figure.y_low, page.y_low + 50);
}

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Width and height of a PNG file, from its header.
std::pair<long, long> png_size(const std::string& png) {
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {-1, -1};
    const auto be32 = [&](size_t at) {
        return (static_cast<long>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<long>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<long>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<long>(static_cast<unsigned char>(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

TEST(Figures, PagesNamedPdfAndPngAreMadeByGhostscriptCroppedToTheirBox) {
    TempDir dir;
    const std::string scratch = dir.file("scratch");
    mkdir(scratch.c_str(), 0755);
    RunSetup setup;
    setup.environment = {"TMPDIR=" + scratch};
    const std::vector<std::string> axes = {"-m", EX + "3r0r_ncs.def", "-s", "2", "-O"};

    // The PostScript page, to compare with.
    std::vector<std::string> args = axes;
    args.insert(args.begin(), "--figure");
    args.push_back("fig.ps");
    ASSERT_EQ(run_in(dir, args).status, 1);
    const Box box = box_after(read_file(dir.file("fig.ps")), "%%HiResBoundingBox: ");
    ASSERT_TRUE(box.found);

    // PDF: an earlier file of the name is moved aside, as for any page.
    write_file(dir.file("fig.pdf"), "earlier\n");
    args.back() = "fig.pdf";
    RunResult r = run_in(dir, args, setup);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string pdf = read_file(dir.file("fig.pdf"));
    EXPECT_TRUE(starts_with(pdf, "%PDF-"));
    EXPECT_EQ(read_file(dir.file("fig.pdf.1")), "earlier\n");
    EXPECT_NE(pdf.find("FontFile"), std::string::npos);  // fonts embedded
    const Box media = box_after(pdf, "/MediaBox [");
    ASSERT_TRUE(media.found);
    EXPECT_NEAR(media.x_high - media.x_low, box.x_high - box.x_low, 1.0);
    EXPECT_NEAR(media.y_high - media.y_low, box.y_high - box.y_low, 1.0);

    // PNG at two resolutions: the box's size in pixels.
    for (const int dpi : {50, 100}) {
        std::vector<std::string> png_args = args;
        png_args.back() = "fig" + std::to_string(dpi) + ".png";
        png_args.insert(png_args.begin(), {"--dpi", std::to_string(dpi)});
        r = run_in(dir, png_args, setup);
        ASSERT_EQ(r.status, 1) << r.out << r.err;
        const std::pair<long, long> size = png_size(read_file(dir.file(png_args.back())));
        EXPECT_NEAR(size.first, (box.x_high - box.x_low) * dpi / 72.0, 2.0) << dpi;
        EXPECT_NEAR(size.second, (box.y_high - box.y_low) * dpi / 72.0, 2.0) << dpi;
    }
    // The default resolution is 300 dots per inch.
    args.back() = "fig.png";
    ASSERT_EQ(run_in(dir, args, setup).status, 1);
    EXPECT_NEAR(png_size(read_file(dir.file("fig.png"))).first, (box.x_high - box.x_low) * 300 / 72.0, 2.0);
    // No scratch page is left behind.
    EXPECT_EQ(run_in(dir, {"-O", "x.ps"}).status, 1);
    EXPECT_TRUE(rmdir(scratch.c_str()) == 0) << "scratch files left";
}

TEST(Figures, PagesPerOperatorKeepTheirSuffix) {
    TempDir dir;
    const RunResult r = run_in(dir, {"-Q", "-m", data_path("3r0r_five_ops.def"), "-D", "10", "-Pbeg", "20", "-Pend",
                                     "95", "-Tbeg", "45", "-Tend", "120", "-Rbeg", "80", "-Rend", "100", "-C", "0.2",
                                     "0.35", "0.05", "2", "0", "--dpi", "20", EX + "synthetic_3r0r_4A.mrc", "op.png"});
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    for (const char* name : {"op.png", "op_001.png", "op_005.png"})
        EXPECT_GT(png_size(read_file(dir.file(name))).first, 0) << name;
    EXPECT_FALSE(file_exists(dir.file("op_006.png")));
    EXPECT_FALSE(file_exists(dir.file("op.png_001")));
}

TEST(Figures, WithoutAWorkingGhostscriptThePageIsNotWritten) {
    TempDir dir;
    const std::string bin = dir.file("bin");
    mkdir(bin.c_str(), 0755);
    write_file(dir.file("out.pdf"), "earlier\n");

    // No gs on the PATH: refused before anything is read or moved.
    RunSetup nowhere;
    nowhere.environment = {"PATH=" + bin};
    RunResult r = run_in(dir, {"-m", EX + "3r0r_ncs.def", "-O", "out.pdf"}, nowhere);
    EXPECT_EQ(r.status, 69);
    EXPECT_NE(r.out.find("Can not make the PDF page out.pdf: ghostscript (gs) is not installed or not on the PATH\n"
                         "Please install ghostscript, or name the page .ps to have it as PostScript\n"
                         "error code 69\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Matrix Input"), std::string::npos);
    EXPECT_EQ(r.err, "talvex: Can not make the PDF page out.pdf: ghostscript (gs) is not installed or not on the "
                     "PATH (error code 69)\n");
    EXPECT_EQ(read_file(dir.file("out.pdf")), "earlier\n");
    EXPECT_FALSE(file_exists(dir.file("out.pdf.1")));

    // A gs that fails: its last words are told, the earlier page comes back.
    write_file(bin + "/gs", "#!/bin/sh\necho 'Unrecoverable error, exit code 1' >&2\nexit 1\n");
    chmod((bin + "/gs").c_str(), 0755);
    r = run_in(dir, {"-m", EX + "3r0r_ncs.def", "-O", "out.pdf"}, nowhere);
    EXPECT_EQ(r.status, 69);
    EXPECT_NE(r.out.find("Can not make the PDF page out.pdf: ghostscript (gs) failed with status 1\n"
                         "ghostscript: Unrecoverable error, exit code 1\nerror code 69\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("failed with status 1: Unrecoverable error, exit code 1 (error code 69)\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir.file("out.pdf")), "earlier\n");
    EXPECT_FALSE(file_exists(dir.file("out.pdf.1")));

    // A gs that writes nothing and says so is as much a failure.
    write_file(bin + "/gs", "#!/bin/sh\nexit 0\n");
    r = run_in(dir, {"-O", "out.png"}, nowhere);
    EXPECT_EQ(r.status, 69);
    EXPECT_NE(r.out.find("Can not make the PNG page out.png: ghostscript (gs) made nothing\n"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("out.png")));

    // PostScript needs no gs.
    r = run_in(dir, {"-O", "out.ps"}, nowhere);
    EXPECT_EQ(r.status, 1);
}

// A converted page that cannot be written whole (the file size limit stands
// for a full disk) is a failed write like any other: 74, the earlier page
// where it was, no scratch page left beside it or in $TMPDIR.
TEST(Figures, AConvertedPageThatCannotBeWrittenIsTakenAway) {
    TempDir dir;
    const std::string scratch = dir.file("scratch");
    mkdir(scratch.c_str(), 0755);
    write_file(dir.file("out.png"), "earlier\n");
    RunSetup full;
    full.environment = {"TMPDIR=" + scratch};
    full.file_size_limit = 100000;  // the PostScript page fits, the PNG does not
    const RunResult r = run_in(dir, {"-D", "10", "-O", "out.png"}, full);
    EXPECT_EQ(r.status, 74) << r.out;
    EXPECT_NE(r.out.find("Can not write the output file of out.png: File too large\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir.file("out.png")), "earlier\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"out.png", "scratch"}));
    EXPECT_EQ(rmdir(scratch.c_str()), 0) << "scratch files left";
}

TEST(Figures, ResolutionOfAPageThatIsNoPngSaysItCannotTakeEffect) {
    TempDir dir;
    const RunResult r = run_in(dir, {"--dpi", "600", "-O", "out.ps"});
    EXPECT_EQ(r.status, 1);
    const std::string warning =
        "Warning! --dpi sets the resolution of a .png page; the page out.ps is not one and is drawn as PostScript\n";
    EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
    EXPECT_EQ(r.err, warning);
}

}  // namespace
