// A page appears whole or not at all, and no earlier page is ever lost:
// runs writing one name at once, a run held back just before it names its
// page, a run stopped by a signal while it writes a page, a -Q page or a
// conversion, a page sent down a pipe, and a ghostscript that never ends.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

using Names = std::vector<std::string>;

bool is_whole_page(const std::string& ps) {
    const std::string end = " showpage\n";
    return ps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0) == 0 && ps.size() > end.size() &&
           ps.compare(ps.size() - end.size(), end.size(), end) == 0;
}

bool wait_until(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Whether process pid holds a file open in dir that has no name there yet:
// an unnamed file ("dir/#123 (deleted)") or a hidden temporary.
bool writes_temporary_in(int pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fds.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        char target[4096];
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string t(target, static_cast<size_t>(n));
        if (t.rfind(dir + "/#", 0) == 0 || t.rfind(dir + "/.talvex-", 0) == 0) found = true;
    }
    closedir(d);
    return found;
}

// The state letter of process pid ('Z' for a zombie), or 0 when it is gone.
char process_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : 0;
}

// The processes whose parent is pid.
std::vector<int> children_of(int pid) {
    std::vector<int> children;
    DIR* d = opendir("/proc");
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        const int child = std::atoi(e->d_name);
        if (child <= 0) continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t paren = line.rfind(')');
        if (paren == std::string::npos) continue;
        if (std::atoi(line.c_str() + paren + 4) == pid) children.push_back(child);
    }
    if (d != nullptr) closedir(d);
    return children;
}

// Runs on one name at once: every earlier page ends under some name.
TEST(PagesWhole, ConcurrentRunsOnOneNameLoseNothing) {
    TempDir dir;
    const std::vector<std::string> args = {"-v", "0", "-m", data_path("3r0r_ncs.def"), "-O", "r.ps"};
    constexpr int RUNS = 4;
    for (int round = 0; round < 25; ++round) {
        for (const std::string& name : names_in(dir.path())) unlink(dir.file(name).c_str());
        write_file(dir.file("r.ps"), "ORIGINAL\n");
        std::vector<std::unique_ptr<BackgroundRun>> runs;
        for (int k = 0; k < RUNS; ++k) runs.push_back(std::make_unique<BackgroundRun>(args, dir.path()));
        for (auto& run : runs) ASSERT_EQ(run->wait().status, 1) << "round " << round;
        const Names names = names_in(dir.path());
        ASSERT_EQ(names, (Names{"r.ps", "r.ps.1", "r.ps.2", "r.ps.3", "r.ps.4"})) << "round " << round;
        int originals = 0, pages = 0;
        for (const std::string& name : names) {
            const std::string text = read_file(dir.file(name));
            originals += text == "ORIGINAL\n";
            pages += is_whole_page(text);
        }
        EXPECT_EQ(originals, 1) << "round " << round;
        EXPECT_EQ(pages, RUNS) << "round " << round;
    }
}

// One run held back just before each call that gives a name, while another
// run names its page meanwhile: neither may replace what the other moved.
TEST(PagesWhole, ARunHeldBackBeforeItNamesItsPageLosesNothing) {
    if (!have_program("strace")) GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
    TempDir dir;
    write_file(dir.file("r.ps"), "ORIGINAL\n");
    const std::vector<std::string> args = {"-v", "0", "-m", data_path("3r0r_ncs.def"), "-O", "r.ps"};
    RunSetup held;
    held.wrapper = {"strace", "-o", "/dev/null", "-f", "-e", "trace=renameat2,rename,linkat",
                    "-e", "inject=renameat2,rename,linkat:delay_enter=700000"};
    // A sanitizer's leak check cannot run under ptrace: the traced run of a
    // sanitized build goes without it.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    held.environment = {std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"};
    BackgroundRun slow(args, dir.path(), held);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run_talvex(args, dir.path()).status, 1);
    const RunResult r = slow.wait();
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const Names names = names_in(dir.path());
    ASSERT_EQ(names, (Names{"r.ps", "r.ps.1", "r.ps.2"}));
    int originals = 0, pages = 0;
    for (const std::string& name : names) {
        const std::string text = read_file(dir.file(name));
        originals += text == "ORIGINAL\n";
        pages += is_whole_page(text);
    }
    EXPECT_EQ(originals, 1);
    EXPECT_EQ(pages, 2);
}

