#include "core/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace talvex {

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? static_cast<int>(std::min<unsigned>(hw, MAX_THREADS)) : 1;
}

int thread_count(int requested) {
    if (requested >= 1) return std::min(requested, MAX_THREADS);
    return std::min(usable_cores(), MAX_THREADS);
}

void parallel_tasks(int threads, long tasks, const std::function<void(long)>& task) {
    if (tasks <= 0) return;
    const long workers = std::max(1L, std::min<long>(threads, tasks));
    if (workers == 1) {
        for (long t = 0; t < tasks; ++t) task(t);
        return;
    }

    std::atomic<long> next{0};
    std::mutex failed_lock;
    long failed_task = tasks;
    std::exception_ptr failure;
    auto work = [&]() {
        for (long t = next.fetch_add(1); t < tasks; t = next.fetch_add(1)) {
            try {
                task(t);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failed_lock);
                if (t < failed_task) {
                    failed_task = t;
                    failure = std::current_exception();
                }
            }
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(workers - 1));
    for (long w = 1; w < workers; ++w) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running share the work
        }
    }
    work();
    for (std::thread& h : helpers) h.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace talvex
