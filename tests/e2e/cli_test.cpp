// The built program run as a user runs it: stdout, exit status, the files it
// writes, and every page rendered by ghostscript.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

const char* LIMITS_DEFAULT =
    "*******************   Limitation   *******************\n"
    "delta_R     : -340282346638528859811704183484516925440.000000\n"
    "begPhi is   : 0.000000\n"
    "endPhi is   : 180.000000\n"
    "begTheta is : 0.000000\n"
    "endTheta is : 180.000000\n"
    "Angle Step size        : 1.000000\n"
    "Number of Phi          : 181\n"
    "Number of Theta        : 181\n";

const char* END_LINE = "*******************      End       *******************\n";

void expect_renders(const std::string& path) {
    std::string log;
    EXPECT_TRUE(gs_renders(path, &log)) << path << "\n" << log;
}

TEST(Run, DefaultPageWithoutMap) {
    TempDir dir;
    const RunResult r = run_talvex({"-O", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, "");
    // Clock lines and banner first, then the limits report, then the end.
    EXPECT_EQ(r.out.rfind("Started at ", 0), 0u);
    EXPECT_NE(r.out.find("\nCPU Time: "), std::string::npos);
    EXPECT_NE(r.out.find("TALVEX : Capsid Surface Projection Plot"), std::string::npos);
    EXPECT_NE(r.out.find(std::string(LIMITS_DEFAULT) + END_LINE + "Ended at "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SYNOPSIS"), std::string::npos);  // the start banner has no synopsis

    const std::string ps = read_file(dir.file("out.ps"));
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: ", 0), 0u);
    for (const char* section : {"%% End of Common Header", "%% Print Title", "%% Put Informations",
                                "%% Draw the Grids", "%% Draw the arrow of Theta", "%% End of Drawing the Grids"}) {
        EXPECT_NE(ps.find(section), std::string::npos) << section;
    }
    EXPECT_NE(ps.find(" (Output Filename: out.ps) show\n"), std::string::npos);
    EXPECT_EQ(ps.substr(ps.size() - 10), " showpage\n");
    EXPECT_FALSE(has_bad_number(ps));
    expect_renders(dir.file("out.ps"));
}

TEST(Run, QuietRunPrintsOnlyTheLimitsReportAndTheEnd) {
    TempDir dir;
    const RunResult r = run_talvex({"-v", "0", "-O", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(LIMITS_DEFAULT) + END_LINE);
}

TEST(Run, ExistingOutputIsMovedAsideNeverOverwritten) {
    TempDir dir;
    write_file(dir.file("out.ps"), "first\n");
    write_file(dir.file("out.ps.1"), "older\n");
    ASSERT_EQ(run_talvex({"-v", "0", "-O", "out.ps"}, dir.path()).status, 1);
    EXPECT_EQ(read_file(dir.file("out.ps.1")), "older\n");
    EXPECT_EQ(read_file(dir.file("out.ps.2")), "first\n");
    const std::string page = read_file(dir.file("out.ps"));
    ASSERT_EQ(run_talvex({"-v", "0", "-O", "out.ps"}, dir.path()).status, 1);
    EXPECT_EQ(read_file(dir.file("out.ps.3")), page);
    EXPECT_FALSE(file_exists(dir.file("out.ps.4")));

    // An unreadable existing file is moved too, never truncated.
    write_file(dir.file("locked.ps"), "keep\n");
    chmod(dir.file("locked.ps").c_str(), 0);
    ASSERT_EQ(run_talvex({"-v", "0", "-O", "locked.ps"}, dir.path()).status, 1);
    chmod(dir.file("locked.ps.1").c_str(), 0644);
    EXPECT_EQ(read_file(dir.file("locked.ps.1")), "keep\n");
}

// A pipe or device named as the output is written to, never moved aside.
TEST(Run, OutputToAPipeIsWrittenInPlace) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("page.fifo").c_str(), 0644), 0);
    const std::string reader = "cat '" + dir.file("page.fifo") + "' > '" + dir.file("copy.ps") + "'";
    FILE* cat = popen(reader.c_str(), "r");
    ASSERT_NE(cat, nullptr);
    const RunResult r = run_talvex({"-v", "0", "-O", "page.fifo"}, dir.path());
    pclose(cat);
    EXPECT_EQ(r.status, 1);
    struct stat st;
    ASSERT_EQ(stat(dir.file("page.fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(file_exists(dir.file("page.fifo.1")));
    // A pipe cannot be written over: the header says the bounding box is at
    // the end, and it is.
    const std::string ps = read_file(dir.file("copy.ps"));
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)", 0), 0u);
    const size_t trailer = ps.find(" showpage\n%%Trailer\n%%BoundingBox: ");
    ASSERT_NE(trailer, std::string::npos);
    EXPECT_NE(ps.find("\n%%HiResBoundingBox: ", trailer), std::string::npos);
    EXPECT_EQ(ps.back(), '\n');
}

// A page no run could write is refused before any input is read, with the
// system's reason on standard error, and nothing is touched.
TEST(Run, OutputThatCannotBeWrittenIsRefused) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);  // another user's run looks into it
    mkdir(dir.file("adir").c_str(), 0755);
    mkdir(dir.file("locked").c_str(), 0555);
    mkdir(dir.file("ro").c_str(), 0755);
    write_file(dir.file("plain"), "plain\n");
    const bool root = geteuid() == 0;
    // Root writes into any directory but a read-only one; another user,
    // which root can run the program as, meets the permissions.
    const bool read_only = root && mount("tmpfs", dir.file("ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    RunSetup as_nobody;
    if (root) as_nobody.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const struct Case {
        const char* page;
        const char* reason;
        bool another_user;
    } cases[] = {
        {"adir", "Is a directory", false},
        {"adir/", "Is a directory", false},
        {"plain/out.ps", "Not a directory", false},
        {"missing/out.ps", "No such file or directory", false},
        {"locked/out.ps", "Permission denied", true},
        {"ro/out.ps", "Read-only file system", false},
    };
    const std::vector<std::string> before = names_in(dir.path());
    for (const Case& c : cases) {
        if (std::string(c.page) == "ro/out.ps" && !read_only) {
            std::printf("skipped without root: a page on a read-only file system\n");
            continue;
        }
        const RunResult r = run_talvex({data_path("emd_3197.mrc"), c.page}, dir.path(), c.another_user ? as_nobody : RunSetup{});
        EXPECT_EQ(r.status, 3) << c.page << r.out;
        EXPECT_NE(r.out.find(std::string("Can not open the output file of ") + c.page + "\nerror code 3\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Map Input"), std::string::npos) << "the map was read first: " << c.page;
        EXPECT_EQ(r.err, std::string("talvex: Can not open the output file of ") + c.page + ": " + c.reason +
                             " (error code 3)\n");
    }
    if (read_only) umount2(dir.file("ro").c_str(), MNT_DETACH);
    EXPECT_EQ(names_in(dir.path()), before);
    for (const char* sub : {"adir", "locked", "ro"}) EXPECT_EQ(names_in(dir.file(sub)), std::vector<std::string>{}) << sub;
    EXPECT_EQ(read_file(dir.file("plain")), "plain\n");

    const std::string long_name(256, 'a');
    RunResult r = run_talvex({"-v", "0", "-O", long_name}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("longer than 255 characters"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file(long_name)));

    // 255 characters fit, but not with the backup suffix.
    const std::string just(255, 'b');
    write_file(dir.file(just), "old\n");
    r = run_talvex({"-v", "0", "-O", just}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(read_file(dir.file(just)), "old\n");
    EXPECT_EQ(names_in(dir.path()).size(), before.size() + 1);
}

TEST(Run, RegionsStepsAndConventionsGiveRenderablePages) {
    struct Case {
        std::vector<std::string> args;
        int numPhi, numTheta;
    };
    const Case cases[] = {
        {{"-S", "2"}, 181, 181},
        {{"-S", "2", "-Pbeg", "180", "-Pend", "360"}, 181, 181},
        {{"-Pbeg", "62", "-Pend", "118", "-Tbeg", "55", "-Tend", "95", "-D", "0.1"}, 561, 401},
        {{"-Pbeg", "0", "-Pend", "90", "-D", "0.5"}, 181, 361},
        {{"-Pbeg", "180", "-Pend", "360", "-t", "10", "1"}, 181, 181},
        {{"-D", "3"}, 61, 61},
        {{"-D", "15"}, 13, 13},
        {{"-D", "200"}, 2, 2},
        {{"-Pbeg", "40", "-Pend", "41", "-Tbeg", "10", "-Tend", "11"}, 2, 2},
        {{"-Pbeg", "90", "-Pend", "90", "-Tbeg", "90", "-Tend", "90"}, 1, 1},
        {{"-S", "0", "-Tbeg", "150", "-Tend", "180", "-Pbeg", "0", "-Pend", "360", "-D", "2"}, 181, 16},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"-v", "0", "-O"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("page.ps");
        const RunResult r = run_talvex(args, dir.path());
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        EXPECT_EQ(r.status, 1) << label << r.out;
        EXPECT_NE(r.out.find("Number of Phi          : " + std::to_string(c.numPhi) + "\n"), std::string::npos) << label;
        EXPECT_NE(r.out.find("Number of Theta        : " + std::to_string(c.numTheta) + "\n"), std::string::npos)
            << label;
        const std::string ps = read_file(dir.file("page.ps"));
        EXPECT_FALSE(has_bad_number(ps)) << label;
        expect_renders(dir.file("page.ps"));
    }
}

TEST(Run, CommandLineRefusalsShowTheirHelpSection) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
        const char* section;  // heading of the help section shown
        int code;
    };
    const Case cases[] = {
        {{"-D", "0", "-O", "x.ps"}, "-D option error, delta_angle must be a number above zero\n",
         "1. Opitions define the plot region:", 2},
        {{"-Pbeg"}, "-Pbeg option error\n", "1. Opitions define the plot region:", 2},
        {{"-A", "3", "-O", "x.ps"}, "-A out of range\n", "2. Options for the maps", 3},
        {{"-p"}, "-p option error\n", "3. Options for the PDB(Roadmap)", 4},
        {{"-c", "12", "-O", "x.ps"}, "-c option out of range\n", "4. Options for both map and PDB above:", 5},
        {{"-N", "1", "10"}, "-N option error, #1 axis phi missing\n", "5. Additional options:", 6},
        {{"-Pbeg", "100", "-Pend", "50", "-O", "x.ps"}, "The plot region is empty",
         "1. Opitions define the plot region:", 2},
        {{"-E", "2", "-e1", "b.map", "-O", "x.ps"}, "Additional map 0 has no file name, please use -e0 to give one\n",
         "2. Options for the maps", 3},
        // A value that is not wholly a number (letter O for zero).
        {{"-Rend", "1O0", "-O", "x.ps"}, "-Rend option error\n", "2. Options for the maps", 3},
        {{"-D", "", "-O", "x.ps"}, "-D option error\n", "1. Opitions define the plot region:", 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const RunResult r = run_talvex(c.args, dir.path());
        EXPECT_EQ(r.status, c.code) << c.message;
        // Refusals of the parser come first; those of the whole request after the start banner.
        const size_t at = r.out.find(c.message);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_NE(r.out.find("SYNOPSIS  :", at), std::string::npos) << c.message;
        EXPECT_NE(r.out.find(c.section, at), std::string::npos) << c.message;
        EXPECT_EQ(r.out.find("Example of ncs.def:"), std::string::npos) << c.message;
        EXPECT_EQ(r.out.substr(r.out.size() - 13), "error code " + std::to_string(c.code) + "\n");
        EXPECT_FALSE(file_exists(dir.file("x.ps")));
        // Standard error holds the reason alone: the message's first line and the code.
        const std::string first_line = std::string(c.message).substr(0, std::string(c.message).find('\n'));
        EXPECT_EQ(r.err.rfind("talvex: " + first_line, 0), 0u) << r.err;
        EXPECT_EQ(count_of(r.err, "\n"), 1) << r.err;
        const std::string tail = " (error code " + std::to_string(c.code) + ")\n";
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), tail.size())), tail) << r.err;
    }
}

