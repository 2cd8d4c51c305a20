#include "plot/ps_document.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "core/ranges.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "plot/page_extent.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

// Filled symbol of fold f and size s around the current point, leaving the
// current point where it was.
void write_symbol(std::FILE* out, int f, int s) {
    switch (f) {
        case 2:  // ellipse
            std::fprintf(out, " /symbl%-d_%-d {gsave 30 cos dup 0.4 mul exch scale currentpoint %d 0 rmoveto\n", f, s, s);
            std::fprintf(out, "     %d 0.0 360.0 arc fill grestore} def\n", s);
            break;
        case 3:  // triangle
            std::fprintf(out, " /symbl%-d_%-d {gsave %d 30 cos mul neg dup 30 cos mul exch 30 sin mul rmoveto\n", f, s, s);
            std::fprintf(out, "     currentpoint translate 0 0 moveto\n");
            std::fprintf(out, "     3 {%d 30 cos mul 30 cos mul 2 mul 0 lineto currentpoint translate 120 rotate\n", s);
            std::fprintf(out, "     } repeat closepath fill grestore} def\n");
            break;
        case 4:  // diamond
            std::fprintf(out, " /symbl%-d_%-d {gsave currentpoint translate 0 0 moveto 0 %d 30 cos mul moveto\n", f, s, s);
            std::fprintf(out, "     %d 30 cos mul 0 lineto 0 %d neg 30 cos mul lineto %d neg 30 cos mul\n", s, s, s);
            std::fprintf(out, "     0 lineto closepath fill grestore} def\n");
            break;
        case 5:  // pentagon
            std::fprintf(out, " /symbl%-d_%-d {gsave %d 54 cos mul neg %d 54 sin mul neg rmoveto\n", f, s, s, s);
            std::fprintf(out, "     currentpoint translate 0 0 moveto\n");
            std::fprintf(out, "     5 {%d 32 sin mul 2 mul 0 lineto currentpoint translate 72 rotate} repeat\n", s);
            std::fprintf(out, "     closepath fill grestore} def\n");
            break;
        case 6:  // hexagon
            std::fprintf(out, " /symbl%-d_%-d {gsave %d -0.5 mul %d 30 cos mul rmoveto currentpoint translate\n", f, s, s, s);
            std::fprintf(out, "     6 {%d 0 lineto currentpoint translate -60 rotate} repeat\n", s);
            std::fprintf(out, "     closepath fill grestore} def\n");
            break;
        default:
            break;
    }
}

// Pitch of the information block's lines and the lowest a line may stand,
// inches.
constexpr double INFO_PITCH = 0.09;
constexpr double INFO_MARGIN = 0.3;

// The columns of the information block, inches: the left one ends a little
// before the right one starts, the right one a little inside the narrower of
// the Letter and A4 sheets.
constexpr double LEFT_COLUMN = 1.2;
constexpr double RIGHT_COLUMN = 3.8;
constexpr double COLUMN_GAP = 0.1;
constexpr double RIGHT_EDGE = 7.9;

// One column of the information block: its left edge, its top line and the
// pitch of its lines, with the cursor on the last line written (0 is the
// heading; the line under it stays blank). Lines go down one by one; a
// blank line is a step of the cursor.
class TextColumn {
public:
    TextColumn(std::FILE* out, double x, double width, double y0, double pitch, int& deepest, PageExtent& ink)
        : out_(out), x_(x), width_(width), y0_(y0), pitch_(pitch), deepest_(deepest), ink_(ink) {}

    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void blank() { ++n_; }

    // A line that names a file: " (<label><name>) show", the name shortened
    // to what the column holds after the label in the current font.
    void name_line(const char* label, const char* name) {
        const size_t label_size = std::strlen(label);
        const size_t fits = courier_characters(width_ * POINTS_PER_INCH, size_);
        const std::string shown = shortened_name(name != nullptr ? name : "", fits > label_size ? fits - label_size : 0);
        line(" (%s%s) show\n", label, ps_escape(shown.c_str()).c_str());
    }

