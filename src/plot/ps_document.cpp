#include "plot/ps_document.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "control/verbose.h"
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

// One column of the information block: its left edge, its top line and the
// pitch of its lines; deepest is the lowest line written so far.
struct TextColumn {
    std::FILE* out;
    double x, y0, pitch;
    int* deepest;
};

void show_line(const TextColumn& c, int& n, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

void show_line(const TextColumn& c, int& n, const char* fmt, ...) {
    n = line_down(c.out, n, c.x, c.y0, c.pitch);
    if (n > *c.deepest) *c.deepest = n;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(c.out, fmt, ap);
    va_end(ap);
}

// The seven atom-range lines of the limits record, starting at line n + 1.
void range_lines(const TextColumn& c, int& n, const Limits& l) {
    show_line(c, n, " ( X range: %8.3f - %8.3f) show\n", l.x_low, l.x_high);
    show_line(c, n, " ( Y range: %8.3f - %8.3f) show\n", l.y_low, l.y_high);
    show_line(c, n, " ( Z range: %8.3f - %8.3f) show\n", l.z_low, l.z_high);
    show_line(c, n, " ( Atom Radius Range: %8.3f - %8.3f) show\n", l.radius_low, l.radius_high);
    show_line(c, n, " ( R range: %8.3f - %8.3f) show\n", l.R_low, l.R_high);
    show_line(c, n, " ( Theta range: %6.2f - %6.2f) show\n", l.theta_low, l.theta_high);
    show_line(c, n, " ( Phi   range: %6.2f - %6.2f) show\n", l.phi_low, l.phi_high);
}

}  // namespace

int line_down(std::FILE* out, int n, double x, double y, double dy) {
    ps_moveto(out, x, y - (n + 1) * dy);
    return n + 1;
}

void ps_header(std::FILE* out, const RunParams& params, const AxisSymbolTable& symbols) {
    std::fprintf(out, "%%!PS-ADOBE-\n%%%%\n");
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
    if (params.plot_axis != 0 || params.axis_number > 0) {
        std::fprintf(out, "%%%% Symmetry symbols\n");
        for (int f = 2; f <= 6; ++f) {
            for (int s = 1; s <= 12; ++s) {
                if (!symbols.has(f, s)) continue;
                if (verbose >= 99) std::printf(" fold %d size %d\n", f, s);
                write_symbol(out, f, s);
            }
        }
    }
    std::fprintf(out, "%%%% End of Common Header\n");
}