// A signal while the page, a -Q page or a conversion is under way: the run
// ends with 128 + the signal and its message; the earlier page keeps its
// name and no temporary stays, beside the page or in $TMPDIR. SIGKILL gives
// no message, and leaves no more behind.
TEST(PagesWhole, AStoppedRunLeavesTheEarlierPageAndNoScratch) {
    const std::vector<std::string> big = {"-D", "0.4", "-c", "5", "-Rbeg", "10", "-Rend", "40",
                                          data_path("emd_3197.mrc")};
    // Without /proc the page waits under a hidden name, which the stop removes.
    const std::vector<std::string> without_proc = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                                   "umount -l /proc && exec \"$0\" \"$@\""};
    enum class Moment { WRITING, SECOND_PAGE, CONVERTING };
    struct Case {
        const char* what;
        int signal;
        std::vector<std::string> args;  // the page name follows
        const char* page;
        const char* earlier;  // the page that holds "earlier"
        Moment moment;
        bool no_proc;
        Names left;  // what the directory holds afterwards
    } cases[] = {
        {"a large page", SIGTERM, big, "big.ps", "big.ps", Moment::WRITING, false, {"big.ps"}},
        {"a large page", SIGINT, big, "big.ps", "big.ps", Moment::WRITING, false, {"big.ps"}},
        {"a large page", SIGKILL, big, "big.ps", "big.ps", Moment::WRITING, false, {"big.ps"}},
        {"a large page without /proc", SIGHUP, big, "big.ps", "big.ps", Moment::WRITING, true, {"big.ps"}},
        {"the second -Q page", SIGINT,
         {"-Q", "-D", "0.5", "-c", "5", "-m", data_path("3r0r_five_ops.def"), "-Rbeg", "10", "-Rend", "40",
          data_path("emd_3197.mrc")},
         "q.ps", "q.ps_001", Moment::SECOND_PAGE, false, {"q.ps", "q.ps_001"}},
        {"a conversion", SIGHUP, {"-D", "0.5", "-c", "5", "-Rbeg", "10", "-Rend", "40", data_path("emd_3197.mrc")},
         "big.pdf", "big.pdf", Moment::CONVERTING, false, {"big.pdf"}},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.what) + ", signal " + std::to_string(c.signal);
        if (c.no_proc && (geteuid() != 0 || !have_program("unshare"))) {
            std::printf("skipped without root and unshare: %s\n", label.c_str());
            continue;
        }
        TempDir dir;
        mkdir(dir.file("tmp").c_str(), 0755);
        mkdir(dir.file("out").c_str(), 0755);
        const std::string out = dir.file("out");
        write_file(out + "/" + c.earlier, "earlier\n");
        RunSetup setup;
        setup.environment = {"TMPDIR=" + dir.file("tmp")};
        if (c.no_proc) setup.wrapper = without_proc;
        std::vector<std::string> args = c.args;
        args.push_back(c.page);
        BackgroundRun run(args, out, setup);
        int converter = 0;
        const bool reached = wait_until(
            [&]() {
                switch (c.moment) {
                case Moment::WRITING:
                    return writes_temporary_in(run.pid(), out);
                case Moment::SECOND_PAGE:
                    return file_exists(out + "/" + c.page) && writes_temporary_in(run.pid(), out);
                case Moment::CONVERTING: {
                    const std::vector<int> children = children_of(run.pid());
                    converter = children.empty() ? 0 : children.front();
                    return converter != 0;
                }
                }
                return false;
            },
            60);
        ASSERT_TRUE(reached) << label;
        kill(run.pid(), c.signal);
        const RunResult r = run.wait();
        if (c.signal == SIGKILL) {
            EXPECT_EQ(r.signal, SIGKILL) << label;
        } else {
            const int status = 128 + c.signal;
            const std::string name = c.signal == SIGINT ? "SIGINT" : c.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
            const std::string reason = "The run was stopped by " + name + ", Aborting!!!";
            EXPECT_EQ(r.status, status) << label << "\n" << r.err;
            const std::string last = reason + "\nerror code " + std::to_string(status) + "\n";
            EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), last.size())), last) << label;
            // The last line of standard error (warnings of the run, and
            // without /proc a sanitizer's, come before it).
            const std::string err = "talvex: " + reason + " (error code " + std::to_string(status) + ")\n";
            EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), err.size())), err) << label;
        }
        EXPECT_EQ(names_in(out), c.left) << label;
        EXPECT_EQ(read_file(out + "/" + c.earlier), "earlier\n") << label;
        if (c.moment == Moment::SECOND_PAGE) {
            EXPECT_TRUE(is_whole_page(read_file(out + "/" + c.page))) << label;
        }
        EXPECT_EQ(names_in(dir.file("tmp")), Names{}) << label;
        if (converter != 0) {
            EXPECT_TRUE(wait_until([&]() { return process_state(converter) == 0 || process_state(converter) == 'Z'; }, 10))
                << "ghostscript still runs: " << label;
        }
    }
}

