// Inputs that are no inputs: every input option given an empty file, a
// directory, a missing file, a file that cannot be read and a huge sparse
// file; and output names that would take an input's place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

// Makes name in dir as the kind of non-input asked for. Sparse files cost no
// disk: 1 GiB for the maps (their headers are checked against the size
// before anything is read), 64 MiB for the text inputs, which are read to
// their end.
void make_input(const TempDir& dir, const std::string& kind, const std::string& name, bool text) {
    const std::string path = dir.file(name);
    if (kind == "empty" || kind == "unreadable") write_file(path, "");
    if (kind == "unreadable") chmod(path.c_str(), 0);
    if (kind == "directory") mkdir(path.c_str(), 0755);
    if (kind == "sparse") {
        write_file(path, "");
        ASSERT_EQ(truncate(path.c_str(), text ? (64LL << 20) : (1LL << 30)), 0);
    }
}

TEST(Hardening, EveryInputOptionRefusesWhatIsNoInput) {
    std::vector<std::string> kinds{"empty", "directory", "missing", "sparse"};
    // Root reads any file; the permission case is only seen by other users.
    if (geteuid() != 0) kinds.push_back("unreadable");
    struct Option {
        const char* what;
        std::vector<std::string> before;  // arguments before the file's name
        std::vector<std::string> after;
        bool text;
        std::map<std::string, int> codes;  // by kind; default the first entry's
    };
    const std::string pdb = data_path("3r0r.pdb");
    std::vector<Option> options;
    for (const char* ext : {".mrc", ".ccp4", ".xplor", ".map", ".rif", ".cif", ".tif", ".bxf", ".em"})
        options.push_back({ext, {}, {"out.ps"}, false, {{"*", 3}}});
    options.push_back({"-e0", {"-O", "-E", "1", "-e0"}, {"out.ps"}, false, {{"*", 48}}});
    options.push_back({"-p", {"-O", "-p"}, {"out.ps"}, true, {{"*", 2}, {"empty", 17}, {"sparse", 17}}});
    options.push_back(
        {"-q", {"-O", "-c", "8", "-p", pdb, "-q"}, {"out.ps"}, true, {{"*", 2}, {"empty", 17}, {"sparse", 17}}});
    options.push_back({"-c", {"-O", "-p", pdb, "-c"}, {"out.ps"}, true, {{"*", 7}, {"empty", 17}, {"sparse", 17}}});
    options.push_back({"-m", {"-O", "-s", "2", "-m"}, {"out.ps"}, true, {{"*", 4}}});

    for (const std::string& kind : kinds) {
        for (const Option& o : options) {
            TempDir dir;
            const bool map_name = o.what[0] == '.';
            const std::string name = map_name ? "input" + std::string(o.what) : "input_" + kind + (o.text ? ".pdb" : ".mrc");
            make_input(dir, kind, name, o.text);
            std::vector<std::string> args = o.before;
            args.push_back(name);
            args.insert(args.end(), o.after.begin(), o.after.end());
            const RunResult r = run_talvex(args, dir.path());
            const auto code = o.codes.count(kind) ? o.codes.at(kind) : o.codes.begin()->second;
            EXPECT_EQ(r.status, code) << o.what << " " << kind << "\n" << r.out.substr(0, 2000);
            EXPECT_NE(r.out.find("error code " + std::to_string(code) + "\n"), std::string::npos) << o.what << " " << kind;
            EXPECT_NE(r.out.find(name), std::string::npos) << "the message names the file: " << o.what << " " << kind;
            // Standard error ends with the reason (TIFF may warn before it,
            // and a model that gives no atom is described before it).
            const std::string reason_end = " (error code " + std::to_string(code) + ")\n";
            const size_t last = r.err.rfind("talvex: ");
            ASSERT_NE(last, std::string::npos) << o.what << " " << kind << r.err;
            EXPECT_EQ(r.err.substr(last).find('\n'), r.err.size() - last - 1) << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), reason_end.size())), reason_end) << r.err;
            const bool described = (o.what == std::string("-p") || o.what == std::string("-q")) &&
                                   r.err.find(name + " is ") != std::string::npos;
            EXPECT_TRUE(last == 0 || described || o.what == std::string(".tif")) << o.what << " " << kind << r.err;
            EXPECT_FALSE(file_exists(dir.file("out.ps"))) << o.what << " " << kind;
        }
    }
}

