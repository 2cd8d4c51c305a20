// Every run of tests/golden/runs.txt against the pages and reports kept in
// tests/data/golden/: the exit status, standard output (clock lines aside)
// and every page (creation date aside) byte for byte. A change that is not
// meant to alter what talvex prints or draws must leave all of them as they
// were; one that is re-records them with tests/golden/record.
#include <dirent.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace talvex_test {
namespace {

const std::string SOURCE = TALVEX_SOURCE_DIR;
const std::string KEPT = SOURCE + "/tests/data/golden";

struct GoldenRun {
    std::string name;
    std::vector<std::string> words;
};

// Words split at blanks; "..." keeps blanks inside one word.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

std::vector<GoldenRun> golden_runs() {
    std::vector<GoldenRun> runs;
    std::ifstream in(SOURCE + "/tests/golden/runs.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> words = split_words(line);
        GoldenRun run{words.front(), {}};
        run.words.assign(words.begin() + 1, words.end());
        runs.push_back(run);
    }
    return runs;
}

std::string gunzip(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) return "(cannot open " + path + ")";
    std::string text;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    gzclose(f);
    return text;
}

// Empty when equal; otherwise where the two texts part, line by line.
std::string first_difference(const std::string& want, const std::string& got) {
    if (want == got) return "";
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int n = 1;; ++n) {
        const bool ha = static_cast<bool>(std::getline(a, la));
        const bool hb = static_cast<bool>(std::getline(b, lb));
        if (!ha && !hb) return "texts differ in their last line ending";
        if (!ha || !hb || la != lb)
            return "line " + std::to_string(n) + ": kept [" + (ha ? la : "(end)") + "] now [" + (hb ? lb : "(end)") +
                   "]";
    }
}

std::map<std::string, int> kept_statuses() {
    std::map<std::string, int> statuses;
    std::ifstream in(KEPT + "/exit_status.txt");
    std::string name;
    int status;
    while (in >> name >> status) statuses[name] = status;
    return statuses;
}

std::set<std::string> files_starting(const std::string& dir, const std::string& prefix) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.compare(0, prefix.size(), prefix) == 0) names.insert(n);
        }
        closedir(d);
    }
    return names;
}

void PrintTo(const GoldenRun& run, std::ostream* os) {
    *os << run.name;
}

class Golden : public ::testing::TestWithParam<GoldenRun> {};

// Runs the words before the run's own and compares everything with the kept files.
void expect_as_kept(const GoldenRun& run, const std::vector<std::string>& before) {
    TempDir dir;
    ASSERT_EQ(symlink((SOURCE + "/examples").c_str(), dir.file("ex").c_str()), 0);
    ASSERT_EQ(symlink((SOURCE + "/tests/data").c_str(), dir.file("data").c_str()), 0);
    ASSERT_EQ(symlink((SOURCE + "/fuzz/cli_files").c_str(), dir.file("cli").c_str()), 0);
    ASSERT_EQ(symlink((SOURCE + "/fuzz/corpus/M").c_str(), dir.file("corpus").c_str()), 0);
    std::vector<std::string> words = before;
    words.insert(words.end(), run.words.begin(), run.words.end());
    const RunResult r = run_talvex(words, dir.path());

    const std::map<std::string, int> statuses = kept_statuses();
    ASSERT_TRUE(statuses.count(run.name)) << run.name << " has no kept exit status";
    EXPECT_EQ(r.status, statuses.at(run.name));

    const std::string want_out = gunzip(KEPT + "/" + run.name + ".stdout.gz");
    const std::string got_out = without_lines(r.out, {"Started at ", "Ended at ", "CPU Time: "});
    EXPECT_EQ(first_difference(want_out, got_out), "") << "standard output of " << run.name;

    // Every page kept, and no other.
    std::set<std::string> want_pages;
    for (const std::string& f : files_starting(KEPT, run.name + ".page.ps"))
        want_pages.insert(f.substr(run.name.size() + 1, f.size() - run.name.size() - 4));
    EXPECT_EQ(files_starting(dir.path(), "page.ps"), want_pages);
    for (const std::string& page : want_pages) {
        const std::string want = gunzip(KEPT + "/" + run.name + "." + page + ".gz");
        const std::string got = without_lines(read_file(dir.file(page)), {"%%CreationDate:"});
        EXPECT_EQ(first_difference(want, got), "") << page << " of " << run.name;
        // The runs with words before their own make the same pages again.
        if (before.empty()) {
            std::string log;
            EXPECT_TRUE(gs_renders(dir.file(page), &log)) << page << " of " << run.name << "\n" << log;
        }
    }
}

TEST_P(Golden, PagesAndReportsAsKept) {
    expect_as_kept(GetParam(), {});
}

// The sampling, the roadmap and the distances share their work among
// threads; one thread or three, every page and report is the one kept.
TEST_P(Golden, SameOnOneThreadAndOnThree) {
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        expect_as_kept(GetParam(), {"--threads", threads});
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(golden_runs()),
                         [](const ::testing::TestParamInfo<GoldenRun>& info) { return info.param.name; });

}  // namespace
}  // namespace talvex_test
