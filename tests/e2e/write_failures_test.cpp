// Nothing reported as success that failed: a page that cannot be written
// whole (a full device, a file size limit, a full file system) ends the run
// with code 74, the unfinished page removed and an earlier file of its name
// left where it was; reports that do not reach standard output end it with 75.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

bool page_is_whole(const std::string& path) {
    const std::string ps = read_file(path);
    return ps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0) == 0 && ps.size() > 10 &&
           ps.substr(ps.size() - 10) == " showpage\n" && gs_renders(path);
}

long long size_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

long long whole_pages(long long bytes) {
    return (bytes + 4095) / 4096 * 4096;
}

// A tmpfs of the given size on dir, as a small or nearly full disk would be;
// mounting needs root (and a machine that allows it), so tests skip without.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& dir, long long bytes) : dir_(dir) {
        if (geteuid() != 0) return;
        const std::string size = "size=" + std::to_string(bytes);
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

TEST(WriteFailures, PageToAFullDevice) {
    TempDir dir;
    const RunResult r = run_talvex({"-v", "0", "-O", "/dev/full"}, dir.path());
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.out.find("Can not write the output file of /dev/full: No space left on device\nerror code 74\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "talvex: Can not write the output file of /dev/full: No space left on device (error code 74)\n");
}

// A write cut short by the file size limit fails as one on a full disk does,
// and needs no privilege to set up. The run itself ignores SIGXFSZ: the
// harness leaves its default, which would kill it.
TEST(WriteFailures, UnfinishedPageGoesAndTheEarlierOneStays) {
    TempDir dir;
    write_file(dir.file("page.ps"), "earlier\n");
    RunSetup limited;
    limited.file_size_limit = 100000;  // the default page is about 580 kB
    const RunResult r = run_talvex({"-v", "0", "-O", "page.ps"}, dir.path(), limited);
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.out.find("Can not write the output file of page.ps: File too large\n"
                         "The unfinished output file page.ps was removed\n"
                         "error code 74\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "talvex: Can not write the output file of page.ps: File too large (error code 74)\n");
    EXPECT_EQ(read_file(dir.file("page.ps")), "earlier\n");

    // With no earlier page, nothing is left behind.
    const RunResult fresh = run_talvex({"-v", "0", "-O", "new.ps"}, dir.path(), limited);
    EXPECT_EQ(fresh.status, 74);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"page.ps"});
}

TEST(WriteFailures, PageOnAFullFileSystem) {
    TempDir dir;
    const std::string disk = dir.file("disk");
    mkdir(disk.c_str(), 0755);
    SmallFileSystem small(disk, 200 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    write_file(disk + "/big.ps", "earlier\n");
    const RunResult r = run_talvex({"-v", "0", "-O", "-D", "0.5", "disk/big.ps"}, dir.path());
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.out.find("Can not write the output file of disk/big.ps: No space left on device\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(disk + "/big.ps"), "earlier\n");
    EXPECT_FALSE(file_exists(disk + "/big.ps.1"));
}

// -Q: the pages written before the disk filled up stay; the one it cut
// short goes, and the earlier file of its name is back.
TEST(WriteFailures, NcsPagesBeforeTheFullDiskStay) {
    TempDir dir;
    write_file(dir.file("ramp.mrc"), mrc_cube(41, -20, 1.0f, [](double x, double y, double z) { return x + 2 * y - z; }));
    const std::vector<std::string> args = {"-v", "0", "-Q", "-D", "20", "-m", data_path("3r0r_ncs_ideal.def"),
                                           "-Rbeg", "3", "-Rend", "10", "-C", "-2", "8", "1", "1", "0", "ramp.mrc"};
    // The sizes of the pages, from a run with room enough.
    std::vector<std::string> measure = args;
    measure.push_back("room.ps");
    ASSERT_EQ(run_talvex(measure, dir.path()).status, 1);
    const long long first = whole_pages(size_of(dir.file("room.ps")));
    const long long second = whole_pages(size_of(dir.file("room.ps_001")));
    const long long third = size_of(dir.file("room.ps_002"));
    ASSERT_GT(third, 8192);

    const std::string disk = dir.file("disk");
    mkdir(disk.c_str(), 0755);
    // Room for two pages, the earlier file of the third and half of it.
    SmallFileSystem small(disk, first + second + 4096 + whole_pages(third / 2));
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    write_file(disk + "/page.ps_002", "earlier\n");
    std::vector<std::string> run = args;
    run.push_back("disk/page.ps");
    const RunResult r = run_talvex(run, dir.path());
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.out.find("Can not write the output file of disk/page.ps_002: No space left on device\n"
                         "The unfinished output file disk/page.ps_002 was removed\n"
                         "error code 74\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(page_is_whole(disk + "/page.ps"));
    EXPECT_TRUE(page_is_whole(disk + "/page.ps_001"));
    EXPECT_EQ(read_file(disk + "/page.ps_002"), "earlier\n");
    EXPECT_EQ(names_in(disk), (std::vector<std::string>{"page.ps", "page.ps_001", "page.ps_002"}));
}

TEST(StandardOutput, ReportsToAFullDiskAreAFailure) {
    TempDir dir;
    RunSetup full;
    full.stdout_path = "/dev/full";
    RunResult r = run_talvex({"-v", "2", "-D", "10", "-O", "page.ps"}, dir.path(), full);
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err.rfind("talvex: the reports could not all be written to standard output", 0), 0u) << r.err;
    EXPECT_EQ(count_of(r.err, "\n"), 1) << r.err;
    EXPECT_TRUE(page_is_whole(dir.file("page.ps")));  // the page itself is whole

    // A refusal keeps its own code; its reason is still the last line.
    r = run_talvex({"-D", "abc", "-O", "other.ps"}, dir.path(), full);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "talvex: -D option error: \"abc\" is not a finite number (error code 2)\n");
    EXPECT_FALSE(file_exists(dir.file("other.ps")));
}

// talvex ... | head: the reader goes away; the run is not killed halfway
// through its page, says nothing, and its status tells that the reports did
// not all arrive.
TEST(StandardOutput, ReaderThatWentAwayEndsTheRunQuietly) {
    TempDir dir;
    RunSetup gone;
    gone.stdout_closed = true;
    write_file(dir.file("page.ps"), "earlier\n");
    RunResult r = run_talvex({"-v", "2", "-D", "5", "-O", "page.ps"}, dir.path(), gone);
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(page_is_whole(dir.file("page.ps")));
    EXPECT_EQ(read_file(dir.file("page.ps.1")), "earlier\n");

    r = run_talvex({"-h"}, dir.path(), gone);
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "");

    // The same through a shell pipe into head.
    const std::string command = "cd '" + dir.path() + "' && '" + TALVEX_BINARY +
                                "' -v 2 -D 2 -O piped.ps 2> err.txt | head -1 > head.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir.file("head.txt")).rfind("Started at ", 0), 0u);
    EXPECT_EQ(read_file(dir.file("err.txt")), "");
    EXPECT_TRUE(page_is_whole(dir.file("piped.ps")));
}

}  // namespace