// The page on standard output: the stream is the page alone, and the
// reports go to standard error, whatever names standard output.
TEST(PagesWhole, APageDownStandardOutputIsThePageAlone) {
    TempDir dir;
    const std::string warning =
        "Warning! --dpi sets the resolution of a .png page; the page PAGE is not one and is drawn as PostScript\n";
    struct Case {
        const char* page;
        const char* stdout_file;  // standard output redirected to this file of the directory
    } cases[] = {{"-", nullptr}, {"/dev/stdout", nullptr}, {"same.ps", "same.ps"}, {"./linked.ps", "same.ps"}};
    for (const Case& c : cases) {
        RunSetup setup;
        if (c.stdout_file != nullptr) {
            setup.stdout_path = dir.file(c.stdout_file);
            write_file(setup.stdout_path, "");
            unlink(dir.file("linked.ps").c_str());
            ASSERT_EQ(link(setup.stdout_path.c_str(), dir.file("linked.ps").c_str()), 0);
        }
        const RunResult r = run_talvex({"--dpi", "600", "-O", c.page}, dir.path(), setup);
        EXPECT_EQ(r.status, 1) << c.page << r.err;
        const std::string page = c.stdout_file != nullptr ? read_file(setup.stdout_path) : r.out;
        EXPECT_EQ(page.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend) ", 0), 0u) << c.page;
        EXPECT_NE(page.find(" showpage\n%%Trailer\n%%BoundingBox: "), std::string::npos) << c.page;
        EXPECT_EQ(page.find("*******"), std::string::npos) << c.page;
        write_file(dir.file("copy.ps"), page);
        EXPECT_TRUE(gs_renders(dir.file("copy.ps"))) << c.page;
        // Standard error has the reports, the warning once.
        EXPECT_EQ(r.err.rfind("Started at ", 0), 0u) << c.page;
        EXPECT_NE(r.err.find("Number of Theta        : 181\n"), std::string::npos) << c.page;
        EXPECT_NE(r.err.find("*******************      End       *******************\n"), std::string::npos);
        std::string expected_warning = warning;
        expected_warning.replace(expected_warning.find("PAGE"), 4, c.page);
        EXPECT_EQ(count_of(r.err, expected_warning), 1) << c.page << r.err;
        EXPECT_FALSE(file_exists(dir.file(std::string(c.page) + ".1")));
    }
    // Standard output on the null device takes the page, and the reports
    // stay there, discarded as they are asked to be.
    RunSetup null;
    null.stdout_path = "/dev/null";
    RunResult r;
    for (const char* page : {"/dev/null", "-"}) {
        r = run_talvex({"-O", page}, dir.path(), null);
        EXPECT_EQ(r.status, 1) << page;
        EXPECT_EQ(r.err, "") << page;
    }

    // A reader that goes away from the page makes it a failed write.
    const std::string gone = "cd '" + dir.path() + "' && { '" + TALVEX_BINARY +
                             "' -v 0 -O - 2> reports.txt; echo $? > status.txt; } | head -c 100 > /dev/null";
    ASSERT_EQ(std::system(gone.c_str()), 0);
    EXPECT_EQ(read_file(dir.file("status.txt")), "74\n");
    const std::string reports = read_file(dir.file("reports.txt"));
    const std::string end = "Can not write the output file of -: Broken pipe\nerror code 74\n"
                            "talvex: Can not write the output file of -: Broken pipe (error code 74)\n";
    EXPECT_EQ(reports.substr(reports.size() - std::min(reports.size(), end.size())), end) << reports;

    // -Q writes a page per operator, which one stream cannot hold.
    r = run_talvex({"-Q", "-m", data_path("3r0r_five_ops.def"), data_path("emd_3197.mrc"), "-"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("-Q option error, its pages need a file name each; standard output takes one page\n"
                         "error code 2\n"),
              std::string::npos)
        << r.err;

    // Into ghostscript through a pipe, at every verbosity.
    for (const char* level : {"0", "2"}) {
        const std::string command = "cd '" + dir.path() + "' && '" + TALVEX_BINARY + "' -v " + level +
                                    " -D 5 -O - 2> reports.txt | gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox - "
                                    "2> bbox.txt";
        EXPECT_EQ(std::system(command.c_str()), 0) << level;
        EXPECT_EQ(read_file(dir.file("bbox.txt")).rfind("%%BoundingBox: ", 0), 0u) << read_file(dir.file("bbox.txt"));
        EXPECT_NE(read_file(dir.file("reports.txt")).find("      End       "), std::string::npos);
    }
}

// A ghostscript that never ends, or closes its output and then never ends,
// is stopped at --gs-timeout, with everything it started, and reported.
TEST(PagesWhole, GhostscriptThatNeverEndsIsStopped) {
    TempDir dir;
    const std::string bin = dir.file("bin");
    mkdir(bin.c_str(), 0755);
    const std::string gs = bin + "/gs";
    RunSetup setup;
    setup.environment = {"PATH=" + bin + ":/usr/bin:/bin"};
    for (const char* body : {"sleep 60", "exec > /dev/null; sleep 60"}) {
        write_file(gs, std::string("#!/bin/sh\necho $$ > '") + dir.file("gs.pid") + "'\n" + body + "\n");
        chmod(gs.c_str(), 0755);
        write_file(dir.file("out.pdf"), "earlier\n");
        const auto started = std::chrono::steady_clock::now();
        const RunResult r = run_talvex({"-v", "0", "--gs-timeout", "1", "-O", "out.pdf"}, dir.path(), setup);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(r.status, 69) << body;
        EXPECT_LT(seconds, 10) << body;
        EXPECT_NE(r.out.find("Can not make the PDF page out.pdf: ghostscript (gs) ran longer than --gs-timeout 1 "
                             "allows and was stopped\nerror code 69\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(read_file(dir.file("out.pdf")), "earlier\n");
        EXPECT_EQ(names_in(dir.path()), (Names{"bin", "gs.pid", "out.pdf"})) << body;
        const int pid = std::atoi(read_file(dir.file("gs.pid")).c_str());
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(wait_until([&]() { return process_state(pid) == 0 || process_state(pid) == 'Z'; }, 5)) << body;
        unlink(dir.file("gs.pid").c_str());
    }
}

}  // namespace
