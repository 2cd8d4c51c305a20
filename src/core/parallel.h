// Work shared over the cores a run may use. A stage cuts its work into
// numbered tasks whose results depend on the task alone, keeps each task's
// findings apart and merges them in task order afterwards, so what it
// reports and draws is the same for any number of threads.
#pragma once

#include <functional>

namespace talvex {

// --threads above this is refused: no machine a run meets has more cores,
// and each thread costs a stack.
constexpr int MAX_THREADS = 1024;

// Cores the process may run on (its CPU affinity mask), at least 1.
int usable_cores();

// The number of threads a run uses: the --threads value, or for 0 every
// core the process may run on.
int thread_count(int requested);

// Runs task(0) .. task(tasks - 1), each exactly once, on at most `threads`
// threads (the calling one among them), and returns when all have ended.
// Free threads take the next task in increasing order. When tasks throw,
// the exception of the lowest task that threw is rethrown here after every
// task has ended; a task should therefore check nothing that must stop the
// others early.
void parallel_tasks(int threads, long tasks, const std::function<void(long)>& task);

// [begin, end) of part `part` of `parts` nearly equal parts of n items.
inline long part_begin(long n, long parts, long part) {
    return static_cast<long>(static_cast<long long>(n) * part / parts);
}

}  // namespace talvex
