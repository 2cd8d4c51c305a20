/*
 * Prints the program's manual to standard output: a banner with the figure and the description
 * beside it, the synopsis, and the option entries, which are built from option_table() rows rather
 * than written out here. help() chooses how much is printed: the banner alone, the banner and
 * synopsis, one or two option sections, or the whole manual with notices, every section, the exit
 * codes, an example matrix file and example runs. Each entry fills its placeholders from the row
 * and from the colour and line-type tables. All output goes through stdout's stdio buffer, which
 * help() flushes at its end.
 */
#include "control/help.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "control/command_line_options.h"
#include "control/inputs.h"
#include "core/fatal.h"
#include "plot/colors.h"

namespace talvex {

namespace {

// Everything goes through stdio so that the manual interleaves correctly
// with the reports the run prints with printf.
void put(const char* text) {
    // fputs adds no newline and reads no format, so each text passed here carries its own line
    // ends and its percent signs print as written.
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
// Counted from the array, so a line added to DESCRIPTION needs no other change; lines that would
// fall past FIGURE_LINES are never printed, because the banner's loop runs over the figure only.
constexpr int DESCRIPTION_LINES = sizeof DESCRIPTION / sizeof DESCRIPTION[0];

void banner(const std::string& version, const std::string& last_modified) {
    put("*******************************************************************************\n");
    for (int i = 0; i < FIGURE_LINES; ++i) {
        const char* figure = FIGURE[i];
        if (i == 0) {
            // %-*s takes the width before the string and pads the figure on its right: the
            // 8-column "       o" gets 10 spaces, so the title starts in column 18.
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

// The headings of the option sections, in their order.
struct SectionHeading {
    HelpSection section;
    const char* heading;
};
// help() prints the whole manual's sections in this order; a section missing here gets no heading
// and is left out of the whole manual, although section() can still print its entries.
const SectionHeading SECTIONS[] = {
    {HelpSection::PLOT_REGION, "1. Opitions define the plot region:"},
    {HelpSection::MAPS, "2. Options for the maps"},
    {HelpSection::PDB, "3. Options for the PDB(Roadmap)"},
    {HelpSection::MAP_AND_PDB, "4. Options for both map and PDB above:"},
    {HelpSection::ADDITIONAL, "5. Additional options:"},
    {HelpSection::LONG_OPTIONS, "6. Long options:"},
};

// The line types of the colour table's file, one a line under the first.
std::string line_type_list() {
    // The first line starts with "line_type " and the others with ten spaces, the same width, so
    // every "=" lines up; type 1, for instance, prints "line_type =1: " followed by its name.
    std::string list;
    for (int t = 1; t <= LINE_TYPE_COUNT; ++t)
        list += std::string(t == 1 ? "line_type " : "          ") + "=" + std::to_string(t) + ": " +
                line_type_name(t) + "\n";
    return list;
}

// The colour table, three to a line.
std::string color_list() {
    std::string list;
    for (int c = 0; c < COLOR_COUNT; ++c) {
        const bool last = c == COLOR_COUNT - 1;
        char entry[32];
        // An entry is "=", the index and its colon left-justified in three columns, a space, the
        // name, and ';', or '.' for the last; index 5 gives "=5:  " and the name. snprintf returns
        // the length it meant to write, even when 32 bytes cut the entry short.
        const int length = std::snprintf(entry, sizeof entry, "=%-3s %s%c", (std::to_string(c) + ":").c_str(),
                                         color_name(c), last ? '.' : ';');
        // Every third entry opens a line: the first with "color " and the others with six spaces,
        // the same width, so the entries line up in columns.
        if (c % 3 == 0) list += c == 0 ? "color " : "      ";
        // The third entry of a line and the last entry end the line; the others are padded to 14
        // columns, and std::max gives an entry of 14 or more columns no padding instead of a
        // negative count.
        if (c % 3 == 2 || last)
            list += std::string(entry) + "\n";
        else
            list += std::string(entry) + std::string(static_cast<size_t>(std::max(0, 14 - length)), ' ');
    }
    return list;
}

std::string replaced(std::string text, const std::string& key, const std::string& by) {
    // The search resumes after the inserted text, so a replacement that contains the key is not
    // searched again: replacing "{default}" with "{default}!" makes one replacement per key in the
    // original text.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size()))
        text.replace(at, key.size(), by);
    return text;
}

// One option's entry: its words and values, its lines indented below them,
// and any notice that follows it.
void entry(const OptionRow& row) {
    const std::string usage = row.usage_line();
    // A space separates the words from their values only when usage_line() returns any, so an
    // option that takes no values gets no trailing space.
    std::printf("       %s%s%s\n", row.words.c_str(), usage.empty() ? "" : " ", usage.c_str());
    std::string text = row.help;
    // {default} is filled only for rows that have shown_default; in a row without one the
    // placeholder stays as written.
    if (row.shown_default) text = replaced(text, "{default}", row.shown_default());
    // Both lists are built for every entry, whether or not its text holds their placeholders.
    text = replaced(replaced(text, "{line types}", line_type_list()), "{colors}", color_list());
    // Prints the text one line at a time, each indented 13 columns, six more than the option's
    // words; the inserted lists end in newlines, so each of their lines gets the indent too. A
    // text ending in a newline leaves at equal to its size, so no empty line follows.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        std::printf("             %s\n", text.substr(at, end - at).c_str());
        at = end + 1;
    }
    // The note goes out exactly as written, with no indent and no newline added, so its own
    // newlines decide its lines.
    put(row.note.c_str());
}

// What the long options' section adds about pages and piped inputs.
void long_options_tail() {
    // Written with put, so %%BoundingBox comes out with both percent signs, the spelling the
    // PostScript comment uses.
    put("     A page named .pdf or .png is written as PDF or PNG: the PostScript\n"
        "     page is made as for any other name and converted by ghostscript (gs),\n"
        "     cropped to its bounding box. The -Q pages put their number before\n"
        "     the suffix (out_001.pdf). Every other name is the PostScript page,\n"
        "     whose %%BoundingBox encloses what it draws.\n"
        "     A page gets its name only once it is written whole; an existing file\n"
        "     of that name is moved to name.1 (or the first free name.N) then.\n"
        "     The page named - (or /dev/stdout, or any name of the file standard\n"
        "     output is) goes down standard output alone, into a pipe to\n"
        "     ghostscript for one: the reports go to standard error.\n");
    // printf reads this format, so each limit is shown in whole units: >> 30 divides a byte count
    // by 2^30 and >> 20 by 2^20, rounding down, so 3 GiB plus one byte prints 3.
    std::printf("     A model, matrix or colour file may come through a pipe or a device\n"
                "     (/dev/stdin): it is read up to %lld GiB (a model, or an entry's file\n"
                "     for -m), %lld MiB (an ncs.def) or %lld MiB (a colour file), and\n"
                "     refused beyond. A map must be a regular file.\n",
                MODEL_FILE_LIMIT >> 30, NCS_DEF_LIMIT >> 20, COLOR_FILE_LIMIT >> 20);
}

// A section's heading and the entries of its options, in the table's order.
void section(HelpSection shown) {
    // A section that has no heading in SECTIONS still prints its entries, with nothing before
    // them.
    for (const SectionHeading& s : SECTIONS)
        if (s.section == shown) std::printf("\n%s\n", s.heading);
    // Rows with empty help are left out, and the entries come in option_table()'s order, filtered
    // to this section.
    for (const OptionRow& row : option_table())
        if (row.section == shown && !row.help.empty()) entry(row);
    // The notes on pages and piped inputs follow the long options wherever they are printed:
    // alone, after ADDITIONAL, or in the whole manual.
    if (shown == HelpSection::LONG_OPTIONS) long_options_tail();
}

// What a script can tell from the status alone.
void exit_status() {
    // The arguments follow the format's order, fourteen in all: the -h line takes a literal 0, and
    // the atom and axis lines each take a second code after their status, so a new line needs its
    // value at the same place.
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

    // Each "\\\n" prints a backslash at the end of the line, so the example commands continue over
    // lines as a shell reads them.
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

    // The last lines of the whole manual; no shorter choice in help() prints tail().
    put("\nOutput file: The output file is in Postscript(ps) format which can be converted\n"
        "             to PDF with ps2pdf of Ghostscript (ps2pdf out.ps out.pdf), or to\n"
        "             PNG with Ghostscript (gs -sDEVICE=png16m -r300 -o out.png out.ps)\n");
}

}  // namespace

HelpSection section_of_code(int code) {
    // Codes 2 to 6 become the HelpSection with that same value, so code 4 gives the section whose
    // value is 4; any other code, including 0, 1, 7 or a negative one, gives SYNOPSIS.
    return code >= 2 && code <= 6 ? static_cast<HelpSection>(code) : HelpSection::SYNOPSIS;
}

void help(const std::string& version, const std::string& last_modified, HelpSection section_shown) {
    // The banner is printed for every choice, SYNOPSIS included.
    banner(version, last_modified);
    // BANNER stops after the stars and the figure, before the synopsis.
    if (section_shown == HelpSection::BANNER) return;
    synopsis();
    switch (section_shown) {
    case HelpSection::WHOLE:
        notices();
        put("\nOPTIONS DESCRIPTIONS:\n");
        // The whole manual prints every section in SECTIONS' order, each under its heading.
        for (const SectionHeading& s : SECTIONS) section(s.section);
        exit_status();
        tail();
        break;
    // SYNOPSIS shows the banner and the synopsis only; BANNER never reaches this case, because of
    // the return above.
    case HelpSection::SYNOPSIS:
    case HelpSection::BANNER:
        break;
    case HelpSection::PLOT_REGION:
    case HelpSection::MAPS:
    case HelpSection::PDB:
    case HelpSection::MAP_AND_PDB:
    case HelpSection::LONG_OPTIONS:
        section(section_shown);
        break;
    // ADDITIONAL is followed by the long options, so both sections appear.
    case HelpSection::ADDITIONAL:
        section(HelpSection::ADDITIONAL);
        section(HelpSection::LONG_OPTIONS);
        break;
    }
    // Flushed so that the whole manual is out before anything the caller writes next, or before
    // the program ends.
    std::fflush(stdout);
}

}  // namespace talvex
