// The file a fuzz target hands to a reader: one per process, in memory when
// the machine has a tmpfs, removed at exit. The readers report on standard
// output, which goes to /dev/null; the fuzzer reports on standard error.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_input {

inline std::string& dir() {
    static std::string d;
    return d;
}

inline std::string& path() {
    static std::string p;
    return p;
}

inline void remove_input() {
    std::remove(path().c_str());
    rmdir(dir().c_str());
}

// Makes the input's folder; the file name ends in suffix (the format's).
inline void set_up(const char* suffix) {
    char shm[] = "/dev/shm/talvex_fuzz_XXXXXX";
    char tmp[] = "/tmp/talvex_fuzz_XXXXXX";
    char* tmpl = mkdtemp(shm) != nullptr ? shm : tmp;
    if (tmpl == tmp && mkdtemp(tmp) == nullptr) std::abort();
    dir() = tmpl;
    path() = dir() + "/input" + suffix;
    std::atexit(remove_input);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// Writes one input; returns its path.
inline const std::string& write(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path().c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path();
}

}  // namespace fuzz_input

// A broken expectation is a finding: say which (file and line), then abort
// for the fuzzer.
#define FUZZ_EXPECT(condition)                                                                   \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #condition);         \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)
