// The roadmap of a real capsid (porcine circovirus 2, PDB 3R0R) drawn by the
// built program, and the refusals of its inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

void expect_renders(const std::string& path) {
    std::string log;
    EXPECT_TRUE(gs_renders(path, &log)) << path << "\n" << log;
}

TEST(Roadmap, WholeRegionOfARealCapsidWithLabels) {
    TempDir dir;
    const std::string pdb = data_path("3r0r.pdb");
    const RunResult r = run_talvex(
        {"-O", "-p", pdb, "-m", data_path("3r0r_ncs.def"), "-l", "0", "16", "-s", "2", "-D", "0.5", "out.ps"},
        dir.path());
    ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
    EXPECT_NE(r.out.find("*******************   PDB Input    *******************\nInput PDB file: " + pdb +
                         "\nNumber of Atoms: 1594\n"),
              std::string::npos)
        << r.out.substr(0, 3000);
    EXPECT_NE(r.out.find("************* Spherical Roadmap **********************\nNumber of Atoms: "),
              std::string::npos);
    const std::string ps = read_file(dir.file("out.ps"));
    const size_t borders = ps.find("%% Start drawing the border of each residue\n");
    const size_t labels = ps.find("%% Start labeling the residue\n");
    const size_t grid = ps.find("%% Draw the Grids\n");
    ASSERT_NE(borders, std::string::npos);
    ASSERT_NE(labels, std::string::npos);
    EXPECT_LT(borders, labels);
    EXPECT_LT(labels, grid);  // the grid and the axes lie over the roadmap
    EXPECT_GT(count_of(ps, " stroke\n"), 1000);
    EXPECT_GT(count_of(ps, ") show\n"), 100);
    // The information block names the model; a long path is shortened to the column,
    // keeping the file name.
    const size_t named = ps.find(" ( Input PDB file: ");
    ASSERT_NE(named, std::string::npos);
    EXPECT_EQ(ps.substr(ps.find('\n', named) - 14, 15), "3r0r.pdb) show\n");
    EXPECT_FALSE(has_bad_number(ps));
    expect_renders(dir.file("out.ps"));
}

TEST(Roadmap, SurfaceModesAndTheDensityTable) {
    TempDir dir;
    const std::string pdb = data_path("3r0r.pdb");
    for (const char* mode : {"1", "2", "3"}) {
        const RunResult r = run_talvex({"-v", "2", "-rmod", mode, "-D", "5", "-p", pdb, "-m",
                                        data_path("3r0r_ncs_ideal.def"), "-O", std::string("mode") + mode + ".ps"},
                                       dir.path());
        ASSERT_EQ(r.status, 1) << mode << "\n" << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find("   Theta     Phi     Radius  Residue/No.  Atom / No.     X        Y        Z     SYMM"
                             "    Density  \n"),
                  std::string::npos);
        expect_renders(dir.file(std::string("mode") + mode + ".ps"));
    }
}

TEST(Roadmap, UnusableAtomInputsEndTheRunWithTheirCodes) {
    TempDir dir;
    write_file(dir.file("empty.pdb"), "REMARK nothing here\nHETATM    1  O   HOH A   1      10.000  10.000  10.000  1.00 20.00\n");
    write_file(dir.file("two.pdb"),
               "ATOM      1  N   ALA A   1      10.000  10.000  10.000  1.00 20.00           N\n"
               "ATOM      2  CA  ALA A   1      11.000  10.000  10.000  1.00 20.00           C\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
        int code;
    } cases[] = {
        {{"-p", "missing.pdb", "-O", "o.ps"}, "Can not open the PDB file of missing.pdb\nerror code 2\n", 2},
        {{"-p", ".", "-O", "o.ps"}, "Can not open the PDB file of .\nerror code 2\n", 2},
        {{"-q", "two.pdb", "-O", "o.ps"}, "Can not open the PDB file of", 2},
        {{"-p", "empty.pdb", "-O", "o.ps"}, "Zero atom was read from the PDB file empty.pdb, Aborting!!!\nerror code 17\n", 17},
        {{"-a", "1", "-p", "two.pdb", "-O", "o.ps"}, "Exceed the maximum atom number of 1, Aborting!!!!\n", 999},
        {{"-c", "colors.pdb", "-p", "two.pdb", "-O", "o.ps"}, "Can not open the input file of colors.pdb\nerror code 7\n", 7},
        {{"-c", "empty.pdb", "-p", "two.pdb", "-O", "o.ps"}, "Zero atom was read from the file empty.pdb, Aborting!!!\nerror code 17\n", 17},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-v", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_talvex(args, dir.path());
        // The process status keeps the low eight bits of the code (999 ends as 231).
        EXPECT_EQ(r.status, c.code & 0xff) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("error code " + std::to_string(c.code) + "\n"), std::string::npos) << r.out;
        EXPECT_FALSE(file_exists(dir.file("o.ps")));
    }

    // Atoms outside the plot region: the run goes on and says so.
    const RunResult r = run_talvex({"-v", "0", "-p", "two.pdb", "-Tbeg", "120", "-O", "far.ps"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("No atom was found in the range!!!\nNo Spherical Roadmap was plotted!!!\n"),
              std::string::npos);
    expect_renders(dir.file("far.ps"));
}

}  // namespace
