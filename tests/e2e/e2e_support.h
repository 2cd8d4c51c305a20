// Running the built talvex binary as a user would.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace talvex_test {

struct RunResult {
    int status = -1;     // exit status, or -1 when the process did not exit normally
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
};
RunResult run_talvex(const std::vector<std::string>& args, const std::string& cwd, const RunSetup& setup);

std::string data_path(const std::string& name);

// A little-endian MRC cube of n^3 floats from grid index start, voxel s,
// value f(x, y, z) at the voxel positions in Angstrom.
std::string mrc_cube(int n, int start, float s, const std::function<double(double, double, double)>& f);

}  // namespace talvex_test
