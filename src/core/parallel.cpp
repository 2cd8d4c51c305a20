#include "core/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

namespace {

// Set while a thread works on a job: a task that asks for threads itself
// runs its tasks on its own thread.
thread_local bool inside_job = false;

// Threads started once and kept for the life of the process: starting a
// thread per stage costs more than many a stage's work. The calling thread
// takes part in every job; the pool's threads join in up to the number the
// job allows. The pool is never destroyed (its threads wait on it until the
// process ends).
class Pool {
public:
    // Runs the job on the calling thread and up to helpers of the pool's.
    void run(long helpers, long tasks, const std::function<void(long)>& task) {
        std::lock_guard<std::mutex> one_job(job_lock_);  // one job at a time
        Job job{&task, tasks};
        {
            std::unique_lock<std::mutex> hold(lock_);
            // A thread started for this job has seen the generation before
            // it: it joins this job, not only the next one.
            while (static_cast<long>(threads_.size()) < helpers) {
                try {
                    threads_.emplace_back([this, before = generation_] { serve(before); });
                } catch (const std::system_error&) {
                    break;  // no more threads to be had: those running share the work
                }
            }
            job_ = &job;
            job.seats = std::min<long>(helpers, static_cast<long>(threads_.size()));
            ++generation_;
        }
        wake_.notify_all();
        job.work();
        std::unique_lock<std::mutex> hold(lock_);
        // No helper may take a seat once the job is closed; wait for those seated.
        job_ = nullptr;
        done_.wait(hold, [&] { return job.seated == 0; });
        if (job.failure) std::rethrow_exception(job.failure);
    }

private:
    struct Job {
        const std::function<void(long)>* task;
        long tasks;
        long seats = 0;   // helpers that may still join
        long seated = 0;  // helpers working on it
        std::atomic<long> next{0};
        std::mutex failed_lock;
        long failed_task = -1;
        std::exception_ptr failure;

        Job(const std::function<void(long)>* t, long n) : task(t), tasks(n) {}

        void work() {
            inside_job = true;
            for (long t = next.fetch_add(1); t < tasks; t = next.fetch_add(1)) {
                try {
                    (*task)(t);
                } catch (...) {
                    std::lock_guard<std::mutex> hold(failed_lock);
                    if (failed_task < 0 || t < failed_task) {
                        failed_task = t;
                        failure = std::current_exception();
                    }
                }
            }
            inside_job = false;
        }
    };

    void serve(unsigned long seen) {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return generation_ != seen; });
            seen = generation_;
            Job* job = job_;
            if (job == nullptr || job->seats == 0) continue;
            --job->seats;
            ++job->seated;
            hold.unlock();
            job->work();
            hold.lock();
            if (--job->seated == 0) done_.notify_all();
        }
    }

    std::mutex job_lock_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    Job* job_ = nullptr;
    unsigned long generation_ = 0;
};

Pool& pool() {
    static Pool* const shared = new Pool;  // never destroyed: its threads outlive main
    return *shared;
}

}  // namespace

void parallel_tasks(int threads, long tasks, const std::function<void(long)>& task) {
    if (tasks <= 0) return;
    const long workers = std::max(1L, std::min<long>(threads, tasks));
    if (workers == 1 || inside_job) {
        for (long t = 0; t < tasks; ++t) task(t);
        return;
    }
    pool().run(workers - 1, tasks, task);
}

}  // namespace talvex