// Usage errors end with code 64, never the 1 of a complete run, each with
// its reason as the one line of standard error.
TEST(Run, HelpAndMissingWords) {
    TempDir dir;
    for (const char* word : {"-h", "--help"}) {
        const RunResult r = run_talvex({word}, dir.path());
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_NE(r.out.find("OPTIONS DESCRIPTIONS:"), std::string::npos);
        EXPECT_EQ(r.out.find("error code"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }

    RunResult r = run_talvex({}, dir.path());
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.out.find("OPTIONS DESCRIPTIONS:"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 14), "error code 64\n");
    EXPECT_EQ(r.err.rfind("talvex: No arguments", 0), 0u) << r.err;

    r = run_talvex({"-k"}, dir.path());
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out.find("Option -k cannot be recognise\nAborting!!!\n"), 0u);
    EXPECT_EQ(r.err, "talvex: Option -k cannot be recognise (error code 64)\n");

    // Options but no file name: the synopsis.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-v", "0", "-S", "2"},
                                                  std::vector<std::string>{"-O"}}) {
        r = run_talvex(args, dir.path());
        EXPECT_EQ(r.status, 64);
        EXPECT_NE(r.out.find("SYNOPSIS  :"), std::string::npos);
        EXPECT_EQ(r.out.find("1. Opitions"), std::string::npos);
        EXPECT_EQ(r.err.rfind("talvex: No file name", 0), 0u) << r.err;
    }

    // A map with no output name after it is refused before anything is read or written.
    write_file(dir.file("in.map"), "map\n");
    r = run_talvex({"in.map"}, dir.path());
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.out.find("No output file name"), std::string::npos);
    EXPECT_EQ(r.err.rfind("talvex: No output file name", 0), 0u) << r.err;
    EXPECT_EQ(read_file(dir.file("in.map")), "map\n");
}

