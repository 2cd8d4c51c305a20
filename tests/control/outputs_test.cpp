#include "control/outputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace talvex;

namespace {

TEST(PageNames, TheSuffixDecidesTheFormatAndWhereTheNumberGoes) {
    const struct {
        const char* word;
        int k;
        const char* name;
        PageFormat format;
    } cases[] = {
        {"out.ps", 0, "out.ps", PageFormat::POSTSCRIPT},
        {"out.ps", 3, "out.ps_003", PageFormat::POSTSCRIPT},
        {"out", 12, "out_012", PageFormat::POSTSCRIPT},
        {"out.pdf", 0, "out.pdf", PageFormat::PDF},
        {"out.pdf", 1, "out_001.pdf", PageFormat::PDF},
        {"a/b.c/fig.PNG", 60, "a/b.c/fig_060.PNG", PageFormat::PNG},  // any case
        {"out.Pdf", 2, "out_002.Pdf", PageFormat::PDF},
        {"dir.pdf/page", 1, "dir.pdf/page_001", PageFormat::POSTSCRIPT},
        {"out.pdfx", 1, "out.pdfx_001", PageFormat::POSTSCRIPT},
        {"outpdf", 1, "outpdf_001", PageFormat::POSTSCRIPT},
        {".png", 1, ".png_001", PageFormat::POSTSCRIPT},  // a name with nothing before the suffix
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_name(c.word, c.k), c.name) << c.word << " " << c.k;
        EXPECT_EQ(page_format(c.word), c.format) << c.word;
        EXPECT_EQ(page_format(page_name(c.word, c.k)), c.format) << c.word << " " << c.k;
    }
}

TEST(OutputPages, TheHeaderIsWrittenOverOnlyInARegularFile) {
    talvex_test::TempDir dir;
    const std::string name = dir.file("page.ps");
    {
        OutputPage page(name);
        std::fputs("%%BoundingBox: (atend)\n showpage\n", page.stream());
        EXPECT_TRUE(page.rewrite(2, "BoundingBox: 1 2 3 4"));
        EXPECT_EQ(page.finish(), 0);
    }
    EXPECT_EQ(talvex_test::read_file(name), "%%BoundingBox: 1 2 3 4\n showpage\n");
    // A device is written to as it comes, never written over.
    OutputPage device("/dev/null");
    std::fputs("%%BoundingBox: (atend)\n", device.stream());
    EXPECT_FALSE(device.rewrite(2, "x"));
    EXPECT_EQ(device.finish(), 0);
}

using talvex_test::names_in;
using Names = std::vector<std::string>;
constexpr OutputPage::Temporary BOTH_KINDS[] = {OutputPage::Temporary::UNNAMED, OutputPage::Temporary::HIDDEN};

// Until finish() the name holds what it held; an unfinished page leaves no
// file at all.
TEST(OutputPages, APageGetsItsNameOnlyWhenFinished) {
    for (const OutputPage::Temporary kind : BOTH_KINDS) {
        talvex_test::TempDir dir;
        const std::string name = dir.file("page.ps");
        talvex_test::write_file(name, "earlier\n");
        {
            OutputPage page(name, kind);
            std::fputs("unfinished\n", page.stream());
            std::fflush(page.stream());
            EXPECT_EQ(talvex_test::read_file(name), "earlier\n");
            EXPECT_EQ(names_in(dir.path()).size(), kind == OutputPage::Temporary::HIDDEN ? 2u : 1u);
        }
        EXPECT_EQ(names_in(dir.path()), Names{"page.ps"});
        EXPECT_EQ(talvex_test::read_file(name), "earlier\n");
        {
            OutputPage page(name, kind);
            std::fputs("new\n", page.stream());
            EXPECT_EQ(page.finish(), 0);
            EXPECT_EQ(page.backup(), name + ".1");
        }
        EXPECT_EQ(names_in(dir.path()), (Names{"page.ps", "page.ps.1"}));
        EXPECT_EQ(talvex_test::read_file(name), "new\n");
        EXPECT_EQ(talvex_test::read_file(name + ".1"), "earlier\n");
    }
}