    // The seven atom-range lines.
    void range_lines(const AtomRanges& l) {
        line(" ( X range: %8.3f - %8.3f) show\n", l.x_low, l.x_high);
        line(" ( Y range: %8.3f - %8.3f) show\n", l.y_low, l.y_high);
        line(" ( Z range: %8.3f - %8.3f) show\n", l.z_low, l.z_high);
        line(" ( Atom Radius Range: %8.3f - %8.3f) show\n", l.radius_low, l.radius_high);
        line(" ( R range: %8.3f - %8.3f) show\n", l.R_low, l.R_high);
        line(" ( Theta range: %6.2f - %6.2f) show\n", l.theta_low, l.theta_high);
        line(" ( Phi   range: %6.2f - %6.2f) show\n", l.phi_low, l.phi_high);
    }

    // The heading on line 0 in the larger font; the lines under it in the
    // smaller one, from line 2.
    void heading(const char* text, double scale) {
        font(8 * scale);
        ps_moveto(out_, x_, y0_);
        std::fprintf(out_, " (%s) show\n", text);
        extend_text(&ink_, Point2{x_, y0_}, Face::COURIER, size_, text);
        font(6 * scale);
        n_ = 1;
    }

    void font(double size) {
        size_ = size;
        std::fprintf(out_, " %g Cfont\n", size);
    }

private:
    std::FILE* out_;
    double x_, width_, y0_, pitch_;
    double size_ = 6.0;
    int& deepest_;
    PageExtent& ink_;
    int n_ = 0;
};

// Every line is " (<text>) show": its text, unescaped, is measured in the
// column's font.
void TextColumn::line(const char* fmt, ...) {
    n_ = line_down(out_, n_, x_, y0_, pitch_);
    if (n_ > deepest_) deepest_ = n_;
    va_list ap;
    va_start(ap, fmt);
    char* written = nullptr;
    const int size = vasprintf(&written, fmt, ap);
    va_end(ap);
    if (size < 0) throw std::bad_alloc();
    const std::unique_ptr<char, void (*)(void*)> owned(written, &std::free);
    const std::string text(written, static_cast<size_t>(size));
    std::fputs(text.c_str(), out_);
    const size_t open = text.find('('), close = text.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open)
        extend_text(&ink_, Point2{x_, y0_ - n_ * pitch_}, Face::COURIER, size_,
                    ps_unescape(text.substr(open + 1, close - open - 1)));
}

}  // namespace

int line_down(std::FILE* out, int n, double x, double y, double dy) {
    ps_moveto(out, x, y - (n + 1) * dy);
    return n + 1;
}

namespace {

// The header's lines for the bounding box, without their newlines: room
// for four whole numbers of six characters and four of ten with three
// decimals, which the box is held to.
constexpr size_t BOX_LINE = 42;
constexpr size_t HIRES_LINE = 63;
constexpr double BOX_LOWEST = -99999.0;
constexpr double BOX_HIGHEST = 999999.0;
// The ink measured from the fonts' outlines and the lines' widths, and a
// point more, for renderers that draw a hair wider.
constexpr double BOX_MARGIN = 1.0;

std::string padded_to(std::string line, size_t width, bool padded) {
    if (padded && line.size() < width) line.append(width - line.size(), ' ');
    return line + "\n";
}

}  // namespace

std::string bounding_box_lines(const PageExtent& extent, bool padded) {
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    if (!extent.empty()) {
        box[0] = extent.x_low - BOX_MARGIN;
        box[1] = extent.y_low - BOX_MARGIN;
        box[2] = extent.x_high + BOX_MARGIN;
        box[3] = extent.y_high + BOX_MARGIN;
    }
    for (double& v : box) v = std::min(std::max(v, BOX_LOWEST), BOX_HIGHEST);
    char whole[64], fine[96];
    std::snprintf(whole, sizeof whole, "%%%%BoundingBox: %d %d %d %d", static_cast<int>(std::floor(box[0])),
                  static_cast<int>(std::floor(box[1])), static_cast<int>(std::ceil(box[2])),
                  static_cast<int>(std::ceil(box[3])));
    std::snprintf(fine, sizeof fine, "%%%%HiResBoundingBox: %.3f %.3f %.3f %.3f", box[0], box[1], box[2], box[3]);
    return padded_to(whole, BOX_LINE, padded) + padded_to(fine, HIRES_LINE, padded);
}