namespace {

// Writes the information block with its top line at y0 and the given line
// pitch (fonts scaled with it); returns the index of its lowest line.
int information_block(std::FILE* out, double y0, double pitch, const RunParams& params, const Limits& limits) {
    int deepest = 0;
    const TextColumn left{out, 1.2, y0, pitch, &deepest};
    const TextColumn right{out, 3.8, y0, pitch, &deepest};
    const double scale = pitch / INFO_PITCH;
    std::fprintf(out, "%%%% Put Informations\n");

    double x = left.x;
    std::fprintf(out, " %g Cfont\n", 8 * scale);
    ps_moveto(out, x, y0);
    std::fprintf(out, " (Input information:) show\n");
    std::fprintf(out, " %g Cfont\n", 6 * scale);
    int k = 1;
    const MapRecord& map = params.map;
    if (map.project_on == 1) {
        const MapHeader& h = map.header;
        int n = 1;
        show_line(left, n, " (Inputted Map:) show\n");
        show_line(left, n, " ( Dimensions :    Column   Row   Section) show\n");
        show_line(left, n, " (      Whole :%8d%8d%8d) show\n", h.whole[0], h.whole[1], h.whole[2]);
        show_line(left, n, " (     Actual :%8d%8d%8d) show\n", h.actual[0], h.actual[1], h.actual[2]);
        show_line(left, n, " (      Start :%8d%8d%8d) show\n", h.start[0], h.start[1], h.start[2]);
        show_line(left, n, " (      End   :%8d%8d%8d) show\n", h.end[0], h.end[1], h.end[2]);
        show_line(left, n, " (  Cell      :%8.3f%8.3f%8.3f) show\n", h.cell[0], h.cell[1], h.cell[2]);
        show_line(left, n, " (             %8.3f%8.3f%8.3f) show\n", h.cell[3], h.cell[4], h.cell[5]);
        show_line(left, n, " ( Voxel Size :%10.3f) show\n", h.voxel_size);
        show_line(left, n, " ( Map Min Max:%10.3f%10.3f) show\n", h.map_min, h.map_max);
        show_line(left, n, " ( Map Avg Std:%10.3f%10.3f) show\n", h.map_avg, h.map_std);
        k = 12;
    }
    if (params.pdb_given) {
        int n = k;
        show_line(left, n, " (Inputted PDB:) show\n");
        show_line(left, n, " ( Input PDB file: %s) show\n", ps_escape(params.pdb_file).c_str());
        show_line(left, n, " ( Number of Atoms: %d) show\n", params.atom_n);
        range_lines(left, n, limits);
        k += 10;
    }
    if (params.matrix_given) {
        int n = k + 1;
        show_line(left, n, " (Inputted Matrices) show\n");
        show_line(left, n, " ( Input Matrix file: %s) show\n", ps_escape(params.matrix_file).c_str());
        if (params.skew_n != 0)
            show_line(left, n, " ( Number of Matrices: %d(skew) X %d) show\n", params.skew_n, params.ncs_n);
        else
            show_line(left, n, " ( Number of Matrices: %d) show\n", params.ncs_n);
    }

    x = right.x;
    std::fprintf(out, " %g Cfont\n", 8 * scale);
    ps_moveto(out, x, y0);
    std::fprintf(out, " (Plot Ranges:) show\n");
    std::fprintf(out, " %g Cfont\n", 6 * scale);
    int m = 1;
    if (params.begX > -UNSET) show_line(right, m, " ( The X min limit is : %f) show\n", params.begX);
    if (params.endX < UNSET) show_line(right, m, " ( The X max limit is : %f) show\n", params.endX);
    if (params.begY > -UNSET) show_line(right, m, " ( The Y min limit is : %f) show\n", params.begY);
    if (params.endY < UNSET) show_line(right, m, " ( The Y max limit is : %f) show\n", params.endY);
    if (params.begZ > -UNSET) show_line(right, m, " ( The Z min limit is : %f) show\n", params.begZ);
    if (params.endZ < UNSET) show_line(right, m, " ( The Z max limit is : %f) show\n", params.endZ);
    if (map.begR > 0) show_line(right, m, " ( The R min limit is     : %f) show\n", map.begR);
    if (map.endR < UNSET) show_line(right, m, " ( The R max limit is     : %f) show\n", map.endR);
    if (map.delta_R > 0) show_line(right, m, " ( The R step size is     : %f) show\n", map.delta_R);
    int n = m;  // the five angle lines always follow on lines m + 1 to m + 5
    show_line(right, n, " ( The Phi min limit is   : %f) show\n", params.begPhi);
    show_line(right, n, " ( The Phi max limit is   : %f) show\n", params.endPhi);
    show_line(right, n, " ( The Theta min limit is : %f) show\n", params.begTheta);
    show_line(right, n, " ( The Theta max limit is : %f) show\n", params.endTheta);
    show_line(right, n, " ( The angle step size is : %f) show\n", params.delta_angle);
    n = m + 6;
    std::fprintf(out, " %g Cfont\n", 8 * scale);
    show_line(right, n, " (Output information:) show\n");
    std::fprintf(out, " %g Cfont\n", 6 * scale);
    n = m + 8;
    const char* output_name = params.positional[params.map_on == 1 ? 1 : 0];
    show_line(right, n, " (Output Filename: %s) show\n", ps_escape(output_name).c_str());
    int p = m + 9;
    if (params.map_on == 1) {
        n = m + 9;
        show_line(right, n, " (Output Map:) show\n");
        show_line(right, n, " ( Output electron density map in the limit range:) show\n");
        show_line(right, n, " ( Density Range: %8.3f - %8.3f) show\n", limits.density_min, limits.density_max);
        show_line(right, n, " ( Density Averge: %8.3f) show\n", limits.density_average);
        show_line(right, n, " ( Density R.M.S.D.: %8.3f) show\n", limits.density_rmsd);
        p = m + 15;
    }
    if (params.pdb_given) {
        n = p;
        if (params.roadmap_n == 0) {
            show_line(right, n, " ( No atom was found in the range!!!) show\n");
            show_line(right, n, " ( No Spherical Roadmap was plotted!!!) show\n");
        } else {
            show_line(right, n, " (Spherical Roadmap:) show\n");
            show_line(right, n, " ( Number of Atoms: %d) show\n", params.roadmap_n);
            range_lines(right, n, limits);
        }
    }
    std::fprintf(out, "%%%% End of Informations\n");
    return deepest;
}

}  // namespace

