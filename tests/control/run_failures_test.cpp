// Whole runs in this process that run out of memory: from one allocation on,
// each of the run's allocations in turn, every allocation fails. Whatever
// stage it hits, the run ends with a message and a status (never an abort),
// and a page it leaves unfinished is taken away with the earlier page put
// back. This binary's operator new is replaced for that; until a test arms
// it, it allocates as the library's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "control/main_sequence.h"
#include "core/fatal.h"
#include "core/verbosity.h"
#include "support/test_support.h"

namespace {

long allocations_made = 0;
long fail_after = -1;  // allocations to let through before all fail; -1: none fails

void* allocate(std::size_t size) {
    ++allocations_made;
    if (fail_after == 0) throw std::bad_alloc();
    if (fail_after > 0) --fail_after;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* allocate(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& t) noexcept { return allocate(size, t); }
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return allocate(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using talvex_test::TempDir;

struct Outcome {
    int status;
    std::string out;
};

// Runs talvex on the words with allocation number `fail_at` of the run and
// every one after it failing (-1: none); returns the status and standard
// output.
Outcome run_failing_at(std::vector<std::string> words, long fail_at) {
    std::vector<char*> argv;
    static char program[] = "talvex";
    argv.push_back(program);
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    Outcome o{0, ""};
    o.out = talvex_test::capture_stdout([&] {
        talvex::ScopedVerbosity level(talvex::REPORTS);
        fail_after = fail_at;
        o.status = talvex::run_talvex(static_cast<int>(argv.size()) - 1, argv.data());
        fail_after = -1;
    });
    return o;
}

TEST(RunFailures, AnAllocationThatFailsAnywhereEndsTheRunCleanly) {
    TempDir dir;
    const std::string data = TALVEX_TEST_DATA;
    const std::string page = dir.file("page.ps");
    const std::vector<std::string> words = {"-v", "0", "-D", "10", "-m", data + "/3r0r_five_ops.def", "-s", "2",
                                            "-c", "2", "-l", "0", "16", "-p", data + "/3r0r.pdb", "-Rbeg", "10",
                                            "-Rend", "40", "-C", "-1", "1", "0.5", "1", "0",
                                            data + "/emd_3197.mrc", page};
    talvex_test::write_file(page, "earlier\n");

    // A run with nothing failing counts the allocations.
    const long before = allocations_made;
    const Outcome whole = run_failing_at(words, -1);
    const long total = allocations_made - before;
    ASSERT_EQ(whole.status, talvex::RUN_COMPLETE) << whole.out;
    ASSERT_GT(total, 100);
    std::rename((page + ".1").c_str(), page.c_str());

    std::set<int> statuses;
    for (long at = 0; at < total; ++at) {
        const Outcome o = run_failing_at(words, at);
        statuses.insert(o.status);
        const std::string label = "allocation " + std::to_string(at) + " of " + std::to_string(total);
        if (o.status == talvex::RUN_COMPLETE) {
            // A failure the run could do without: the page is whole.
            const std::string end = "*******************      End       *******************\n";
            EXPECT_EQ(o.out.substr(o.out.size() - std::min(o.out.size(), end.size())), end) << label;
            EXPECT_EQ(talvex_test::read_file(page + ".1"), "earlier\n") << label;
            std::rename((page + ".1").c_str(), page.c_str());
            continue;
        }
        const std::string last_line = "error code " + std::to_string(o.status) + "\n";
        ASSERT_GE(o.out.size(), last_line.size()) << label;
        EXPECT_EQ(o.out.substr(o.out.size() - last_line.size()), last_line) << label << "\n" << o.out;
        EXPECT_NE(std::string(talvex::refusal_reason()), "") << label;
        // Nothing lost: the earlier page is where it was, nothing half written.
        EXPECT_EQ(talvex_test::read_file(page), "earlier\n") << label;
        EXPECT_FALSE(talvex_test::file_exists(page + ".1")) << label;
    }
    // The failures ended the run through the checks of the stages and, past
    // them, through the run's own last resort.
    EXPECT_TRUE(statuses.count(talvex::OUT_OF_MEMORY)) << "no failure reached the last resort";
}

}  // namespace