void ps_trailer(std::FILE* out, const PageExtent& extent) {
    std::fprintf(out, "%%%%Trailer\n%s", bounding_box_lines(extent, false).c_str());
}

BoundingBoxSlot ps_header(std::FILE* out, const RunOptions& options, const AxisSymbolTable& symbols) {
    const char* const first = "%!PS-Adobe-3.0 EPSF-3.0\n";
    std::fputs(first, out);
    const BoundingBoxSlot slot{static_cast<long>(std::strlen(first))};
    std::fputs(padded_to("%%BoundingBox: (atend)", BOX_LINE, true).c_str(), out);
    std::fputs(padded_to("%%HiResBoundingBox: (atend)", HIRES_LINE, true).c_str(), out);
    std::fprintf(out, "%%%%\n");
    const std::time_t now = std::time(nullptr);
    std::fprintf(out, "%%%%CreationDate:  %s", std::ctime(&now));
    std::fprintf(out, "%%%%\n%%%%\n");
    std::fprintf(out, "%%%% Commom header\n");
    std::fputs(" /inch {72 mul} def\n", out);
    std::fputs(" /TRfont {/fontsiz exch def /Times-Roman findfont fontsiz scalefont setfont} def\n", out);
    std::fputs(" /rshow {dup stringwidth pop neg 0 rmoveto show} def\n", out);
    std::fputs(" /cshow {dup stringwidth pop -0.5 mul 0 rmoveto show} def\n", out);
    std::fputs(" /Sfont {/fontsiz exch def /Symbol findfont fontsiz scalefont setfont} def\n", out);
    std::fputs(" /Cfont {/fontsiz exch def /Courier findfont fontsiz scalefont setfont} def\n", out);
    std::fputs(" 2 setlinecap\n", out);
    if (options.plot_axis != 0 || !options.axes.empty()) {
        std::fprintf(out, "%%%% Symmetry symbols\n");
        for (int f = 2; f <= 6; ++f) {
            for (int s = 1; s <= 12; ++s) {
                if (!symbols.has(f, s)) continue;
                if (tracing()) std::printf(" fold %d size %d\n", f, s);
                write_symbol(out, f, s);
            }
        }
    }
    std::fprintf(out, "%%%% End of Common Header\n");
    return slot;
}

