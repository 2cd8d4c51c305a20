#include "control/help.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "support/test_support.h"

using talvex::HelpSection;

namespace {

std::string help_text(HelpSection section, const std::string& version = "4.2",
                      const std::string& date = "04/05/2008") {
    return talvex_test::capture_stdout([&] { talvex::help(version, date, section); });
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Each section prints the banner, then stops or adds exactly its own parts.
TEST(Help, SectionsPrintTheirParts) {
    const char* const markers[] = {
        "TALVEX : Capsid Surface Projection Plot",
        "SYNOPSIS  :",
        "Notice(A)",
        "1. Opitions define the plot region:",
        "2. Options for the maps",
        "3. Options for the PDB(Roadmap)",
        "4. Options for both map and PDB above:",
        "5. Additional options:",
        "Exit status:",
        "Example of ncs.def:",
    };
    struct Case {
        HelpSection section;
        const char* shown;  // one flag per marker
    };
    const Case cases[] = {
        {HelpSection::WHOLE, "1111111111"},       {HelpSection::SYNOPSIS, "1100000000"},
        {HelpSection::PLOT_REGION, "1101000000"}, {HelpSection::MAPS, "1100100000"},
        {HelpSection::PDB, "1100010000"},         {HelpSection::MAP_AND_PDB, "1100001000"},
        {HelpSection::ADDITIONAL, "1100000100"},  {HelpSection::BANNER, "1000000000"},
    };
    for (const Case& c : cases) {
        const std::string out = help_text(c.section);
        for (int m = 0; m < 10; ++m) {
            const bool expected = c.shown[m] == '1';
            EXPECT_EQ(out.find(markers[m]) != std::string::npos, expected)
                << "section " << static_cast<int>(c.section) << ", marker \"" << markers[m] << "\"";
        }
    }

    // The full manual keeps the reading order: notices, sections 1 to 5, the
    // exit statuses, tail.
    const std::string full = help_text(HelpSection::WHOLE);
    size_t previous = 0;
    for (const char* marker : markers) {
        const size_t at = full.find(marker);
        EXPECT_GE(at, previous) << marker;
        previous = at;
    }
}

// A refusal code names the section that covers it; any other code (none
// comes from the parser) shows the synopsis alone.
TEST(Help, RefusalCodesPickTheirSection) {
    struct Case {
        int code;
        HelpSection section;
    };
    const Case cases[] = {
        {2, HelpSection::PLOT_REGION}, {3, HelpSection::MAPS},     {4, HelpSection::PDB},
        {5, HelpSection::MAP_AND_PDB}, {6, HelpSection::ADDITIONAL}, {0, HelpSection::SYNOPSIS},
        {1, HelpSection::SYNOPSIS},    {7, HelpSection::SYNOPSIS},   {-1, HelpSection::SYNOPSIS},
    };
    for (const Case& c : cases) EXPECT_EQ(talvex::section_of_code(c.code), c.section) << c.code;
}

// The statuses a script reads are the ones the run ends with; -h itself
// never reads as a refusal to a script looking for "error code".
TEST(Help, ListsTheExitStatuses) {
    const std::string out = help_text(HelpSection::WHOLE);
    const size_t begin = out.find("\nExit status:\n");
    ASSERT_NE(begin, std::string::npos);
    const std::string part = out.substr(begin, out.find("\nExample of ncs.def:") - begin);
    struct Case {
        int code;
        const char* says;
    } cases[] = {
        {talvex::RUN_COMPLETE, "the run is complete"},
        {0, "-h or --help"},
        {talvex::RUN_COMPLETE_EXIT_ZERO, "the run is complete under --exit-zero"},
        {talvex::USAGE_ERROR, "a usage error"},
        {talvex::PAGE_NOT_WRITTEN, "a page could not be written"},
        {talvex::REPORTS_NOT_WRITTEN, "the reports could not all be written"},
        {talvex::INTERNAL_ERROR, "the run stopped on an internal error"},
        {talvex::OUT_OF_MEMORY, "not enough memory"},
        {talvex::TOO_MANY_ATOMS_STATUS, "more atoms in a model or colour file than -a allows"},
        {talvex::TOO_MANY_AXES_STATUS, "more symmetry axes than a page holds"},
    };
    for (const Case& c : cases) {
        char line[64];
        std::snprintf(line, sizeof line, "\n       %-5d %s", c.code, c.says);
        EXPECT_NE(part.find(line), std::string::npos) << line;
    }
    EXPECT_NE(part.find("\n       128+N the run was stopped by signal N (SIGHUP 129, SIGINT 130,\n"), std::string::npos);
    EXPECT_EQ(out.find("error code"), std::string::npos);
    // The two codes above 255 end with their statuses, every other code with itself.
    EXPECT_EQ(talvex::exit_status_of(talvex::TOO_MANY_ATOMS), 231);
    EXPECT_EQ(talvex::exit_status_of(talvex::TOO_MANY_AXES), 244);
    for (int code = 0; code <= 255; ++code) EXPECT_EQ(talvex::exit_status_of(code), code);
}

TEST(Help, BannerIsARuleAndSeventeenLines) {
    const std::vector<std::string> banner = lines_of(help_text(HelpSection::BANNER));
    ASSERT_EQ(banner.size(), 18u);
    EXPECT_EQ(banner[0], std::string(79, '*'));
    EXPECT_NE(banner[1].find("TALVEX : Capsid Surface Projection Plot"), std::string::npos);
    EXPECT_NE(banner[2].find("Version 4.2"), std::string::npos);
    EXPECT_NE(banner[3].find("Last Modified 04/05/2008"), std::string::npos);
    const std::vector<std::string> other = lines_of(help_text(HelpSection::BANNER, "5.0b", "12/31/2019"));
    ASSERT_EQ(other.size(), 18u);
    EXPECT_NE(other[2].find("Version 5.0b"), std::string::npos);
    EXPECT_NE(other[3].find("Last Modified 12/31/2019"), std::string::npos);
    EXPECT_NE(banner[5].find("DESCRIPTION:    The program reads in spherical virus electron"),
              std::string::npos);
    EXPECT_NE(banner[13].find("and colored in various way."), std::string::npos);
}

TEST(Help, FillsInTheDefaults) {
    const std::string out = help_text(HelpSection::WHOLE);
    for (const char* expected : {
             "Plot start with begX in Angstrom, default -3.402823E+38\n",
             "Plot start with endX in Angstrom, default 3.402823E+38\n",
             "       -Zbeg[in] begZ\n",
             "Define the maximum_atom_number,default is 500000\n",
             "Define the maximum matrix number, default is 100\n",
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(talvex_test::count_of(out, "default -3.402823E+38"), 3);
    EXPECT_EQ(talvex_test::count_of(out, "default 3.402823E+38"), 3);
}

// Entries as the manual lays them out: the words and values, the lines
// below them, the lists of colours and line types drawn from the colour
// table, a usage over several lines, a notice after its entry; the rows the
// parser alone reads (-s with any other letter, -RXmod of an additional map)
// have no entry.
TEST(Help, EntriesAreLaidOutAsTheManualWritesThem) {
    const std::string out = help_text(HelpSection::WHOLE);
    for (const char* expected : {
             "\n       -C[X] contour_start contour_end contour_step line_type color\n"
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
             "       -t tick_label_size tick_label_color\n",
             "\n       -L line_number line(1)_theta_start line(1)_phi_start\n"
             "          line(1)_theta_end line(1)_phi_end line(1)_color line(1)_line_type\n",
             "                  = 3: only the radius from the atoms of the PDB will be plot\n"
             "Notice(C): With Rmod = 0 the summed densities have a larger dynamic range,\n",
             "\n       -eX mapfilename\n             Input the additional map X from mapfilename,\n",
             "\n       -Q\n             In addition to the original plot",
             "\n       --center-at X Y Z\n",
             "             Only used for coloring as color mode 6 to 11\n",
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(talvex_test::count_of(out, "\n       -R[X]mod[e] Rmod\n"), 1);
    EXPECT_EQ(out.find("-s*"), std::string::npos);
}

// The example has to be a matrix file the reader takes: keyword lines start
// in column 0, and the line after the third row of a skew or map matrix is
// consumed by the reader, so it must not be the vector keyword.
TEST(Help, NcsDefExampleIsReadable) {
    const std::string out = help_text(HelpSection::WHOLE);
    const size_t begin = out.find("Example of ncs.def:\n");
    const size_t end = out.find("\nNormal usages of the program:\n");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::vector<std::string> example = lines_of(out.substr(begin, end - begin));

    const char* const keywords[] = {
        "{===>} skew_use=true;",
        "{===>} skew_matrix=(  1.000000000000  0.000000000000  0.000000000000 )",
        "{===>} skew_vector=(  0.000000000000  0.000000000000  0.000000000000 );",
        "{===>} ncs_op_1=true;",
        "{===>} ncs_matrix_1=(  1.000000000000  0.000000000000  0.000000000000 )",
        "{===>} ncs_vector_1=(  0.000000000000  0.000000000000  0.000000000000 );",
        "{===>} ncs_op_2=true;",
        "{===>} ncs_matrix_2=(  0.809016994375 -0.309016994375  0.500000000000 )",
        "{===>} ncs_vector_2=(  0.000000000000  0.000000000000  0.000000000000 );",
        "{===>} map_use=true;",
        "{===>} map_matrix=(  1.000000000000  0.000000000000  0.000000000000 )",
        "{===>} map_vector=(  5.1794  5.7246  4.9068 );",
        "{===>} map0_use=true;",
        "{===>} map0_matrix=(  1.000000000000  0.000000000000  0.000000000000 )",
        "{===>} map0_vector=(  0.000000000000  0.000000000000  0.000000000000 );",
    };
    size_t at = 0;  // keywords must come in the reader's search order
    for (const char* keyword : keywords) {
        size_t i = at;
        while (i < example.size() && example[i] != keyword) ++i;
        ASSERT_LT(i, example.size()) << "missing or out of order: " << keyword;
        at = i + 1;
    }

    EXPECT_NE(out.find("                    (  0.309016994375 -0.500000000000 -0.809016994375 )\n"
                       "                    (  0.500000000000  0.809016994375 -0.309016994375 );\n"),
              std::string::npos);
    EXPECT_NE(out.find("{+ choice: true false invert +}\n{===>} map_use=true;\n"), std::string::npos);

    for (const char* matrix : {"{===>} skew_matrix=", "{===>} map_matrix=", "{===>} map0_matrix="}) {
        size_t i = 0;
        while (i < example.size() && example[i].rfind(matrix, 0) != 0) ++i;
        ASSERT_LT(i + 3, example.size()) << matrix;
        EXPECT_EQ(example[i + 3].find("{===>}"), std::string::npos)
            << "the line after the third row of " << matrix << " is consumed by the reader";
    }
}
