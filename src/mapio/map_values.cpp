#include "mapio/map_values.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>

namespace talvex {

namespace {

// The address ranges of the mappings alive, so that the signal handler
// answers only for faults in a map file. A run maps its main map and a few
// additional ones; past this count a map is decoded instead.
constexpr int MAX_MAPPINGS = 256;

struct Range {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
Range live_ranges[MAX_MAPPINGS];

std::mutex ranges_lock;  // one writer at a time; the handler only reads

int register_range(const void* p, std::size_t bytes) {
    std::lock_guard<std::mutex> hold(ranges_lock);
    for (int k = 0; k < MAX_MAPPINGS; ++k) {
        if (live_ranges[k].begin.load() != 0) continue;
        // The end first: a handler that sees the beginning sees the range.
        live_ranges[k].end.store(reinterpret_cast<std::uintptr_t>(p) + bytes);
        live_ranges[k].begin.store(reinterpret_cast<std::uintptr_t>(p));
        return k;
    }
    return -1;
}

void unregister_range(const void* p) {
    std::lock_guard<std::mutex> hold(ranges_lock);
    for (Range& r : live_ranges)
        if (r.begin.load() == reinterpret_cast<std::uintptr_t>(p)) r.begin.store(0);
}

bool in_live_range(std::uintptr_t a) {
    for (const Range& r : live_ranges) {
        const std::uintptr_t b = r.begin.load();
        if (b != 0 && a >= b && a < r.end.load()) return true;
    }
    return false;
}

// The innermost guarded_reads of each thread, or none.
thread_local sigjmp_buf* current_guard = nullptr;

struct sigaction previous_action;

void on_bus_error(int sig, siginfo_t* info, void* context) {
    if (current_guard != nullptr && in_live_range(reinterpret_cast<std::uintptr_t>(info->si_addr)))
        siglongjmp(*current_guard, 1);
    // Not a map file's page: whatever handled the signal before does.
    if ((previous_action.sa_flags & SA_SIGINFO) != 0 && previous_action.sa_sigaction != nullptr) {
        previous_action.sa_sigaction(sig, info, context);
    } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(sig);
    } else {
        // The faulting access runs again and ends the process as it would
        // have without us.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGBUS, &dfl, nullptr);
    }
}

std::once_flag handler_installed;
bool handler_ok = false;

void install_handler() {
    struct sigaction act {};
    act.sa_sigaction = on_bus_error;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    handler_ok = sigaction(SIGBUS, &act, &previous_action) == 0;
}

bool bus_errors_caught() {
    std::call_once(handler_installed, install_handler);
    return handler_ok;
}

}  // namespace

MapValues::MapValues(HugeArray<float> values, std::size_t n)
    : owned_(std::move(values)), values_(owned_.get()), n_(owned_ ? n : 0) {}

MapValues MapValues::map_file(int fd, long long offset, std::size_t n) {
    MapValues v;
    if (offset < 0 || offset % static_cast<long long>(alignof(float)) != 0 || !bus_errors_caught()) return v;
    const std::size_t bytes = static_cast<std::size_t>(offset) + n * sizeof(float);
    if (bytes < n * sizeof(float)) return v;
    void* p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return v;
    if (register_range(p, bytes) < 0) {
        munmap(p, bytes);
        return v;
    }
    v.mapping_ = p;
    v.mapping_bytes_ = bytes;
    v.values_ = reinterpret_cast<const float*>(static_cast<const unsigned char*>(p) + offset);
    v.n_ = n;
    return v;
}

MapValues::MapValues(MapValues&& other) noexcept
    : owned_(std::move(other.owned_)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_bytes_(std::exchange(other.mapping_bytes_, 0)),
      values_(std::exchange(other.values_, nullptr)),
      n_(std::exchange(other.n_, 0)) {}

MapValues& MapValues::operator=(MapValues&& other) noexcept {
    if (this != &other) {
        release();
        owned_ = std::move(other.owned_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapping_bytes_ = std::exchange(other.mapping_bytes_, 0);
        values_ = std::exchange(other.values_, nullptr);
        n_ = std::exchange(other.n_, 0);
    }
    return *this;
}

MapValues::~MapValues() {
    release();
}

void MapValues::release() {
    if (mapping_ != nullptr) {
        unregister_range(mapping_);
        munmap(mapping_, mapping_bytes_);
        mapping_ = nullptr;
    }
    owned_.reset();
    values_ = nullptr;
    n_ = 0;
}

bool guarded_reads(void (*read)(void* arg), void* arg) {
    sigjmp_buf here;
    sigjmp_buf* const outer = current_guard;
    // The signal mask is saved and put back: the handler runs with SIGBUS
    // blocked, and a later fault must reach it again.
    if (sigsetjmp(here, 1) != 0) {
        current_guard = outer;
        return false;
    }
    current_guard = &here;
    try {
        read(arg);
    } catch (...) {
        current_guard = outer;
        throw;
    }
    current_guard = outer;
    return true;
}

}  // namespace talvex
