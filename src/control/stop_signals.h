// A run stopped from outside (SIGINT at the terminal, SIGTERM from a batch
// system, SIGHUP when the session goes) ends as a refusal does: the page it
// was writing leaves no trace, an earlier file of that name stays where it
// is, and the run says so on standard output and standard error.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

namespace talvex {

// A run stopped by signal N ends with status STOPPED_BY_SIGNAL + N.
constexpr int STOPPED_BY_SIGNAL = 128;

// For main() only, before any other thread exists: SIGINT, SIGTERM and
// SIGHUP are blocked in every thread of the run and taken by a thread of
// their own, which ends the process (tests and fuzzers that run whole
// command lines in process never call it).
void watch_stop_signals();

// Held while a page's files are created, given their names or removed: a
// stop waits for it, so it never finds a page half named.
std::unique_lock<std::mutex> hold_run_files();

// With the run files held: the hidden temporary files a stop removes, and
// the process group of the ghostscript it ends (0: none running).
void note_temporary(const std::string& path);
void forget_temporary(const std::string& path);
void note_converter(pid_t group);

}  // namespace talvex
