// libFuzzer target for the whole program, run in process on a command line
// made of the input: one word per line (a NUL byte ends a word too), at most
// MAX_WORDS words of at most MAX_WORD bytes. A '/' in a word becomes '_', so
// every file a run names, reads or writes is one of the working directory.
//
// The working directory is private to the process: made at start-up, filled
// with the small inputs of fuzz/cli_files, which the words can name, and
// entered once. Those are model.pdb (the first 300 atoms of
// tests/data/3r0r.pdb), receptor.pdb (60 later atoms of it, the second
// structure), color.pdb (three of its residues), ncs.def (the 60 operators of
// tests/data/3r0r_ncs.def), skew.def (the manual's example: skew, two
// operators, main and additional map matrices), emd.mrc (tests/data/
// emd_3197.mrc), tiny.ccp4 and iota.ccp4 (the gemmi maps of tests/data) and
// cube.mrc/.xplor/.rif/.cif/.tif/.bxf (seeds of the map targets). After each
// run everything else in it (pages, backups) is removed and an input that
// the run moved aside or replaced is put back, so each run starts from the
// same files.
//
// Findings are crashes, sanitizer reports, leaks, an exception other than the
// run's own ending escaping it, and command lines that take longer than the
// fuzzer's -timeout or more memory than its -rss_limit_mb. The fuzzer's own
// timer can miss a slow run (seen with runs that move gigabytes through the
// allocator), so each run is also timed here against the same -timeout.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/main_sequence.h"
#include "core/verbosity.h"

#ifndef FUZZ_CLI_FILES
#error "compile with -DFUZZ_CLI_FILES='\"/absolute/path/of/fuzz/cli_files\"'"
#endif

namespace {

constexpr std::size_t MAX_WORDS = 40;
// Longer than the longest output name a run accepts (255), so that refusal is
// reached too.
constexpr std::size_t MAX_WORD = 300;

constexpr char DIR_PREFIX[] = "talvex_fuzz_cli_";

struct InputFile {
    std::string name;
    std::string bytes;
    struct stat written;  // as left in the working directory
};

std::vector<InputFile>& inputs() {
    static std::vector<InputFile> files;
    return files;
}

// The fuzzer's -timeout in seconds; 0 when none was given.
double& run_time_limit() {
    static double seconds = 0.0;
    return seconds;
}

std::string& work_dir() {
    static std::string dir;
    return dir;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) std::abort();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void load_inputs() {
    DIR* d = opendir(FUZZ_CLI_FILES);
    if (d == nullptr) {
        std::fprintf(stderr, "fuzz_cli: cannot read %s\n", FUZZ_CLI_FILES);
        std::abort();
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        inputs().push_back({name, slurp(std::string(FUZZ_CLI_FILES) + "/" + name), {}});
    }
    closedir(d);
    if (inputs().empty()) std::abort();
}

void write_input(InputFile& f) {
    std::FILE* out = std::fopen(f.name.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (!f.bytes.empty() && std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size()) std::abort();
    if (std::fclose(out) != 0) std::abort();
    if (lstat(f.name.c_str(), &f.written) != 0) std::abort();
}

bool unchanged(const InputFile& f) {
    struct stat st;
    if (lstat(f.name.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_ino == f.written.st_ino && st.st_size == f.written.st_size &&
           st.st_mtim.tv_sec == f.written.st_mtim.tv_sec && st.st_mtim.tv_nsec == f.written.st_mtim.tv_nsec;
}

const InputFile* input_named(const std::string& name) {
    for (const InputFile& f : inputs())
        if (f.name == name) return &f;
    return nullptr;
}

// Back to the inputs alone, as they were written.
void tidy() {
    DIR* d = opendir(".");
    if (d == nullptr) std::abort();
    std::vector<std::string> extra;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const InputFile* f = input_named(name);
        if (f == nullptr || !unchanged(*f)) extra.push_back(name);
    }
    closedir(d);
    for (const std::string& name : extra)
        if (unlink(name.c_str()) != 0 && rmdir(name.c_str()) != 0) std::abort();
    for (InputFile& f : inputs())
        if (!unchanged(f)) write_input(f);
}

void remove_work_dir() {
    if (work_dir().empty()) return;
    DIR* d = opendir(work_dir().c_str());
    if (d != nullptr) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") unlink((work_dir() + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(work_dir().c_str());
}

// A process that ended on a finding (or timed out) leaves its directory
// behind; the next one removes those of processes no longer running.
void remove_stale_work_dirs(const std::string& parent) {
    DIR* d = opendir(parent.c_str());
    if (d == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, sizeof DIR_PREFIX - 1, DIR_PREFIX) != 0) continue;
        const std::string rest = name.substr(sizeof DIR_PREFIX - 1);
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(parent + "/" + name);
    }
    closedir(d);
    for (const std::string& dir : stale) {
        DIR* s = opendir(dir.c_str());
        if (s == nullptr) continue;
        while (const dirent* e = readdir(s)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
        }
        closedir(s);
        rmdir(dir.c_str());
    }
}

void make_work_dir() {
    const char* parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    remove_stale_work_dirs(parent);
    std::string dir = std::string(parent) + "/" + DIR_PREFIX + std::to_string(getpid()) + "_XXXXXX";
    std::vector<char> tmpl(dir.begin(), dir.end());
    tmpl.push_back('\0');
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    work_dir() = tmpl.data();
    std::atexit(remove_work_dir);
}

std::string current_dir() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) std::abort();
    return buf;
}