// Runs a shell script in dir, where $T names the program, under a time
// limit (a run that hangs ends with timeout's 124): its status, standard
// output and error.
RunResult run_script(const TempDir& dir, const std::string& script) {
    write_file(dir.file("run.sh"), script);
    const std::string command = "cd '" + dir.path() + "' && T='" + TALVEX_BINARY +
                                "' timeout -s KILL 60 sh run.sh > run.out 2> run.err";
    const int w = std::system(command.c_str());
    RunResult r;
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.out = read_file(dir.file("run.out"));
    r.err = read_file(dir.file("run.err"));
    return r;
}

// Inputs that never end (devices, pipes from programs that never stop) and
// maps that are no regular files end the run within seconds, naming the
// input and the limit of its kind, before any page is opened.
TEST(Hardening, InputsThatNeverEndAreRefusedWithinSeconds) {
    const std::string pdb = data_path("3r0r.pdb");
    const std::string ncs = data_path("3r0r_ncs.def");
    const struct {
        std::string script;
        int code;
        std::string reason;
    } cases[] = {
        {"$T -O -p /dev/zero out.ps", 2, "The model file /dev/zero gives more than 1 GiB (1073741824 bytes)"},
        {"yes | $T -O -p /dev/stdin out.ps", 2, "The model file /dev/stdin gives more than 1 GiB"},
        {"$T -O -c 8 -p " + pdb + " -q /dev/zero out.ps", 2, "The model file /dev/zero gives more than 1 GiB"},
        {"$T -O -s 2 -m /dev/urandom out.ps", 4,
         "The matrix file /dev/urandom gives more than 16 MiB (16777216 bytes), more than any ncs.def holds"},
        // An endless stream that starts as an entry's file may be as long as one.
        {"(echo 'data_x'; yes) | $T -O -s 2 -m /dev/stdin out.ps", 4,
         "The matrix file /dev/stdin gives more than 1 GiB (1073741824 bytes), more than any model file holds"},
        {"$T -O -p " + pdb + " -c /dev/zero out.ps", 7, "The colour file /dev/zero gives more than 256 MiB"},
        {"$T /dev/zero out.ps", 3, "Map /dev/zero is not a regular file"},
        // No writer ever opens the FIFO: the map is refused without opening it.
        {"mkfifo f.mrc && $T f.mrc out.ps", 3, "Map f.mrc is not a regular file"},
        {"mkfifo f.mrc && $T -O -E 1 -e0 f.mrc out.ps", 48, "Map f.mrc is not a regular file"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto started = std::chrono::steady_clock::now();
        const RunResult r = run_script(dir, c.script);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(r.status, c.code) << c.script << "\n" << r.out.substr(0, 2000) << r.err;
        EXPECT_LT(seconds, 30.0) << c.script;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.script << "\n" << r.out.substr(0, 2000);
        EXPECT_EQ(r.err.rfind("talvex: " + c.reason, 0), 0u) << c.script << "\n" << r.err;
        EXPECT_FALSE(file_exists(dir.file("out.ps"))) << c.script;
    }
}

// A model, an ncs.def and a colour file that come through FIFOs, plain or
// gzip-compressed, give the page and reports their regular files give.
TEST(Hardening, InputsThroughPipesReadAsTheirFiles) {
    const std::string run = "$T -O -s 2 -m n.def -p m.pdb -c c.pdb -l 0 16 -D 0.5 -Pbeg 35 -Pend 80 -Tbeg 60 "
                            "-Tend 105 -v 1 page.ps; s=$?; kill $(jobs -p) 2> /dev/null; exit $s";
    const auto inputs = [](const TempDir& dir) {
        write_file(dir.file("m.pdb.data"), read_file(data_path("3r0r.pdb")));
        write_file(dir.file("n.def.data"), read_file(data_path("3r0r_ncs.def")));
        write_file(dir.file("c.pdb.data"), read_file(data_path("colors_3r0r.pdb")));
    };
    TempDir files, pipes, compressed;
    inputs(files);
    inputs(pipes);
    inputs(compressed);
    write_file(compressed.file("m.pdb.data"), gzip_text(read_file(data_path("3r0r.pdb"))));
    const RunResult expected = run_script(files, "for f in m.pdb n.def c.pdb; do mv $f.data $f; done; " + run);
    ASSERT_EQ(expected.status, 1) << expected.out;
    const std::string fifos = "for f in m.pdb n.def c.pdb; do mkfifo $f; cat $f.data > $f & done; ";
    const RunResult plain = run_script(pipes, fifos + run);
    const RunResult gzipped = run_script(compressed, fifos + run);
    const std::vector<std::string> clock{"CPU Time", "Started at", "Ended at"};
    for (const RunResult* r : {&plain, &gzipped}) {
        EXPECT_EQ(r->status, 1) << r->out << r->err;
        EXPECT_EQ(without_lines(r->out, clock), without_lines(expected.out, clock));
        EXPECT_EQ(r->err, "");
    }
    const auto page = [](const TempDir& dir) {
        return without_lines(read_file(dir.file("page.ps")), {"%%CreationDate"});
    };
    EXPECT_TRUE(page(pipes) == page(files));
    EXPECT_TRUE(page(compressed) == page(files));
}

TEST(Hardening, AnOutputNameNeverTakesAnInputsPlace) {
    TempDir dir;
    const std::string pdb = read_file(data_path("3r0r.pdb"));
    const std::string ncs = read_file(data_path("3r0r_ncs_ideal.def"));
    write_file(dir.file("model.pdb"), pdb);
    write_file(dir.file("ncs.def"), ncs);
    ASSERT_EQ(link(dir.file("model.pdb").c_str(), dir.file("linked.pdb").c_str()), 0);
    write_file(dir.file("page_007"), ncs);  // a -Q page's name
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-O", "-p", "model.pdb", "model.pdb"}, "The output file model.pdb is the input file model.pdb"},
        {{"-O", "-p", "model.pdb", "./model.pdb"}, "The output file ./model.pdb is the input file model.pdb"},
        {{"-O", "-p", "model.pdb", "linked.pdb"}, "The output file linked.pdb is the input file model.pdb"},
        {{"-O", "-p", "model.pdb", "-m", "ncs.def", "ncs.def"}, "The output file ncs.def is the input file ncs.def"},
        {{"-Q", "-D", "10", "-Rbeg", "10", "-Rend", "50", "-m", "page_007", data_path("emd_3197.mrc"), "page"},
         "The output file page_007 is the input file page_007"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_talvex(c.args, dir.path());
        EXPECT_EQ(r.status, 3) << c.message << "\n" << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 2000);
    }
    EXPECT_EQ(read_file(dir.file("model.pdb")), pdb);
    EXPECT_EQ(read_file(dir.file("ncs.def")), ncs);
    EXPECT_EQ(read_file(dir.file("page_007")), ncs);
    for (const char* backup : {"model.pdb.1", "ncs.def.1", "page.1", "page_007.1", "linked.pdb.1"})
        EXPECT_FALSE(file_exists(dir.file(backup))) << backup;
}