// A file name the run would leave unused ends it before any file is opened
// or moved: the map named where the page was meant stays where it is.
TEST(Run, FileNamesLeftOverTouchNoFile) {
    TempDir dir;
    const std::string ncs = data_path("3r0r_ncs.def");
    write_file(dir.file("mymap.mrc"), "map\n");
    write_file(dir.file("o.ps"), "earlier page\n");
    const struct {
        std::vector<std::string> args;
        const char* left_over;
    } cases[] = {
        {{"-m", ncs, "-O", "mymap.mrc", "o1.ps"}, "o1.ps"},
        {{"mymap.mrc", "o.ps", "-Rbeg", "80", "-Rend", "100", "new.ps"}, "new.ps"},
        {{"-O", "o.ps", "-v", "2", "mymap.mrc"}, "mymap.mrc"},
    };
    for (const auto& c : cases) {
        const RunResult r = run_talvex(c.args, dir.path());
        EXPECT_EQ(r.status, 64) << c.left_over << "\n" << r.out;
        EXPECT_EQ(r.out.rfind(std::string("The word ") + c.left_over + " is left over", 0), 0u) << r.out;
        EXPECT_EQ(r.err.rfind(std::string("talvex: The word ") + c.left_over + " is left over", 0), 0u) << r.err;
        EXPECT_EQ(read_file(dir.file("mymap.mrc")), "map\n");
        EXPECT_EQ(read_file(dir.file("o.ps")), "earlier page\n");
        EXPECT_FALSE(file_exists(dir.file("mymap.mrc.1")));
        EXPECT_FALSE(file_exists(dir.file("o.ps.1")));
        EXPECT_FALSE(file_exists(dir.file("o1.ps")));
        EXPECT_FALSE(file_exists(dir.file("new.ps")));
    }
}

