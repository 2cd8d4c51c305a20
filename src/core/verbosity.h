// How much a run tells on standard output (-v), process-wide.
#pragma once

namespace talvex {

// -v level of the run.
extern int verbose;

// The named levels: each prints what the ones below it print, and more.
constexpr int QUIET = 0;    // refusals and warnings only
constexpr int REPORTS = 1;  // the stage reports and the clock lines (default)
constexpr int TABLES = 2;   // the density table and the matrices
constexpr int RECORDS = 3;  // every record read
constexpr int TRACE = 99;   // the steps of the algorithms

inline bool reporting() { return verbose >= REPORTS; }
inline bool tabling() { return verbose >= TABLES; }
inline bool recording() { return verbose >= RECORDS; }
inline bool tracing() { return verbose >= TRACE; }

// Sets the level for the life of the object and puts the old one back.
class ScopedVerbosity {
public:
    explicit ScopedVerbosity(int level) : saved_(verbose) { verbose = level; }
    ~ScopedVerbosity() { verbose = saved_; }
    ScopedVerbosity(const ScopedVerbosity&) = delete;
    ScopedVerbosity& operator=(const ScopedVerbosity&) = delete;

private:
    int saved_;
};

}  // namespace talvex
