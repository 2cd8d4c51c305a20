// Running the built talvex binary as a user would.
#pragma once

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

std::string data_path(const std::string& name);

}  // namespace talvex_test
