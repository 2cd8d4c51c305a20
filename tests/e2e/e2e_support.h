// Running the built talvex binary as a user would.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace talvex_test {

struct RunResult {
    int status = -1;     // exit status, or -1 when the process did not exit normally
    int signal = 0;      // the signal that ended the process, if one did
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs build/talvex with the arguments in the directory cwd.
RunResult run_talvex(const std::vector<std::string>& args, const std::string& cwd);

// Where a run's standard output goes and what limits it runs under.
struct RunSetup {
    std::string stdout_path;   // a file or device (/dev/full) instead of a capture
    bool stdout_closed = false;  // a pipe whose reader has gone (talvex ... | head)
    long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, SIGXFSZ left at its default
    std::vector<std::string> environment;  // NAME=value words set for the run (PATH, TMPDIR)
    // A program and its words that run talvex (strace ..., setpriv ...),
    // found along the PATH; talvex follows as the program's last words.
    std::vector<std::string> wrapper;
};
RunResult run_talvex(const std::vector<std::string>& args, const std::string& cwd, const RunSetup& setup);

// A run going on in the background, waited for by wait() or at the end of
// its scope.
class BackgroundRun {
public:
    BackgroundRun(const std::vector<std::string>& args, const std::string& cwd, const RunSetup& setup = {});
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    int pid() const { return pid_; }
    RunResult wait();

private:
    int pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

std::string data_path(const std::string& name);

// Whether a program of that name is on the PATH (strace, for one).
bool have_program(const std::string& name);

// A little-endian MRC cube of n^3 floats from grid index start, voxel s,
// value f(x, y, z) at the voxel positions in Angstrom.
std::string mrc_cube(int n, int start, float s, const std::function<double(double, double, double)>& f);

}  // namespace talvex_test