// Pages of one name finished in any order: each later one moves the one
// before aside, to the first free number, and none replaces another.
TEST(OutputPages, PagesOfOneNameFinishedInAnyOrderAllStay) {
    for (const OutputPage::Temporary kind : BOTH_KINDS) {
        talvex_test::TempDir dir;
        const std::string name = dir.file("r.ps");
        talvex_test::write_file(name, "ORIGINAL\n");
        talvex_test::write_file(name + ".2", "older\n");
        OutputPage first(name, kind);
        OutputPage second(name, OutputPage::Temporary::UNNAMED);
        OutputPage third(name, OutputPage::Temporary::HIDDEN);
        std::fputs("first\n", first.stream());
        std::fputs("second\n", second.stream());
        std::fputs("third\n", third.stream());
        EXPECT_EQ(second.finish(), 0);
        EXPECT_EQ(third.finish(), 0);
        EXPECT_EQ(first.finish(), 0);
        EXPECT_EQ(names_in(dir.path()), (Names{"r.ps", "r.ps.1", "r.ps.2", "r.ps.3", "r.ps.4"}));
        EXPECT_EQ(talvex_test::read_file(name), "first\n");
        EXPECT_EQ(talvex_test::read_file(name + ".1"), "ORIGINAL\n");
        EXPECT_EQ(talvex_test::read_file(name + ".2"), "older\n");
        EXPECT_EQ(talvex_test::read_file(name + ".3"), "second\n");
        EXPECT_EQ(talvex_test::read_file(name + ".4"), "third\n");
    }
}

// The scratch page lies beside the page, never under a name of the page's
// and never in $TMPDIR; it is readable until it goes.
TEST(OutputPages, AScratchPageIsRemovedFinishedOrNot) {
    for (const OutputPage::Temporary kind : BOTH_KINDS) {
        for (const bool finish : {true, false}) {
            talvex_test::TempDir dir;
            {
                OutputPage scratch(OutputPage::Scratch{dir.file("fig.pdf")}, kind);
                EXPECT_EQ(scratch.name(), dir.file("fig.pdf"));
                std::fputs("page\n", scratch.stream());
                if (finish) {
                    EXPECT_EQ(scratch.finish(), 0);
                    const OutputPage::Reading reading = scratch.reading(3);
                    if (kind == OutputPage::Temporary::HIDDEN) {
                        EXPECT_EQ(reading.descriptor, -1);
                        EXPECT_EQ(talvex_test::read_file(reading.path), "page\n");
                    } else {
                        EXPECT_EQ(reading.path, "/proc/self/fd/3");
                        EXPECT_EQ(talvex_test::read_file("/proc/self/fd/" + std::to_string(reading.descriptor)),
                                  "page\n");
                    }
                }
                EXPECT_EQ(names_in(dir.path()).size(), kind == OutputPage::Temporary::HIDDEN ? 1u : 0u);
            }
            EXPECT_EQ(names_in(dir.path()), Names{}) << finish;
        }
    }
}

// An earlier file that cannot be moved aside (its backup name would be too
// long) is refused, and the new page goes.
TEST(OutputPages, AnEarlierFileThatCannotBeMovedIsRefused) {
    talvex_test::TempDir dir;
    const std::string long_name = dir.file(std::string(255 - dir.path().size() - 1, 'p'));
    talvex_test::write_file(long_name, "earlier\n");
    std::string out;
    const int code = talvex_test::fatal_code(
        [&] {
            OutputPage page(long_name);
            std::fputs("new\n", page.stream());
            page.finish();
        },
        &out);
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("longer than 255 characters"), std::string::npos) << out;
    EXPECT_EQ(talvex_test::read_file(long_name), "earlier\n");
    EXPECT_EQ(names_in(dir.path()).size(), 1u);
}

}  // namespace
