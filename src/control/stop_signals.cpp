#include "control/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace talvex {

namespace {

std::mutex run_files;
// Guarded by run_files. Never freed: the watching thread may still look at
// them while the process exits.
std::vector<std::string>& temporaries = *new std::vector<std::string>;
pid_t converter_group = 0;

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    return set;
}

const char* signal_name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

// Standard output within a moment: the main thread may hold it for the line
// it is printing, or be stuck on a reader that stopped reading.
bool lock_standard_output() {
    for (int tries = 0; tries < 200; ++tries) {
        if (ftrylockfile(stdout) == 0) return true;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// Runs on the watching thread, as an ordinary thread: it may print and
// allocate. Once it holds the run files no page gets a name, and the
// process ends without unwinding the others.
[[noreturn]] void stop_run(int signal) {
    std::unique_lock<std::mutex> held(run_files);
    for (const std::string& path : temporaries) unlink(path.c_str());
    if (converter_group > 0) kill(-converter_group, SIGKILL);
    const int status = STOPPED_BY_SIGNAL + signal;
    char reason[96];
    std::snprintf(reason, sizeof reason, "The run was stopped by %s, Aborting!!!", signal_name(signal));
    if (lock_standard_output()) {
        std::fflush(stdout);
        std::fprintf(stdout, "%s\nerror code %d\n", reason, status);
        std::fflush(stdout);
        funlockfile(stdout);
    }
    std::fprintf(stderr, "talvex: %s (error code %d)\n", reason, status);
    _exit(status);
}

}  // namespace

void watch_stop_signals() {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread([set]() {
            int signal = 0;
            while (sigwait(&set, &signal) != 0) {
            }
            stop_run(signal);
        }).detach();
    } catch (...) {
        // No thread to take them: the signals end the run as they would any
        // program, which leaves no page half named either.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

std::unique_lock<std::mutex> hold_run_files() {
    return std::unique_lock<std::mutex>(run_files);
}

void note_temporary(const std::string& path) {
    temporaries.push_back(path);
}

void forget_temporary(const std::string& path) {
    const auto at = std::find(temporaries.begin(), temporaries.end(), path);
    if (at != temporaries.end()) temporaries.erase(at);
}

void note_converter(pid_t group) {
    converter_group = group;
}

}  // namespace talvex
