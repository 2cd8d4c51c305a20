#include "core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace talvex;

namespace {

// The threads a job starts work on that job, not only on the next: two
// tasks of the first job run at the same time, each on its own thread. (The
// tests of this file run one to a process, so this job is the process's
// first; run together, the pool may already have its threads.)
TEST(Parallel, ThreadsStartedForAJobWorkOnIt) {
    std::atomic<bool> second_started{false};
    std::atomic<bool> overlapped{false};
    std::thread::id ids[2];
    parallel_tasks(2, 2, [&](long t) {
        ids[t] = std::this_thread::get_id();
        if (t == 1) {
            second_started = true;
            return;
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!second_started && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        overlapped = second_started.load();
    });
    EXPECT_TRUE(overlapped) << "the second task waited for the first: one thread did the job";
    EXPECT_NE(ids[0], ids[1]);
}

TEST(Parallel, EveryTaskRunsOnceWhateverTheThreads) {
    for (int threads : {1, 2, 3, 7}) {
        for (long tasks : {0L, 1L, 2L, 5L, 100L}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
            for (auto& r : runs) r = 0;
            parallel_tasks(threads, tasks, [&](long t) { ++runs[static_cast<size_t>(t)]; });
            for (long t = 0; t < tasks; ++t) EXPECT_EQ(runs[static_cast<size_t>(t)], 1) << threads << " " << t;
        }
    }
}

// The failure reported is that of the lowest task, as a loop in task order
// would have met it first; the other tasks still run to their end.
TEST(Parallel, TheLowestFailingTaskIsRethrownAfterAllEnded) {
    for (int threads : {1, 3}) {
        std::atomic<int> ended{0};
        try {
            parallel_tasks(threads, 40, [&](long t) {
                ++ended;
                if (t == 31 || t == 17) throw std::runtime_error(std::to_string(t));
            });
            ADD_FAILURE() << "no failure rethrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "17");
        }
        // One thread stops at the first failure, as the loop it is; more
        // threads let every task run.
        if (threads > 1) {
            EXPECT_EQ(ended, 40);
        }
    }
}

// The threads are kept between calls; a task that asks for threads itself
// runs its tasks on its own thread instead of waiting for the busy ones.
TEST(Parallel, CallsInTurnAndFromInsideATask) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<long> sum{0};
        parallel_tasks(1 + round % 4, 10, [&](long t) {
            parallel_tasks(3, 5, [&](long u) { sum += t * 5 + u; });
        });
        EXPECT_EQ(sum, 49 * 50 / 2) << round;
    }
}

TEST(Parallel, ThreadCountFollowsTheRequestOrTheCores) {
    EXPECT_GE(usable_cores(), 1);
    EXPECT_EQ(thread_count(0), usable_cores());
    EXPECT_EQ(thread_count(3), 3);
    EXPECT_EQ(thread_count(MAX_THREADS + 5), MAX_THREADS);
    EXPECT_EQ(part_begin(10, 3, 0), 0);
    EXPECT_EQ(part_begin(10, 3, 3), 10);
}

}  // namespace