TEST(Hardening, RequestsNoRunCanServeAreRefusedAtOnce) {
    // Found by fuzzing the command line: each ran for minutes or exhausted
    // the memory before it was refused.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        // 9001 x 9001 directions
        {{"-D", "0.02", "-O", "out.ps"}, 36, "Not enough memory to save the polar grid data,Aborting!!!\n"},
        // every atom 55 A larger: each copy would search a third of the sky
        {{"-b", "55", "-p", data_path("3r0r.pdb"), "-O", "out.ps"}, 3,
         "-b option error, add_atom_move must lie between -10 and 10\n"},
        // 61 pages, each the first one again
        {{"-Q", "-m", data_path("3r0r_ncs.def"), "-p", data_path("3r0r.pdb"), "-O", "out.ps"}, 2,
         "-Q option error, its pages show the main map moved by each NCS operator; without a projected map every "
         "page would be the same\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const RunResult r = run_talvex(c.args, dir.path());
        EXPECT_EQ(r.status, c.code) << c.message;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 1000);
        EXPECT_FALSE(file_exists(dir.file("out.ps"))) << c.message;
    }
}

// Refusals whose code is no process status end with a status of their own;
// standard error tells what to change, whatever standard output says.
TEST(Hardening, RefusalsTellTheirReasonOnStandardError) {
    TempDir dir;
    std::string thin = mrc_cube(4, -2, 2.0f, [](double, double, double) { return 1.0; });
    const int32_t one = 1;
    std::memcpy(&thin[8], &one, 4);   // four by four by one voxel
    std::memcpy(&thin[36], &one, 4);
    write_file(dir.file("thin.mrc"), thin);
    const std::string pdb = data_path("3r0r.pdb");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;  // the end of standard output
        const char* reason;
    } cases[] = {
        {{"-a", "5", "-p", pdb, "-O", "out.ps"}, 231, "error code 999\n",
         "Exceed the maximum atom number of 5, Aborting!!!! (error code 999)"},
        {{"-a", "3", "-p", pdb, "-c", data_path("colors_3r0r.pdb"), "-O", "out.ps"}, 231, "error code 999\n",
         "Exceed the maximum atom number of 3, Aborting!!!! (error code 999)"},
        {{"-D", "1e-9", "-O", "out.ps"}, 36,
         "Please use -d -pmin, -pmax, -tmin or tmax to reduce grid points!!!\nerror code 36\n",
         "The step -D 1e-09 is too small: 3.24e+22 directions over the plot region are more than the 16000000 a run "
         "can hold; choose a larger step or a smaller region (-Pbeg, -Pend, -Tbeg, -Tend) (error code 36)"},
        {{"thin.mrc", "out.ps"}, 3,
         "Map has dimension of zero or one!!!\nThe header of map thin.mrc cannot be recognize!\nAborting!!!\n"
         "error code 3\n",
         "Map thin.mrc is 4 x 4 x 1 voxels: sampling between grid planes needs at least two along each axis (error "
         "code 3)"},
    };
    for (const auto& c : cases) {
        const RunResult r = run_talvex(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.reason;
        const std::string end = c.out;
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), end.size())), end) << r.out.substr(0, 3000);
        EXPECT_EQ(r.err, std::string("talvex: ") + c.reason + "\n");
        EXPECT_FALSE(file_exists(dir.file("out.ps"))) << c.reason;
    }
}