TEST(Run, UserAxesAndLinesAreBroughtIntoRange) {
    TempDir dir;
    const RunResult r = run_talvex({"-v", "0", "-Tbeg", "55", "-N", "2", "60", "70", "8", "15", "16", "80", "115", "1",
                                    "0", "5", "-L", "1", "10", "70", "100", "200", "0", "3", "-O", "out.ps"},
                                   dir.path());
    EXPECT_EQ(r.status, 1);
    const std::string expected =
        "Warning!!!Axis symbel size can not bigger than 12, reset to 12!!!\n"
        "Warning!!!Axis fold can not bigger than 6, reset to 6!!!\n"
        "Warning!!!Axis symbel size can not less or equal than zero, reset to 1!!!\n"
        "Warning!!!Axis fold can not less or equal than 1, reset to 2!!!\n"
        "Warning! start Theta of additional line 0 is smaller than begTheta, set to begTheta\n"
        "Warning! end Phi angle of additional line 0 is larger than endTheta, set to endPhi\n"
        "*******************   Limitation   *******************\n";
    EXPECT_EQ(r.out.find(expected), 0u) << r.out;
    const std::string ps = read_file(dir.file("out.ps"));
    EXPECT_NE(ps.find(" /symbl6_12 "), std::string::npos);
    EXPECT_NE(ps.find(" /symbl2_1 "), std::string::npos);
    expect_renders(dir.file("out.ps"));
}