namespace {

// Left column: the map, the model and the matrix file read.
void inputs_column(TextColumn& c, double scale, const RunOptions& options, const RunSummary& run) {
    c.heading("Input information:", scale);
    if (options.map.projected) {
        const MapHeader& h = run.map_header != nullptr ? *run.map_header : MapHeader{};
        c.line(" (Inputted Map:) show\n");
        c.line(" ( Dimensions :    Column   Row   Section) show\n");
        c.line(" (      Whole :%8d%8d%8d) show\n", h.whole[0], h.whole[1], h.whole[2]);
        c.line(" (     Actual :%8d%8d%8d) show\n", h.actual[0], h.actual[1], h.actual[2]);
        c.line(" (      Start :%8d%8d%8d) show\n", h.start[0], h.start[1], h.start[2]);
        c.line(" (      End   :%8d%8d%8d) show\n", h.end[0], h.end[1], h.end[2]);
        c.line(" (  Cell      :%8.3f%8.3f%8.3f) show\n", h.cell[0], h.cell[1], h.cell[2]);
        c.line(" (             %8.3f%8.3f%8.3f) show\n", h.cell[3], h.cell[4], h.cell[5]);
        c.line(" ( Voxel Size :%10.3f) show\n", h.voxel_size);
        c.line(" ( Map Min Max:%10.3f%10.3f) show\n", h.map_min, h.map_max);
        c.line(" ( Map Avg Std:%10.3f%10.3f) show\n", h.map_avg, h.map_std);
    }
    if (options.pdb_given) {
        c.line(" (Inputted PDB:) show\n");
        c.name_line(" Input PDB file: ", options.pdb_file.c_str());
        c.line(" ( Number of Atoms: %d) show\n", run.atom_n);
        c.range_lines(run.atoms);
    }
    if (options.matrix_given) {
        c.blank();
        c.line(" (Inputted Matrices) show\n");
        c.name_line(" Input Matrix file: ", options.matrix_file.c_str());
        if (run.skew_n != 0)
            c.line(" ( Number of Matrices: %d(skew) X %d) show\n", run.skew_n, run.ncs_n);
        else
            c.line(" ( Number of Matrices: %d) show\n", run.ncs_n);
    }
}

// Right column: the plot region, then what the page shows.
void ranges_column(TextColumn& c, double scale, const RunOptions& options, const RunSummary& run) {
    c.heading("Plot Ranges:", scale);
    const MapOptions& radial = run.map_settings != nullptr ? *run.map_settings : options.map;
    if (options.region_x_min > -UNSET) c.line(" ( The X min limit is : %f) show\n", options.region_x_min);
    if (options.region_x_max < UNSET) c.line(" ( The X max limit is : %f) show\n", options.region_x_max);
    if (options.region_y_min > -UNSET) c.line(" ( The Y min limit is : %f) show\n", options.region_y_min);
    if (options.region_y_max < UNSET) c.line(" ( The Y max limit is : %f) show\n", options.region_y_max);
    if (options.region_z_min > -UNSET) c.line(" ( The Z min limit is : %f) show\n", options.region_z_min);
    if (options.region_z_max < UNSET) c.line(" ( The Z max limit is : %f) show\n", options.region_z_max);
    if (radial.begR > 0) c.line(" ( The R min limit is     : %f) show\n", radial.begR);
    if (radial.endR < UNSET) c.line(" ( The R max limit is     : %f) show\n", radial.endR);
    if (radial.delta_R > 0) c.line(" ( The R step size is     : %f) show\n", radial.delta_R);
    c.line(" ( The Phi min limit is   : %f) show\n", options.begPhi);
    c.line(" ( The Phi max limit is   : %f) show\n", options.endPhi);
    c.line(" ( The Theta min limit is : %f) show\n", options.begTheta);
    c.line(" ( The Theta max limit is : %f) show\n", options.endTheta);
    c.line(" ( The angle step size is : %f) show\n", options.delta_angle);
    c.blank();
    c.font(8 * scale);
    c.line(" (Output information:) show\n");
    c.font(6 * scale);
    c.blank();
    c.name_line("Output Filename: ", options.output_word());
    if (options.map_on) {
        c.line(" (Output Map:) show\n");
        c.line(" ( Output electron density map in the limit range:) show\n");
        c.line(" ( Density Range: %8.3f - %8.3f) show\n", run.density.min, run.density.max);
        c.line(" ( Density Averge: %8.3f) show\n", run.density.average);
        c.line(" ( Density R.M.S.D.: %8.3f) show\n", run.density.rmsd);
        c.blank();
    }
    if (options.pdb_given) {
        if (run.roadmap_n == 0) {
            c.line(" ( No atom was found in the range!!!) show\n");
            c.line(" ( No Spherical Roadmap was plotted!!!) show\n");
        } else {
            c.line(" (Spherical Roadmap:) show\n");
            c.line(" ( Number of Atoms: %d) show\n", run.roadmap_n);
            c.range_lines(run.atoms);
        }
    }
}

// Writes the information block with its top line at y0 and the given line
// pitch (fonts scaled with it); returns the index of its lowest line.
int information_block(std::FILE* out, double y0, double pitch, const RunOptions& options, const RunSummary& run,
                      PageExtent& ink) {
    int deepest = 0;
    const double scale = pitch / INFO_PITCH;
    std::fprintf(out, "%%%% Put Informations\n");
    TextColumn left(out, LEFT_COLUMN, RIGHT_COLUMN - COLUMN_GAP - LEFT_COLUMN, y0, pitch, deepest, ink);
    inputs_column(left, scale, options, run);
    TextColumn right(out, RIGHT_COLUMN, RIGHT_EDGE - RIGHT_COLUMN, y0, pitch, deepest, ink);
    ranges_column(right, scale, options, run);
    std::fprintf(out, "%%%% End of Informations\n");
    return deepest;
}

}  // namespace

