#include "control/page_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace talvex;

namespace {

bool has(const std::vector<std::string>& args, const std::string& word) {
    return std::find(args.begin(), args.end(), word) != args.end();
}

// gs is kept from the page's files and the working directory's start-up
// files, writes the page to its standard output and nothing else there,
// and takes the scratch file's name as a file whatever it looks like.
TEST(PageConversion, GhostscriptIsRunSafely) {
    for (const PageFormat format : {PageFormat::PDF, PageFormat::PNG}) {
        const std::vector<std::string> args = converter_arguments(format, 300, "-sDEVICE=x.ps");
        EXPECT_EQ(args.front(), "gs");
        for (const char* word : {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-P-", "-dEPSCrop", "-sstdout=%stderr",
                                 "-sOutputFile=-"})
            EXPECT_TRUE(has(args, word)) << word;
        ASSERT_GE(args.size(), 2u);
        EXPECT_EQ(args[args.size() - 2], "-f");
        EXPECT_EQ(args.back(), "-sDEVICE=x.ps");
        EXPECT_EQ(std::count_if(args.begin(), args.end(),
                                [](const std::string& a) { return a.rfind("-sDEVICE=", 0) == 0; }),
                  2);  // its own and the file's name
    }
    const std::vector<std::string> pdf = converter_arguments(PageFormat::PDF, 300, "p.ps");
    EXPECT_TRUE(has(pdf, "-sDEVICE=pdfwrite"));
    EXPECT_TRUE(has(pdf, "-dPDFSETTINGS=/prepress"));  // fonts embedded
    EXPECT_TRUE(has(pdf, "-dAutoRotatePages=/None"));
    // A .png page is drawn finer and scaled down, no finer than 2400 dpi.
    const std::vector<std::string> png = converter_arguments(PageFormat::PNG, 300, "p.ps");
    EXPECT_TRUE(has(png, "-sDEVICE=png16m"));
    EXPECT_TRUE(has(png, "-r900"));
    EXPECT_TRUE(has(png, "-dDownScaleFactor=3"));
    const std::vector<std::string> fine = converter_arguments(PageFormat::PNG, 2400, "p.ps");
    EXPECT_TRUE(has(fine, "-r2400"));
    EXPECT_FALSE(has(fine, "-dDownScaleFactor=1"));
    EXPECT_TRUE(has(converter_arguments(PageFormat::PNG, 1000, "p.ps"), "-dDownScaleFactor=2"));
}

}  // namespace
