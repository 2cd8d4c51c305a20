#include "control/help.h"

#include <cstdio>

#include "control/inputs.h"
#include "core/fatal.h"
#include "core/run_options.h"

namespace talvex {

namespace {

// Everything goes through stdio so that the manual interleaves correctly
// with the reports the run prints with printf.
void put(const char* text) {
    std::fputs(text, stdout);
}

// The banner's figure: an icosahedral capsid seen down a two-fold axis, its
// triangular facets and a fibre at the top and bottom vertices. It is narrow
// enough that the banner fits an 80-column terminal. The text of the banner
// starts in column FIGURE_WIDTH.
constexpr int FIGURE_WIDTH = 18;
constexpr int FIGURE_LINES = 17;
const char* const FIGURE[FIGURE_LINES] = {
    R"(       o)",
    R"(       |)",
    R"(      /|\)",
    R"(     / | \)",
    R"(    /__|__\)",
    R"(   /\  |  /\)",
    R"(  /  \ | /  \)",
    R"( /____\|/____\)",
    R"(|\    /|\    /|)",
    R"(| \  / | \  / |)",
    R"(|__\/__|__\/__|)",
    R"( \  /\ | /\  /)",
    R"(  \/  \|/  \/)",
    R"(   \   |   /)",
    R"(    \__|__/)",
    R"(       |)",
    R"(       o)",
};

// Description beside figure lines 5 to 13.
const char* const DESCRIPTION[] = {
    "DESCRIPTION:    The program reads in spherical virus electron",
    "    -density maps and project the densities along",
    "    defined radial vectors onto a sterographic sphere.",
    "    The projected density can be represented as contour",
    "    lines or as gradient of colors.",
    "    The program can also read atomic coordinates from",
    "    a PDB and project chosen residues as roadmap onto the",
    "    same sterographic sphere. The residues can be labeled",
    "    and colored in various way.",
};
constexpr int DESCRIPTION_FIRST = 4;  // figure line 5, counted from 0
constexpr int DESCRIPTION_LINES = sizeof DESCRIPTION / sizeof DESCRIPTION[0];

void banner(const std::string& version, const std::string& last_modified) {
    put("*******************************************************************************\n");
    for (int i = 0; i < FIGURE_LINES; ++i) {
        const char* figure = FIGURE[i];
        if (i == 0) {
            std::printf("%-*sTALVEX : Capsid Surface Projection Plot\n", FIGURE_WIDTH, figure);
        } else if (i == 1) {
            std::printf("%-*sVersion %s\n", FIGURE_WIDTH, figure, version.c_str());
        } else if (i == 2) {
            std::printf("%-*sLast Modified %s\n", FIGURE_WIDTH, figure, last_modified.c_str());
        } else if (i >= DESCRIPTION_FIRST && i < DESCRIPTION_FIRST + DESCRIPTION_LINES) {
            std::printf("%-*s%s\n", FIGURE_WIDTH, figure, DESCRIPTION[i - DESCRIPTION_FIRST]);
        } else {
            std::printf("%s\n", figure);
        }
    }
}

void synopsis() {
    put("\nSYNOPSIS  : talvex [options] [in.[xplor|ccp4|mrc|bxf]] out.ps\n");
}

void notices() {
    put("\n"
        "Notice(A): Input map can be omitted so that it will only generate the sperical\n"
        "           Roadmap. But -O option must be set\n"
        "Notice(B): All angles use degree as unit, all distance, radius, coordinates use\n"
        "           A (Angstrom) as unit\n");
}

void section_plot_region() {
    const RunOptions& defaults = run_options_template();
    put("\n1. Opitions define the plot region:\n"
        "       -S polar\n"
        "             Define the polar system,default is 1\n"
        "             polar = 1: Theta(Psi) is rotate from X\n"
        "                        Phi is rotate from Y toward Z\n"
        "             polar = 2: Theta(Psi) is rotate from Y\n"
        "                        Phi is rotate from X away from Z\n"
        "       -Pbeg[in] begPhi\n"
        "             Plot start with begPhi,default 0.0\n"
        "       -Pend endPhi\n"
        "             Plot start with endPhi,default 180.0\n"
        "       -Tbeg[in] begTheta\n"
        "             Plot start with begTheta,default 0.0\n"
        "       -Tend endTheta\n"
        "             Plot start with endTheta,default 180.0\n"
        "       -D delta_angle\n"
        "             Define the increment step of angle,default 1.0 degree\n");
    // The map region is open on every side until the user closes it; the
    // Y and Z entries read like the X entry on purpose.
    const struct {
        char axis;
        double beg;
        double end;
    } region[] = {
        {'X', defaults.begX, defaults.endX},
        {'Y', defaults.begY, defaults.endY},
        {'Z', defaults.begZ, defaults.endZ},
    };
    for (const auto& r : region) {
        std::printf("       -%cbeg[in] beg%c\n", r.axis, r.axis);
        std::printf("             Plot start with begX in Angstrom, default %E\n", r.beg);
        std::printf("       -%cend end%c\n", r.axis, r.axis);
        std::printf("             Plot start with endX in Angstrom, default %E\n", r.end);
    }
}

void section_maps() {
    put("\n2. Options for the maps\n"
        "       -O\n"
        "             Turn off map countour plotting, only plot roadmap, map filename\n"
        "             should be omitted\n"
        "       -E add_map_n\n"
        "             Define the number of additional maps, mimimum is 1,maximum is 9\n"
        "       -eX mapfilename\n"
        "             Input the additional map X from mapfilename,\n"
        "             X support from 0 to add_map_n-1\n"
        "       -A[X] average\n"
        "             Average the map (with X: the additional map X) by the NCS matrices\n"
        "             average = 1: NCS average all the asymmetric units\n"
        "                     = 2: copy one asymmetric unit to the others\n"
        "       -I[X]\n"
        "             Use icosahedral recalculated radius instead of the original radius\n"
        "             for the map (with X: the additional map X), the symmetry axes\n"
        "             come from the matrix_file of option -m\n"
        "       -R[X]fix fixR\n"
        "             Define the fixed radius used by Rmod = 2, main map only\n"
        "       -R[X]beg[in] begR\n"
        "             Define the beginning radius of the projection, default 0.0A\n"
        "       -R[X]end endR\n"
        "             Define the ending radius of the projection,\n"
        "             default is the maximum diagonal radius of the map\n"
        "       -R[X]step delta_R\n"
        "             Define the radial step of the interpolation, default is the map\n"
        "             voxel size\n"
        "       -R[X]mod[e] Rmod\n"
        "             Rmod = 0: density between begR and endR will be interpolated\n"
        "                       by the step of delta_R, the sum value will be plot\n"
        "                  = 1 (default): density between begR and endR will be interpolated\n"
        "                       by the step of delta_R, the averaged value will be plot\n"
        "                  = 2: only the radius of a fix radius fixR will be plot\n"
        "                  = 3: only the radius from the atoms of the PDB will be plot\n"
        "Notice(C): With Rmod = 0 the summed densities have a larger dynamic range,\n"
        "           choose the contour levels of -C and the coloring method 4 and 5\n"
        "           with care\n"
        "       -C[X] contour_start contour_end contour_step line_type color\n"
        "             Contour the map (with X: the additional map X) from contour_start\n"
        "             to contour_end by contour_step, up to 7 times for each map\n"
        "             line_type =1: filled line with width 0.1\n"
        "                       =2: filled line with width 0.5\n"
        "                       =3: filled line with width 1.0\n"
        "                       =4: dash line 1 with width 0.1\n"
        "                       =5: dash line 1 with width 0.5\n"
        "                       =6: dash line 2 with width 0.1\n"
        "                       =7: dash line 2 with width 0.5\n"
        "             color =0:  Blue;    =1:  Red;     =2:  Gray;\n"
        "                   =3:  Orange;  =4:  Yellow;  =5:  Tan;\n"
        "                   =6:  Silver;  =7:  Green;   =8:  White;\n"
        "                   =9:  Pink;    =10: Cyan;    =11: Purple;\n"
        "                   =12: Lime;    =13: Mauve;   =14: Ochre;\n"
        "                   =15: Iceblue; =16: Black.\n"
        "       -t tick_label_size tick_label_color\n"
        "             Define the size and color of the tick labels of the grid,\n"
        "             default is 6 for size and 16 for color.\n"
        "       -Q\n"
        "             In addition to the original plot, apply all the NCS matrix to the map\n"
        "             and write one more plot for each NCS matrix\n");
}

void section_pdb() {
    const RunOptions& defaults = run_options_template();
    put("\n3. Options for the PDB(Roadmap)\n"
        "       -p PDB_filename\n"
        "             Input the PDB file whose residues are projected as the roadmap\n"
        "             (a PDB or an mmCIF file, told apart by content, either of them\n"
        "             may be gzip-compressed)\n"
        "       -q Against_PDB_filename\n"
        "             Input a second PDB file for the distance coloring,\n"
        "             Only used for coloring as color mode 6 and 7\n"
        "             (a PDB or an mmCIF file, as for -p)\n"
        "       -a maximum_atom_number\n");
    std::printf("             Define the maximum_atom_number,default is %d\n", defaults.atom_max);
    put("       -B border_width border_color\n"
        "             Define the width and color of the residue borders,\n"
        "             the width is chosen from delta_angle by default,\n"
        "             the color is 16 (black) by default\n"
        "       -b add_atom_move\n"
        "             Add add_atom_move to the radius of every atom, default 0.0\n"
        "             the radius is the van der Waals radius plus the B-factor effect,\n"
        "             it never goes below the atomic radius\n"
        "       -l label_size label_color\n"
        "             Label the residues with label_size and label_color,\n"
        "             label_size = 0: the size is chosen from delta_angle\n"
        "       -rmin[imum] r_min\n"
        "             atoms with radius smaller than r_min will not be read in\n"
        "       -rmax[imum] r_max\n"
        "             atoms with radius larger than r_max will not be read in\n"
        "       -rfix r_fix\n"
        "             Define the fixed radius r_fix used by r_mod = 3\n"
        "       -rmod[e] r_mod\n"
        "             Define which atoms form the roadmap, default is 1\n"
        "             r_mod = 1: the outer surface (maximum radius) atoms will be plot\n"
        "                   = 2: the inner surface (minimum radius) atoms will be plot\n"
        "                   = 3: the closest atom to r_fix will be plot\n");
    for (char axis : {'x', 'y', 'z'}) {
        const char upper = static_cast<char>(axis - 'a' + 'A');
        std::printf("       -%cmin[imum] %c_min\n", axis, axis);
        std::printf("             Define the minimum %c of the atoms read in: atoms with %c\n",
                    upper, upper);
        std::printf("             smaller than %c_min will not be read in\n", axis);
        std::printf("       -%cmax[imum] %c_max\n", axis, axis);
        std::printf("             Define the maximum %c of the atoms read in: atoms with %c\n",
                    upper, upper);
        std::printf("             larger than %c_max will not be read in\n", axis);
    }
}

void section_map_and_pdb() {
    const RunOptions& defaults = run_options_template();
    put("\n4. Options for both map and PDB above:\n"
        "       -c color_method\n"
        "             Define the coloring method, color_method can be:\n"
        "              1: color the roadmap by residue type\n"
        "                 Red: negatively charged; Blue: positively charged;\n"
        "                 Green: hydrophobic; Yellow: polar;\n"
        "              2: color by radius, from small radius (Red)\n"
        "                 to large radius(Blue)\n"
        "              3: color by radius, from small radius (Blue)\n"
        "                 to large radius(Red)\n"
        "              4: color by density height, negative(red)\n"
        "                 positive(blue), the density is from the input map\n"
        "              5: color by density height, negative(blue)\n"
        "                 positive(red), the density is from the input map\n"
        "              6: color by the surface distance to another PDB,\n"
        "                 close(red), far(blue), combine with option -q\n"
        "              7: color by the surface distance to another PDB,\n"
        "                 close(blue) far(red), combine with option -q\n"
        "              8: color by the surface to another PDB's atom distance\n"
        "                 close(red),far(blue), combine with option -q\n"
        "              9: color by the surface to another PDB's atom distance\n"
        "                 close(red),far(red), combine with option -q\n"
        "             10: color by the atom distance to another PDB,\n"
        "                 close(red),far(blue), combine with option -q\n"
        "             11: color by the distance to another PDB,\n"
        "                 close(red),far(red), combine with option -q\n"
        "             if not number, it will be the PDB filename for\n"
        "             the residues that need to be colored, use\n"
        "             X Y Z in the PDB as the R G B\n"
        "Notice(D): The name of the PDB file used for coloring must start with a\n"
        "           letter. Otherwise it might be read as\n"
        "           a numbered option 1 to 5\n"
        "Notice(E): Only the main map can color the residues with coloring method 4\n"
        "           and 5, the additional maps are only drawn as contours\n"
        "Notice(F): Unlike coloring method 2 and 3, in coloring method 6 to 11, only\n"
        "           value between d_min and d_max will be colored.\n"
        "Notice(G): The distances of coloring method 6 to 11 are only calculated\n"
        "           within one asymmetric unit\n"
        "       -G color_mid_point\n"
        "             Define the color middle point for RGB color gradient,\n"
        "             default is 0.5\n"
        "       -g color_min\n"
        "             Define the color minimum for RGB color gradient, default is 0.0\n"
        "             option -G and -g are related to how to make a RGB gradient\n"
        "       -dmin d_min\n"
        "             Define the lower end of the color gradient, default is the\n"
        "             lowest radius found during the plot, or for the density\n"
        "             (-MAX(abs(density_min),abs(density_max)))\n"
        "       -dmax d_max\n"
        "             Define the upper end of the color gradient, default is the\n"
        "             highest radius found during the plot, or for the density\n"
        "             MAX(abs(density_min),abs(density_max))\n"
        "       -s plot_axis\n"
        "             Plot the symmetry axes, default is 0 (no axis)\n"
        "             plot_axis = 1 only plot the axis\n"
        "                       = 2 plot the axis and the border of each asymmetric unit\n"
        "       -sc axis_color\n"
        "             Define the color of the axis symbols, default is 16(black)\n"
        "       -ss symbol_size\n"
        "             Define the size of the axis symbols,\n"
        "             default is 6, can be 1 to 12\n"
        "       -sb asu_border_color\n"
        "             Define the color of the asymmetric unit borders,\n"
        "             default is 16 (black)\n"
        "       -sl asu_border_linetype\n"
        "             Define the line type of the asymmetric unit borders,\n"
        "             default is 3 (solid,width 1.0),\n"
        "             the line types are those of option -C\n"
        "       -m matrix_file\n"
        "             Input the NCS matrices and the map matrices,\n"
        "             the matrix_file should be in CNS ncs.def matrix format\n"
        "             or be the PDB or mmCIF file of the entry: the operators of its\n"
        "             first assembly (REMARK 350 BIOMT, _pdbx_struct_oper_list) are\n"
        "             the NCS matrices; any of these may be gzip-compressed.\n"
        "             Every NCS operator in use must be a rotation (R^T R = I,\n"
        "             det R = +1, to within 0.001); with a map, operators its\n"
        "             density does not bear out on the shell sampled are named in\n"
        "             a warning (not with -A 2, whose map is one unit)\n"
        "Notice(H): Both the NCS matrices and the matrices that place the maps onto\n"
        "           the PDB are read from matrix_file (see the example of ncs.def\n"
        "           in the full help, -h)\n"
        "       -M matrix_max\n");
    std::printf("             Define the maximum matrix number, default is %d\n",
                defaults.matrix_max);
}

void section_additional() {
    put("\n5. Additional options:\n"
        "       -N axis_number axis(1)_theta axis(1)_phi axis(1)_fold axis(1)_size\n"
        "          axis(1)_color axis(2)_theta ... axis(axis_number)_theta\n"
        "          axis(axis_number)_phi axis(axis_number)_fold\n"
        "          axis(axis_number)_size axis(axis_number)_color\n"
        "             Draw additional symmetry axis symbols,\n"
        "             theta, phi should be in the plot range, fold options are 2,3,4,5,6.\n"
        "             size can be 1 to 12, color as listed under option -C\n"
        "       -L line_number line(1)_theta_start line(1)_phi_start\n"
        "          line(1)_theta_end line(1)_phi_end line(1)_color line(1)_line_type\n"
        "          ... line(line_number)_theta_start line(line_number)_phi_start\n"
        "          line(line_number)_theta_end line(line_number)_phi_end\n"
        "          line(line_number)_color line(line_number)_line_type\n"
        "             Draw defined additional line (great cycle curved line) by inputting\n"
        "             the polar angles of its two ends, its color and line_type\n"
        "       -F label_number label(1)_theta label(1)_phi label(1)_size\n"
        "          label(1)_color label(1)_text ... label(label_number)_theta\n"
        "          label(label_number)_phi label(label_number)_size\n"
        "          label(label_number)_color label(label_number)_text\n"
        "             Write text labels at the given polar angles,\n"
        "             No space is allowed in label_text, use quotation marks.\n"
        "       -v verbose_level\n"
        "             Define the verbose level. Default verbose_level=1\n"
        "             0: work quietly; 1: minimum printout;\n"
        "             2: extensive printout; 99: debugging printouts\n"
        "       -h\n"
        "             Print this help\n");
}

// The options of later versions take whole words after two dashes, so that
// no letter of the options above is taken from the scripts that use them.
void section_long_options() {
    put("\n6. Long options:\n"
        "       --help\n"
        "             Print this help, as -h\n"
        "       --version\n"
        "             Print the name and version of the program\n"
        "       --threads N\n"
        "             Threads that read and sample the maps, search the roadmap\n"
        "             and the distances and write the contours, 1 to 1024\n"
        "             (default: every core the process may run on); pages and\n"
        "             reports are the same for any N\n"
        "       --center\n"
        "             Put every input on its own particle centre. Each map: the\n"
        "             middle of its box, voxel n/2 (from 0) along each axis of n\n"
        "             voxels, lies at the origin, whatever the header's start or\n"
        "             origin says (maps as EMDB stores them, from index 0). The\n"
        "             models (-p, -q) and the NCS operators: the point c the\n"
        "             operators fix (least squares over all of them) becomes the\n"
        "             origin, the models move by -c and each operator (R, t)\n"
        "             becomes (R, t + Rc - c); operators that fix no one point\n"
        "             within 0.5 A, or no operators, leave the models where their\n"
        "             files put them. A map matrix of -m applies after the\n"
        "             centring: it relates the centred model to the centred map,\n"
        "             its vector an offset between the two centres; the skew\n"
        "             matrix keeps its rotation and loses its vector. The centres\n"
        "             used, and where each came from, are reported on standard\n"
        "             output and standard error\n"
        "       --center-at X Y Z\n"
        "             As --center, with the particle centre of the models given:\n"
        "             X Y Z in A in the frame of the model file. It wins over the\n"
        "             point the operators fix; they are re-centred on it, with a\n"
        "             warning when they do not fix it\n"
        "       --figure\n"
        "             Draw the plot region alone: its grid, axes, marks, contours,\n"
        "             roadmap and colour bar, without the title, the version line and\n"
        "             the information block; the bounding box is tight around them\n"
        "       --dpi resolution\n"
        "             The resolution of a page named .png, dots per inch from 10 to\n"
        "             2400. Default resolution=300\n"
        "       --gs-timeout seconds\n"
        "             The time ghostscript may take to make a .pdf or .png page, 1 to\n"
        "             86400; beyond it ghostscript is stopped and the run ends with\n"
        "             69. Default seconds=600\n"
        "       --colormap name\n"
        "             Colour the gradient of -c 2 to 11 and its bar by a published\n"
        "             map of 256 colours: the sequential viridis, cividis, magma,\n"
        "             inferno, plasma or greys (white to black), or the diverging\n"
        "             rdbu (red, white, blue) for difference maps; any case.\n"
        "             Densities (-c 4, 5) on a sequential map span -dmin to -dmax\n"
        "             as given, -dmin above 0 too; an end not given is the lowest\n"
        "             or highest density of the coloured directions. On rdbu they\n"
        "             are centred on 0 as without a map, each sign to its own end:\n"
        "             by default -MAX(abs(density)) to MAX(abs(density)). Values\n"
        "             beyond the range take the colour of its end (distances, -c 6\n"
        "             to 11, stay blank there, Notice(F)); -c 3, 5, 7, 9 and 11 run\n"
        "             the map the other way. A direction without a sample in the\n"
        "             map (density 0) is left blank. -G and -g do not apply\n"
        "       --bar-title text\n"
        "             Title the colour bar, in Latin-1 (UTF-8 text is converted;\n"
        "             other characters print as ?); \"\" for none. Default with\n"
        "             --colormap: the quantity drawn (density, radius in A or\n"
        "             distance in A, with the Angstrom sign on the page)\n"
        "       --exit-zero\n"
        "             End a complete run with status 0 instead of 1, as make, set -e\n"
        "             and workflow engines expect of a success; every other status\n"
        "             stays as it is\n"
        "     A page named .pdf or .png is written as PDF or PNG: the PostScript\n"
        "     page is made as for any other name and converted by ghostscript (gs),\n"
        "     cropped to its bounding box. The -Q pages put their number before\n"
        "     the suffix (out_001.pdf). Every other name is the PostScript page,\n"
        "     whose %%BoundingBox encloses what it draws.\n"
        "     A page gets its name only once it is written whole; an existing file\n"
        "     of that name is moved to name.1 (or the first free name.N) then.\n"
        "     The page named - (or /dev/stdout, or any name of the file standard\n"
        "     output is) goes down standard output alone, into a pipe to\n"
        "     ghostscript for one: the reports go to standard error.\n");
    std::printf("     A model, matrix or colour file may come through a pipe or a device\n"
                "     (/dev/stdin): it is read up to %lld GiB (a model, or an entry's file\n"
                "     for -m), %lld MiB (an ncs.def) or %lld MiB (a colour file), and\n"
                "     refused beyond. A map must be a regular file.\n",
                MODEL_FILE_LIMIT >> 30, NCS_DEF_LIMIT >> 20, COLOR_FILE_LIMIT >> 20);
}

// What a script can tell from the status alone.
void exit_status() {
    std::printf("\nExit status:\n"
                "       %-5d the run is complete: every page is written\n"
                "       %-5d -h or --help\n"
                "       %-5d the run is complete under --exit-zero\n"
                "       %-5d a usage error: no arguments, an unrecognised option, no file\n"
                "             name (with a map, the name of the output follows it), or a\n"
                "             file name left over after them (options may follow them)\n"
                "       %-5d a page could not be written (a full disk, a quota, a file size\n"
                "             limit, a pipe whose reader went away, ...): the unfinished page\n"
                "             is removed and an earlier file of its name keeps it; the -Q\n"
                "             pages before it stay\n"
                "       %-5d the reports could not all be written to standard output\n"
                "             (nothing is said when its reader went away: talvex -h | head)\n"
                "       %-5d ghostscript (gs), which makes the .pdf and .png pages, is not\n"
                "             installed, failed or ran longer than --gs-timeout: the page is\n"
                "             not written\n"
                "       %-5d the run stopped on an internal error\n"
                "       %-5d not enough memory where no other code covers it\n"
                "       %-5d more atoms in a model or colour file than -a allows (its code\n"
                "             on standard output is %d)\n"
                "       %-5d more symmetry axes than a page holds (its code is %d)\n"
                "       %-5d an NCS operator of the matrix file is not a rotation (scaled,\n"
                "             all zero, flat, a mirror image): it is named, and no page is\n"
                "             written\n"
                "       128+N the run was stopped by signal N (SIGHUP 129, SIGINT 130,\n"
                "             SIGTERM 143): the page it was writing leaves no trace, an\n"
                "             earlier file of its name keeps it, the -Q pages before it stay\n"
                "       other the code of a refusal, on the last line of standard output\n"
                "             after its message; standard error ends with the refusal's reason\n",
                RUN_COMPLETE, 0, RUN_COMPLETE_EXIT_ZERO, USAGE_ERROR, PAGE_NOT_WRITTEN, REPORTS_NOT_WRITTEN, CONVERTER_FAILED,
                INTERNAL_ERROR, OUT_OF_MEMORY, TOO_MANY_ATOMS_STATUS, TOO_MANY_ATOMS, TOO_MANY_AXES_STATUS,
                TOO_MANY_AXES, NOT_A_ROTATION);
}

// The example matrix file must stay one the matrix reader accepts: every
// keyword line starts in column 0.
void tail() {
    put("\nExample of ncs.def:\n"
        "{* skew matrix: puts the particle into the standard orientation *}\n"
        "{+ choice: true false +}\n"
        "{===>} skew_use=true;\n"
        "\n"
        "{===>} skew_matrix=(  1.000000000000  0.000000000000  0.000000000000 )\n"
        "                   (  0.000000000000  1.000000000000  0.000000000000 )\n"
        "                   (  0.000000000000  0.000000000000  1.000000000000 );\n"
        "\n"
        "{===>} skew_vector=(  0.000000000000  0.000000000000  0.000000000000 );\n"
        "\n"
        "{* NCS operator 1 *}\n"
        "{+ choice: true false +}\n"
        "{===>} ncs_op_1=true;\n"
        "\n"
        "{===>} ncs_matrix_1=(  1.000000000000  0.000000000000  0.000000000000 )\n"
        "                    (  0.000000000000  1.000000000000  0.000000000000 )\n"
        "                    (  0.000000000000  0.000000000000  1.000000000000 );\n"
        "\n"
        "{===>} ncs_vector_1=(  0.000000000000  0.000000000000  0.000000000000 );\n"
        "\n"
        "{* NCS operator 2 *}\n"
        "{+ choice: true false +}\n"
        "{===>} ncs_op_2=true;\n"
        "\n"
        "{===>} ncs_matrix_2=(  0.809016994375 -0.309016994375  0.500000000000 )\n"
        "                    (  0.309016994375 -0.500000000000 -0.809016994375 )\n"
        "                    (  0.500000000000  0.809016994375 -0.309016994375 );\n"
        "\n"
        "{===>} ncs_vector_2=(  0.000000000000  0.000000000000  0.000000000000 );\n"
        "\n"
        "{* matrix that places the main map onto the PDB *}\n"
        "{+ choice: true false invert +}\n"
        "{===>} map_use=true;\n"
        "\n"
        "{===>} map_matrix=(  1.000000000000  0.000000000000  0.000000000000 )\n"
        "                  (  0.000000000000  1.000000000000  0.000000000000 )\n"
        "                  (  0.000000000000  0.000000000000  1.000000000000 );\n"
        "\n"
        "{===>} map_vector=(  5.1794  5.7246  4.9068 );\n"
        "\n"
        "{* matrix that places the additional map 0 onto the PDB *}\n"
        "{+ choice: true false +}\n"
        "{===>} map0_use=true;\n"
        "\n"
        "{===>} map0_matrix=(  1.000000000000  0.000000000000  0.000000000000 )\n"
        "                   (  0.000000000000  1.000000000000  0.000000000000 )\n"
        "                   (  0.000000000000  0.000000000000  1.000000000000 );\n"
        "\n"
        "{===>} map0_vector=(  0.000000000000  0.000000000000  0.000000000000 );\n");

    put("\nNormal usages of the program:\n"
        "1. Plot a spherical roadmap for one asymmetric unit with color of radius:\n"
        "   talvex -S 1 -l 0 16 -v 1 -c 3 -dmin 110.0 -dmax 150.0 -s 2 -m ncs.def \\\n"
        "          -D 0.1 -Pbeg 62.0 -Pend 118.0 -Tbeg 55.0 -Tend 95.0 -p CPV.pdb \\\n"
        "          -O color_by_radius.ps\n"
        "\n"
        "2. Roadmap colored by receptor atom to roadmap surface distance:\n"
        "   talvex -b -2.5 -dmin 0.0 -dmax 5.0 -G 0.7 -c 8 -l 5 16 -m ncs.def -v 1 \\\n"
        "          -s 2 -D 0.1 -Pbeg 60.0 -Pend 120.0 -Tbeg 55.0 -Tend 95.0 \\\n"
        "          -q icam.pdb -p cva21_asym.pdb -O color_footprint.ps\n"
        "\n"
        "3. Color the residues listed in color.pdb and contour a difference map:\n"
        "   talvex -S 1 -C 25.0 70.0 5.0 3 1 -c color.pdb -l 0 16 -v 1 -s 2 -D 0.1 \\\n"
        "          -m ncs_cpv_tfr.def -Rbeg 140.0 -Rend 200.0 -Pbeg 62.0 -Pend 118.0 \\\n"
        "          -Tbeg 55.0 -Tend 95.0 -p CPV.pdb cpv_tfr_diff.xplor \\\n"
        "          asym_colorresidue.ps\n"
        "\n"
        "4. Plot the front half sphere with a contour of the map within a radial shell:\n"
        "   talvex -S 1 -s 2 -v 1 -m ncs_cpv_tfr.def -D 0.1 -C 25.0 70.0 5.0 3 1 \\\n"
        "          -C -70.0 -25.0 5.0 5 0 -c 4 -E 1 -e0 cpv_tfr_diff.xplor \\\n"
        "          -R0beg 140.0 -R0end 200.0 -C0 25.0 70.0 5.0 6 16 -Rmod 1 \\\n"
        "          -Rbeg 110.0 -Rend 130.0 -Pbeg 0.0 -Pend 180.0 -Tbeg 0.0 \\\n"
        "          -Tend 180.0 -c contact_color.pdb -p contact.pdb \\\n"
        "          cpv_tfr_diff.xplor 110.0_130.0.ps\n"
        "\n"
        "5. Icosahedrally average the plotted map and only plot the asymmetrix unit:\n"
        "   talvex -S 1 -C 6.0 20.0 2.0 3 1 -C -20.0 -6.0 2.0 5 0 -c 5 -v 1 -s 2 \\\n"
        "          -m ncs_cpv_tfr.def -A 1 -D 0.8 -Rbeg 110.0 -Rend 130.0 \\\n"
        "          -Pbeg 62.0 -Pend 118.0 -Tbeg 55.0 -Tend 95.0 cpv_tfr_diff.xplor \\\n"
        "          110_130_average.ps\n"
        "\n"
        "6. Roadmap colored by the calculated surface potential and receptor contour:\n"
        "   talvex -A 2 -c 4 -Rmod 3 -dmin -5.0 -dmax 5.0 -l 0 16 -m ncs.def -v 1 \\\n"
        "          -s 2 -D 0.1 -Pbeg 60.0 -Pend 120.0 -Tbeg 55.0 -Tend 95.0 \\\n"
        "          -p cva21_xray.pdb -E 1 -A0 2 -e0 diffmap.xplor -R0beg 145.0 \\\n"
        "          -R0end 165.0 -R0mod 1 -C0 80.0 300.0 36.0 2 7 \\\n"
        "          cva21_delphi.xplor charge.ps\n"
        "\n"
        "7. Plot Icosahedral shell instead of radial shell:\n"
        "   talvex -s 2 -m ncs.def -I -Rbeg 900.0 -Rend 1020.0 \\\n"
        "          -C 90.0 162.0 10.0 3 1 pbcv_9A.ccp4 pbcv_i.ps\n"
        "\n"
        "8. Add additional axes, lines and labels:\n"
        "   talvex -c 5 -C -150.0 2000.0 200.0 4 1 -s 2 -sc 12 -ss 10 -sb 0 -sl 7 \\\n"
        "          -m ncs_cpv_tfr.def -Rbeg 150.0 -Rmod 0 -Pbeg 50.0 -Pend 130.0 \\\n"
        "          -Tbeg 50.0 -Tend 130.0 -dmax 2000.0 -dmin -2000.0 \\\n"
        "          -N 2 60.0 70.0 4 12 16 80.0 115.0 6 10 5 \\\n"
        "          -L 1 60.0 70.0 80.0 115.0 0 3 \\\n"
        "          -F 1 115.0 70.0 20 0 \"Happy Chinese New Year\" \\\n"
        "          cpv_tfr_diff.xplor additional.ps\n");

    put("\nOutput file: The output file is in Postscript(ps) format which can be converted\n"
        "             to PDF with ps2pdf of Ghostscript (ps2pdf out.ps out.pdf), or to\n"
        "             PNG with Ghostscript (gs -sDEVICE=png16m -r300 -o out.png out.ps)\n");
}

}  // namespace

HelpSection section_of_code(int code) {
    return code >= 2 && code <= 6 ? static_cast<HelpSection>(code) : HelpSection::SYNOPSIS;
}

void help(const std::string& version, const std::string& last_modified, HelpSection section) {
    banner(version, last_modified);
    if (section == HelpSection::BANNER) return;
    synopsis();
    switch (section) {
    case HelpSection::WHOLE:
        notices();
        put("\nOPTIONS DESCRIPTIONS:\n");
        section_plot_region();
        section_maps();
        section_pdb();
        section_map_and_pdb();
        section_additional();
        section_long_options();
        exit_status();
        tail();
        break;
    case HelpSection::SYNOPSIS:
    case HelpSection::BANNER:
        break;
    case HelpSection::PLOT_REGION:
        section_plot_region();
        break;
    case HelpSection::MAPS:
        section_maps();
        break;
    case HelpSection::PDB:
        section_pdb();
        break;
    case HelpSection::MAP_AND_PDB:
        section_map_and_pdb();
        break;
    case HelpSection::ADDITIONAL:
        section_additional();
        section_long_options();
        break;
    }
    std::fflush(stdout);
}

}  // namespace talvex