void ps_init(std::FILE* out, const PolarGrid& grid, PsParams& frame, const RunOptions& options,
             const RunSummary& run) {
    frame.ps_xcent = 4.25;
    frame.ps_ycent = 6.2;
    frame.prj_xmin = frame.prj_ymin = UNSET;
    frame.prj_xmax = frame.prj_ymax = -UNSET;
    const GridDirections directions(grid, options.polar);
    for (int i = 0; i < grid.num_phi(); ++i) {
        for (int j = 0; j < grid.num_theta(); ++j) {
            const GridPoint& g = grid.at(i, j);
            const Point2 p = stereographic(options.polar, directions.at(i, j, g));
            if (tracing()) std::printf("%f %f %f %f\n", g.theta, g.phi, p.x, p.y);
            frame.prj_xmin = std::min(frame.prj_xmin, p.x);
            frame.prj_xmax = std::max(frame.prj_xmax, p.x);
            frame.prj_ymin = std::min(frame.prj_ymin, p.y);
            frame.prj_ymax = std::max(frame.prj_ymax, p.y);
        }
    }
    if (grid.empty()) {
        // Nothing to frame: centre an empty region so the page stays drawable.
        frame.prj_xmin = frame.prj_ymin = 0.0;
        frame.prj_xmax = frame.prj_ymax = 0.0;
    }
    frame.prj_xmax = std::max(frame.prj_xmax, frame.prj_xmin + 0.05);
    frame.prj_ymax = std::max(frame.prj_ymax, frame.prj_ymin + 0.05);
    frame.x_cent = (frame.prj_xmin + frame.prj_xmax) * 0.5;
    frame.y_cent = (frame.prj_ymin + frame.prj_ymax) * 0.5;
    frame.scalexy = std::min(6.4 / (frame.prj_xmax - frame.prj_xmin), 7.0 / (frame.prj_ymax - frame.prj_ymin));
    if (tracing())
        std::printf("ps_params ps_xcent, ps_ycent, x_cent, y_cent, scalexy: %f %f %f %f %f\n", frame.ps_xcent,
                    frame.ps_ycent, frame.x_cent, frame.y_cent, frame.scalexy);

    const double top = frame.ps_ycent + (frame.prj_ymax - frame.y_cent) * frame.scalexy;
    const double bottom = frame.ps_ycent + (frame.prj_ymin - frame.y_cent) * frame.scalexy;
    if (options.figure) return;

    // Title
    const double tx = frame.ps_xcent - 1.5;
    const double ty = std::min(top + 0.8, 10.5);
    std::fprintf(out, "%%%% Print Title\n");
    std::fprintf(out, " 10 TRfont\n");
    ps_moveto(out, tx - 0.3, ty);
    const char* const title = " TALVEX : Capsid Surface Projection Plot ";
    std::fprintf(out, " (%s)show\n", title);
    extend_text(frame, Point2{tx - 0.3, ty}, Face::TIMES_ROMAN, 10, title);
    ps_moveto(out, tx + 1.2, ty - 0.2);
    std::fprintf(out, " (Version %s ) show\n", ps_escape(options.version.c_str()).c_str());
    extend_text(frame, Point2{tx + 1.2, ty - 0.2}, Face::TIMES_ROMAN, 10, "Version " + options.version + " ");
    std::fprintf(out, "%%%% End of Title\n");

    // Information block: inputs on the left, plot ranges and outputs on the
    // right, under the plot (and its colour bar). With a map, a model and a
    // matrix file the columns are long; when the lowest line would fall
    // below the bottom margin the lines close up, fonts with them, rather
    // than run off the page.
    double y0 = bottom - (is_gradient(options.color_method) ? 1.2 : 0.6);
    if (y0 < 2.2) y0 = 2.2;
    MemoryText block;
    PageExtent ink;
    const int lines = information_block(block.stream, y0, INFO_PITCH, options, run, ink);
    if (y0 - (lines + 1) * INFO_PITCH < INFO_MARGIN) {
        block.restart();
        ink = PageExtent{};
        information_block(block.stream, y0, (y0 - INFO_MARGIN) / (lines + 1), options, run, ink);
    }
    block.close();
    std::fwrite(block.text, 1, block.size, out);
    if (frame.extent != nullptr) frame.extent->add(ink);
}

}  // namespace talvex