TEST(Run, NcsPagesNeedOperators) {
    TempDir dir;
    const RunResult r = run_talvex({"-v", "0", "-Q", "-O", "out.ps"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(file_exists(dir.file("out.ps")));
    EXPECT_FALSE(file_exists(dir.file("out.ps_001")));
}

// --exit-zero turns the status of a complete run into 0 and nothing else:
// the reports and the page are those of the run without it, and every
// failure keeps its own status, wherever the option stands on the line.
TEST(Run, ExitZeroChangesOnlyTheStatusOfACompleteRun) {
    TempDir plain_dir, zero_dir;
    const RunResult plain = run_talvex({"-v", "0", "-O", "out.ps"}, plain_dir.path());
    const RunResult zero = run_talvex({"-v", "0", "-O", "--exit-zero", "out.ps"}, zero_dir.path());
    ASSERT_EQ(plain.status, 1);
    EXPECT_EQ(zero.status, 0);
    EXPECT_EQ(zero.out, plain.out);
    EXPECT_EQ(zero.err, "");
    EXPECT_EQ(without_lines(read_file(zero_dir.file("out.ps")), {"%%CreationDate:"}),
              without_lines(read_file(plain_dir.file("out.ps")), {"%%CreationDate:"}));

    RunSetup full;
    full.stdout_path = "/dev/full";
    const struct {
        std::vector<std::string> args;
        RunSetup setup;
        int status;
    } failures[] = {
        {{"--exit-zero", "-D", "abc", "-O", "a.ps"}, {}, 2},
        {{"-v", "0", "-p", "missing.pdb", "--exit-zero", "-O", "b.ps"}, {}, 2},
        {{"--exit-zero", "-v", "0", "-O"}, {}, 64},
        {{"--exit-zero=0", "-v", "0", "-O", "c.ps"}, {}, 64},
        {{"--exit-zero", "-v", "2", "-D", "10", "-O", "d.ps"}, full, 75},
    };
    for (const auto& f : failures) {
        const RunResult r = run_talvex(f.args, zero_dir.path(), f.setup);
        EXPECT_EQ(r.status, f.status) << f.args[1] << "\n" << r.out;
        EXPECT_NE(r.err, "") << f.args[1];
    }
}

}  // namespace