// Command lines kept from fuzzing (one word a line), run beside the small
// files the fuzzer's command lines name: each ends with a status and a
// message; those named refused_* are refused without a page.
TEST(Hardening, FuzzedCommandLinesEndCleanly) {
    namespace fs = std::filesystem;
    const fs::path fixtures = fs::path(TALVEX_SOURCE_DIR) / "fuzz" / "cli_files";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TALVEX_TEST_DATA) / "fuzz" / "cli")) {
        TempDir dir;
        for (const auto& f : fs::directory_iterator(fixtures)) fs::copy(f.path(), fs::path(dir.path()) / f.path().filename());
        std::vector<std::string> args;
        std::istringstream words(read_file(entry.path().string()));
        for (std::string w; std::getline(words, w);) args.push_back(w);
        const RunResult r = run_talvex(args, dir.path());
        const std::string name = entry.path().filename().string();
        EXPECT_GE(r.status, 0) << name;  // exited, not killed by a signal
        if (name.rfind("completes", 0) == 0) {
            // A run the fuzzer's sanitizers stopped halfway: it draws its page.
            EXPECT_EQ(r.status, 1) << name << "\n" << r.out;
            const std::string page = read_file(dir.file(args.back()));
            EXPECT_NE(page.find(" showpage\n"), std::string::npos) << name;
            EXPECT_FALSE(has_bad_number(page)) << name;
            std::string log;
            EXPECT_TRUE(gs_renders(dir.file(args.back()), &log)) << name << "\n" << log;
            ++files;
            continue;
        }
        EXPECT_NE(r.out.find("error code"), std::string::npos) << name;
        if (name.rfind("refused", 0) == 0) {
            EXPECT_FALSE(file_exists(dir.file("o.ps"))) << name;
        }
        ++files;
    }
    EXPECT_GE(files, 4);
}

}  // namespace