// The fuzzer's own paths (corpus directories, crash files, dictionary) are
// given relative to where it was started; they are made absolute before the
// run leaves that directory. The program's own name must stay as it was
// given, so -fork and -minimize_crash, which start it again, need it started
// by an absolute path. The -timeout is noted for timing each run.
void take_fuzzer_arguments(int* argc, char*** argv) {
    static std::vector<std::string> words;
    static std::vector<char*> pointers;
    const std::string here = current_dir();
    const auto absolute = [&here](const std::string& path) {
        return path.empty() || path[0] == '/' ? path : here + "/" + path;
    };
    static const char* const PATH_FLAGS[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                             "-features_dir=", "-merge_control_file=", "-data_flow_trace=",
                                             "-mutation_graph_file=", "-stop_file="};
    for (int k = 0; k < *argc; ++k) {
        std::string word = (*argv)[k];
        if (k == 0) {
            if (word.find('/') != std::string::npos && word[0] != '/')
                std::fprintf(stderr, "fuzz_cli: started as %s; -fork and -minimize_crash need an absolute path\n",
                             word.c_str());
        } else if (word.empty() || word[0] != '-') {
            word = absolute(word);
        } else {
            if (word.compare(0, 9, "-timeout=") == 0) run_time_limit() = std::atof(word.c_str() + 9);
            for (const char* flag : PATH_FLAGS) {
                const std::size_t len = std::strlen(flag);
                if (word.compare(0, len, flag) == 0) word = flag + absolute(word.substr(len));
            }
        }
        words.push_back(word);
    }
    for (std::string& w : words) pointers.push_back(&w[0]);
    pointers.push_back(nullptr);
    *argv = pointers.data();
}

std::vector<std::string> words_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t k = 0; k < size; ++k) {
        const char c = static_cast<char>(data[k]);
        if (c == '\n' || c == '\0') {
            words.push_back(word);  // an empty line is an empty word, as a shell passes ""
            word.clear();
            if (words.size() == MAX_WORDS) return words;
            continue;
        }
        if (word.size() < MAX_WORD) word.push_back(c == '/' ? '_' : c);
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    take_fuzzer_arguments(argc, argv);
    load_inputs();
    make_work_dir();
    if (chdir(work_dir().c_str()) != 0) std::abort();
    for (InputFile& f : inputs()) write_input(f);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    // Pages named .pdf or .png would start ghostscript for every such run:
    // with no program on the PATH they end at the check for it (status 69),
    // which is the part of that path that is talvex's own.
    if (setenv("PATH", (work_dir() + "/no_programs_here").c_str(), 1) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words = words_of(data, size);
    std::vector<char*> argv;
    static char program[] = "talvex";
    argv.push_back(program);
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    talvex::verbose = talvex::QUIET;
    const auto started = std::chrono::steady_clock::now();
    talvex::run_talvex(static_cast<int>(argv.size()) - 1, argv.data());
    std::fflush(stdout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (run_time_limit() > 0.0 && seconds > run_time_limit()) {
        std::fprintf(stderr, "fuzz_cli: the run took %.1f s, more than the -timeout of %.0f s\n", seconds,
                     run_time_limit());
        std::abort();
    }
    tidy();
    return 0;
}
