#include "control/outputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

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

TEST(OutputPages, AScratchPageIsRemovedFinishedOrNot) {
    talvex_test::TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    const std::string kept = saved != nullptr ? saved : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    for (const bool finish : {true, false}) {
        std::string name;
        {
            OutputPage scratch(OutputPage::Scratch{".ps"});
            name = scratch.name();
            EXPECT_EQ(name.rfind(dir.path() + "/talvex-", 0), 0u) << name;
            EXPECT_EQ(name.substr(name.size() - 3), ".ps");
            std::fputs("page\n", scratch.stream());
            if (finish) {
                EXPECT_EQ(scratch.finish(), 0);
                EXPECT_EQ(talvex_test::read_file(name), "page\n");
            }
        }
        EXPECT_FALSE(talvex_test::file_exists(name)) << finish;
    }
    if (saved != nullptr)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