void ps_init(std::FILE* out, const PolarGrid& grid, PsParams& frame, const RunParams& params,
             const Limits& limits) {
    frame.ps_xcent = 4.25;
    frame.ps_ycent = 6.2;
    frame.prj_xmin = frame.prj_ymin = UNSET;
    frame.prj_xmax = frame.prj_ymax = -UNSET;
    for (const GridPoint& g : grid) {
        const Point2 p = polar2stprj(params.polar, g.theta, g.phi);
        if (verbose >= 99) std::printf("%f %f %f %f\n", g.theta, g.phi, p.x, p.y);
        frame.prj_xmin = std::min(frame.prj_xmin, p.x);
        frame.prj_xmax = std::max(frame.prj_xmax, p.x);
        frame.prj_ymin = std::min(frame.prj_ymin, p.y);
        frame.prj_ymax = std::max(frame.prj_ymax, p.y);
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
    if (verbose >= 99)
        std::printf("ps_params ps_xcent, ps_ycent, x_cent, y_cent, scalexy: %f %f %f %f %f\n", frame.ps_xcent,
                    frame.ps_ycent, frame.x_cent, frame.y_cent, frame.scalexy);

    const double top = frame.ps_ycent + (frame.prj_ymax - frame.y_cent) * frame.scalexy;
    const double bottom = frame.ps_ycent + (frame.prj_ymin - frame.y_cent) * frame.scalexy;

    // Title
    const double tx = frame.ps_xcent - 1.5;
    const double ty = std::min(top + 0.8, 10.5);
    std::fprintf(out, "%%%% Print Title\n");
    std::fprintf(out, " 10 TRfont\n");
    ps_moveto(out, tx - 0.3, ty);
    std::fprintf(out, " ( TALVEX : Capsid Surface Projection Plot )show\n");
    ps_moveto(out, tx + 1.2, ty - 0.2);
    std::fprintf(out, " (Version %s ) show\n", ps_escape(params.version.c_str()).c_str());
    std::fprintf(out, "%%%% End of Title\n");

    // Information block: inputs on the left, plot ranges and outputs on the
    // right, under the plot (and its colour bar). With a map, a model and a
    // matrix file the columns are long; when the lowest line would fall
    // below the bottom margin the lines close up, fonts with them, rather
    // than run off the page.
    double y0 = bottom - ((params.color_method >= 2 && params.color_method <= 11) ? 1.2 : 0.6);
    if (y0 < 2.2) y0 = 2.2;
    char* text = nullptr;
    size_t size = 0;
    std::FILE* block = open_memstream(&text, &size);
    if (block == nullptr) throw std::bad_alloc();
    const int lines = information_block(block, y0, INFO_PITCH, params, limits);
    if (y0 - (lines + 1) * INFO_PITCH < INFO_MARGIN) {
        std::fclose(block);
        std::free(text);
        text = nullptr;
        block = open_memstream(&text, &size);
        if (block == nullptr) throw std::bad_alloc();
        information_block(block, y0, (y0 - INFO_MARGIN) / (lines + 1), params, limits);
    }
    std::fclose(block);
    std::fwrite(text, 1, size, out);
    std::free(text);
}

}  // namespace talvex
