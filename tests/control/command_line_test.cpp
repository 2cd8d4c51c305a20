/*
 * Checks the command-line parser by running parse_command_line on word lists and comparing its
 * code, everything it printed on standard output, the RunOptions it filled, the process-wide
 * verbosity and the refusal reason against expected values. The helper parse builds an argv with a
 * program name in front, resets the verbosity and the refusal reason, captures standard output,
 * and folds a ProcessExit thrown from inside the parser into 1000 plus its status. This lets a
 * returned code be told apart from an ended run. split turns a literal line into words. Each table
 * of cases goes through parse row by row, so every row starts from a fresh options template at the
 * default level.
 */
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/version.h"
#include "core/verbosity.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;

namespace {

// The result of one parse: code is what parse_command_line returned, or 1000 plus the exit status
// when the parser ended the run. out holds all it printed on standard output.
struct Parsed {
    int code = 0;
    std::string out;
    // Starting from the template means fields no option touched keep its defaults, which later
    // tests compare against, such as png_dpi 0 and gs_timeout 600 when --dpi and --gs-timeout are
    // not given.
    RunOptions options = run_options_template();
    int verbosity = REPORTS;  // the -v level the parse left
};

// Parses a command line given as one string of blank-separated words.
Parsed parse(const std::vector<std::string>& words) {
    // A new Parsed for every call, so no option can carry over from one case to the next; only
    // words inside one command line can act on each other.
    Parsed p;
    // The words die with the parse: the options keep copies of what they need.
    std::vector<std::string> storage = words;
    // The program name fills argv[0] as on a real command line, so an empty word list still gives
    // argc 1, which is the no-arguments case tested below.
    storage.insert(storage.begin(), "talvex");
    // Each pointer points into a string of storage, which is not changed after this loop, so the
    // pointers stay valid for the whole parse.
    std::vector<char*> argv;
    for (std::string& w : storage) argv.push_back(w.data());
    // Every parse starts at the default level; -v sets the process-wide one,
    // which is put back once the parse is over.
    ScopedVerbosity level(REPORTS);
    // refusal_reason is read by the tests after parse returns, so it must be cleared here for the
    // reason seen to come only from this parse.
    clear_refusal_reason();
    // capture_stdout runs the lambda and returns what it printed; the lambda writes p.code through
    // the reference capture.
    p.out = capture_stdout([&] {
        try {
            // argc counts the program name: for the words {"-S", "3"} it is 3.
            p.code = parse_command_line(static_cast<int>(argv.size()), argv.data(), p.options);
        } catch (const ProcessExit& e) {
            // The offset keeps both kinds apart: a returned 6 stays 6, while exits with status 0
            // and 64 become 1000 and 1064, as the help and usage tests expect.
            p.code = 1000 + e.code;  // ended from inside the parser
        }
    });
    // verbose is read while the ScopedVerbosity is still alive, before it puts REPORTS back at the
    // end of the function, so p.verbosity shows what -v set.
    p.verbosity = verbose;
    return p;
}

// Splits on the space character only: runs of spaces collapse and leading or trailing spaces give
// no word, so "  -D  2 " yields {"-D", "2"}. An empty word can never come out of split, which is
// why tests that need one build the word vector directly.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        // The check drops the empty stretch left when the line ends in spaces, where the inner
        // loops stop with j equal to i.
        if (j > i) words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

// One refused command line: args is a blank-separated line passed through split, with the exact
// output and the code parse must give.
struct Refusal {
    const char* args;
    const char* message;  // the whole of what the parser prints
    int code;
};

// Every refusal of the option table: the exact message and the code that also
// picks the help section.
const Refusal REFUSALS[] = {
    {"-A", "-A option error\n", 3},
    {"-A 3", "-A out of range\n", 3},
    {"-A0 1", "Average an additional map number that is bigger than the input\n"
              "Please use -E to increase the additional map number\nAborting!!!\n", 3},
    {"-E 1 -A0", "-A option error\n", 3},
    {"-E 1 -A0 5", "-A0 out of range\n", 3},
    {"-B 1.0", "-B option error\n", 3},
    {"-B 1.0 17", "-B option error, border_color out of range\n", 5},
    {"-C", "-C option error\n", 3},
    {"-C 1 2 3 4", "-C option error\n", 3},
    {"-C 70 25 5 3 1", "-C option error, 0 starting contour is higher than ending contour\n", 3},
    {"-C 25 25 5 3 1", "-C option error, 0 starting contour is higher than ending contour\n", 3},
    {"-C 25 70 0 3 1", "-C option error, contour 0 stepsize is less than or equal to zero\n", 3},
    {"-C 25 70 1e-50 3 1", "-C option error, contour 0 stepsize is less than or equal to zero\n", 3},
    {"-C 1 2 1 1 1 -C 5 3 1 1 1", "-C option error, 1 starting contour is higher than ending contour\n", 3},
    {"-C 1 2 1 1 17", "-C option error\n", 3},
    {"-C 1 2 1 8 1", "-C option error\n", 3},
    {"-C 1 2 1 0 1", "-C option error\n", 3},
    {"-E 1 -C0 1 2 1 1 -1", "-C0 option error\n", 3},
    {"-C0 25 70 5 3 1", "Additional map number is bigger than the input in -C\n"
                        "Please use -E to increase the additional map number\nAborting!!!\n", 3},
    {"-E 1 -C0 25 70 0 3 1", "-C option error, contour 0 stepsize is less than or equal to zero\n", 3},
    {"-E 1 -C0 70 25 5 3 1", "-C0 option error, 0 starting countour is higher than ending contour\n", 3},
    {"-E 1 -C0 25 70", "-C0 option error\n", 3},
    {"-C 1 2 1 1 1 -C 1 2 1 1 1 -C 1 2 1 1 1 -C 1 2 1 1 1 -C 1 2 1 1 1 -C 1 2 1 1 1 -C 1 2 1 1 1 -C 1 2 1 1 1",
     "too many levels (more than 7) for the map\nAborting!!!\n", 3},
    {"-E 1 -C0 1 2 1 1 1 -C0 1 2 1 1 1 -C0 1 2 1 1 1 -C0 1 2 1 1 1 -C0 1 2 1 1 1 -C0 1 2 1 1 1 -C0 1 2 1 1 1 "
     "-C0 1 2 1 1 1",
     "too many levels (more than 7) for the map 0\nAborting!!!\n", 3},
    {"-D", "-D option error\n", 2},
    {"-E", "-E option error\n", 3},
    {"-F", "-F option error\n", 6},
    {"-F 1 10", "-F option error, #1 label phi missing\n", 6},
    {"-F 2 10 20 5 1 a 10 20 5", "-F option error, #2 label color missing\n", 6},
    {"-F 1 10 20 5 1", "-F option error, #1 label text missing\n", 6},
    {"-F 1", "-F option error, #1 label theta missing\n", 6},
    {"-F 1 10 20", "-F option error, #1 label size missing\n", 6},
    {"-F 2 10 20 5 1 a 10 20 5 17 b", "-F option error\n", 6},
    {"-F 9999999999", "Not enough memory to support drawing addictional lines,Aborting!!!\n"
                      "Reduce the number of additional lines\n", 5},
    {"-G", "-G option error\n", 5},
    {"-I0", "Input an additional map number for -I that is bigger than the input\n"
            "Please use -E to increase the additional map number\nAborting!!!\n", 3},
    {"-L", "-L option error\n", 6},
    {"-L 1 10 20 30", "-L option error, #1 line angle 3 missing\n", 6},
    {"-L 1 10 20 30 40", "-L option error, #1 axis color missing\n", 6},
    {"-L 1 10 20 30 40 1", "-L option error, #1 axis line_type missing\n", 6},
    {"-L 1 10 20 30 40 17 3", "-L option error\n", 6},
    {"-L 1 10 20 30 40 1 8", "-L option error\n", 6},
    {"-L 9999999999", "Not enough memory to support drawing addictional lines,Aborting!!!\n"
                      "Reduce the number of additional lines\n", 6},
    {"-M", "-M option error\n", 5},
    {"-N 1 10", "-N option error, #1 axis phi missing\n", 6},
    {"-N 1", "-N option error, #1 axis theta missing\n", 6},
    {"-N 1 10 20", "-N option error, #1 axis fold missing\n", 6},
    {"-N 1 10 20 5", "-N option error, #1 axis size missing\n", 6},
    {"-N 2 10 20 5 6 1 10 20 5 6", "-N option error, #2 axis color missing\n", 6},
    {"-N 1 10 20 5 6 17", "-N option error\n", 6},
    {"-N 9999999999", "Not enough memory to support drawing addictional axes,Aborting!!!\n"
                      "Reduce the additional axis number\n", 6},
    {"-Pxyz 10", "-P option error\n", 2},
    {"-Rbeg", "-Rbeg option error\n", 3},
    {"-Rend", "-Rend option error\n", 3},
    {"-Rfix", "-Rfix option error\n", 3},
    {"-Rstep", "-Rstep option error\n", 3},
    {"-Rmod", "-Rmod option error\n", 3},
    {"-Rmod 4", "-Rmod out of range error\n", 3},
    {"-Rxyz 4", "-R option error\n", 3},
    {"-R0beg 4", "Additional map number is bigger than the input in -R\n"
                 "Please use -E to increase the additional map number\nAborting!!!\n", 3},
    {"-E 1 -R0beg", "-R0beg option error\n", 3},
    {"-E 1 -R0end", "-R0end option error\n", 3},
    {"-E 1 -R0step", "-R0step option error\n", 3},
    {"-E 1 -R0mod", "-R0mod option error\n", 3},
    {"-E 1 -R0mod 0", "-R0mod out of range\n", 3},
    {"-E 1 -R0fix 5", "-R0 option error\n", 3},
    {"-E 2 -R10beg 5", "-R1 option error\n", 3},
    {"-S", "-S option error\n", 2},
    {"-S 3", "-S option error\n", 2},
    {"-Tabc 3", "-T option error\n", 2},
    {"-Xbeg", "-Xbeg option error\n", 2},
    {"-Xend", "-Xend option error\n", 2},
    {"-Xq 1", "-X option error\n", 2},
    {"-Ybeg", "-Ybeg option error\n", 2},
    {"-Zq 1", "-Z option error\n", 2},
    {"-a", "-a option error\n", 3},
    {"-b", "-b option error\n", 3},
    {"-c", "-c option error\n", 5},
    {"-c 12", "-c option out of range\n", 5},
    {"-c 0", "-c option out of range\n", 5},
    {"-dmin", "dmin option error\n", 5},
    {"-dmax", "-dmax option error\n", 5},
    {"-dq 1", "-d option error\n", 5},
    {"-e", "Additional map number is missing\n", 3},
    {"-e0 a.map -E 1", "Additional map number is bigger than the input\n"
                       "Please use -E to increase the additional map number\nAborting!!!\n", 3},
    {"-E 1 -e1 a.map", "Additional map number is bigger than the input\n"
                       "Please use -E to increase the additional map number\nAborting!!!\n", 3},
    {"-E 1 -e0", "-e option error\n", 3},
    {"-g", "-g option error\n", 5},
    {"-l", "-l option error\n", 3},
    {"-l 11 1", "-l option error,label_size out of range\n", 3},
    {"-l 5", "-l option error\n", 3},
    {"-l 5 17", "-l option error,label_color out of range\n", 3},
    {"-m", "-m option error\n", 5},
    {"-p", "-p option error\n", 4},
    {"-rmin", "-rmin option error\n", 4},
    {"-rmax", "-rmax option error\n", 4},
    {"-rfix", "-rfix option error\n", 4},
    {"-rmod", "-rmod option error\n", 4},
    {"-rmod 4", "-rmod option error\n", 4},
    {"-rq 4", "-r option error\n", 4},
    {"-s", "-s option error\n", 5},
    {"-s 3", "-s option error, plot_axis out of range\n", 5},
    {"-sc", "-sc option error\n", 5},
    {"-sclr", "-sclr option error\n", 5},
    {"-sc 17", "-sc option error, axis_color out of range\n", 5},
    {"-ss 0", "-ss option error, symbol_size out of range\n", 5},
    {"-ss 13", "-ss option error, symbol_size out of range\n", 5},
    {"-sb 17", "-sb option error, asu_border_color out of range\n", 5},
    {"-sl 8", "-sl option error, asu_border_linetype out of range\n", 5},
    {"-sl 0", "-sl option error, asu_border_linetype out of range\n", 5},
    {"-t", "-t option error\n", 2},
    {"-t 41 1", "-t option error, tick_label_size out of range\n", 2},
    {"-t 0 1", "-t option error, tick_label_size out of range\n", 2},
    {"-t 6 17", "-t option error, tick_label_color out of range\n", 2},
    {"-t 6", "-t option error\n", 2},
    {"-v", "-v option error\n", 6},
    {"-xmin", "-xmin option error\n", 4},
    {"-ymax", "-ymax option error\n", 4},
    {"-zq 1", "-z option error\n", 4},
};

// Each row is parsed alone, so an index check depends only on the -E in the same row: "-A0 1"
// fails on the index, while "-E 1 -A0" gets past it and fails on the missing value. The row's
// words are streamed into each failure so the row can be found.
TEST(CommandLine, EveryRefusalPrintsItsMessageAndReturnsItsCode) {
    for (const Refusal& r : REFUSALS) {
        const Parsed p = parse(split(r.args));
        EXPECT_EQ(p.code, r.code) << r.args;
        EXPECT_EQ(p.out, r.message) << r.args;
    }
}

// Colours run over the colour table (0 to 16) and line types over 1 to 7 for
// every option: the ends are taken, one beyond them is refused, and where the
// option's message does not say why, the reason on standard error does.
TEST(CommandLine, ColoursAndLineTypesAreThoseAPageCanDraw) {
    // One line puts each option at the ends of its range; with -O the single file name out.ps is
    // the page, so code 0 shows every value here was taken.
    const Parsed ends = parse(split("-B 0.5 16 -l 0 0 -t 6 16 -sc 0 -sb 16 -sl 7 -C 1 2 1 7 16 -C 1 2 1 1 0 "
                                    "-N 1 1 2 5 6 16 -L 1 1 2 3 4 0 7 -F 1 1 2 5 16 t -O out.ps"));
    ASSERT_EQ(ends.code, 0) << ends.out;
    // contours[0] holds the first -C, which gave line type 7 and colour 16; the second -C, with
    // colour 0, fills the next contour set.
    EXPECT_EQ(ends.options.map.contours[0].line_type, 7);
    EXPECT_EQ(ends.options.map.contours[0].color, 16);
    EXPECT_EQ(ends.options.lines[0].type, 7);
    EXPECT_EQ(ends.options.labels[0].color, 16);
    const struct {
        const char* args;
        const char* reason;
    } beyond[] = {
        {"-C 1 2 1 1 17", "-C option error: color 17 is not from 0 to 16"},
        {"-E 1 -C0 1 2 1 99 1", "-C0 option error: line_type 99 is not from 1 to 7"},
        {"-N 2 1 2 5 6 1 1 2 5 6 17", "-N option error: #2 color 17 is not from 0 to 16"},
        {"-L 1 1 2 3 4 -1 3", "-L option error: #1 color -1 is not from 0 to 16"},
        {"-S 3", "-S option error: polar 3 is not from 0 to 2"},
        {"-sl 8", "-sl option error, asu_border_linetype out of range"},
    };
    // The parse only has to fail with some code; the check is on the reason, which names the value
    // and its range where the printed message, such as the plain "-C option error" for colour 17,
    // does not.
    for (const auto& c : beyond) {
        const Parsed p = parse(split(c.args));
        EXPECT_NE(p.code, 0) << c.args;
        // For -sl the reason is its printed message without the trailing newline, since that
        // message already says why.
        EXPECT_EQ(std::string(refusal_reason()), c.reason) << c.args;
    }
}

// Values the parser has to refuse although nothing in the option table names
// them: they could only lead to a broken or endless run.
TEST(CommandLine, RefusesValuesNoRunCanUse) {
    // Each row has the same shape as REFUSALS and is checked the same way, exact output and code.
    const Refusal cases[] = {
        {"-Pbeg", "-Pbeg option error\n", 2},
        {"-Pend", "-Pend option error\n", 2},
        {"-Tbeg", "-Tbeg option error\n", 2},
        {"-Tend", "-Tend option error\n", 2},
        {"-D 0", "-D option error, delta_angle must be a number above zero\n", 2},
        {"-D -1", "-D option error, delta_angle must be a number above zero\n", 2},
        {"-D 1e999", "-D option error\n", 2},
        {"-E -1", "-E option error, the number of additional maps can not be negative\n", 3},
        {"-N -1", "-N option error, the number of axes can not be negative\n", 6},
        {"-L -2", "-L option error, the number of lines can not be negative\n", 6},
        {"-F -1", "-F option error, the number of labels can not be negative\n", 6},
        {"-E 99999999999", "Not enough memory to support addictional density map,Aborting!!!\n"
                           "Reduce the additional map number using -E\n", 3},
        {"-a 0", "-a option error, atom_max must be above zero\n", 3},
        {"-M -5", "-M option error, matrix_max must be above zero\n", 5},
        {"-N", "-N option error\n", 6},
        {"-q", "-q option error\n", 4},
        {"--dpi 9", "--dpi option error, the resolution is a whole number of dots per inch from 10 to 2400\n", 6},
        {"--dpi=2401", "--dpi option error, the resolution is a whole number of dots per inch from 10 to 2400\n", 6},
        {"--dpi", "--dpi option error, it takes a value\n", 6},
        {"--gs-timeout 0", "--gs-timeout option error, it takes a whole number of seconds from 1 to 86400\n", 6},
        {"--gs-timeout=86401", "--gs-timeout option error, it takes a whole number of seconds from 1 to 86400\n", 6},
        {"--center-at 1 2", "--center-at option error, it takes three numbers: the particle centre X Y Z of the model, in A\n", 6},
        {"--center-at", "--center-at option error, it takes a value\n", 6},
    };
    // Note that "-D 1e999" gets only the plain -D message: the value is not a finite number, which
    // differs from a finite value at or below zero.
    for (const Refusal& r : cases) {
        const Parsed p = parse(split(r.args));
        EXPECT_EQ(p.code, r.code) << r.args;
        EXPECT_EQ(p.out, r.message) << r.args;
    }
    // Indices that are negative or not numbers are refused like ones too large.
    const char* bad_indices[] = {"-E 2 -A-1 1", "-E 2 -Ax 1", "-E 2 -I-1", "-E 2 -Iq", "-E 2 -C-1 1 2 1 1 1",
                                 "-E 2 -Cz 1 2 1 1 1", "-E 2 -e-1 a.map", "-E 2 -ex a.map"};
    // With -E 2 the valid indices are 0 and 1; -1 and letters get code 3 and the same "bigger than
    // the input" wording as an index past the count. Only that part is searched for, since the
    // full message differs between -A, -C, -I and -e, as REFUSALS shows.
    for (const char* args : bad_indices) {
        const Parsed p = parse(split(args));
        EXPECT_EQ(p.code, 3) << args;
        EXPECT_NE(p.out.find("bigger than the input"), std::string::npos) << args;
    }
}

// A value is a number only as a whole. Every number an option reads, given
// words that are not wholly a finite number of its kind, is refused with the
// option's own error message and code; the reason on standard error quotes
// the word. "@" marks the value under test.
TEST(CommandLine, NumbersAreNumbersAsAWhole) {
    // One option slot: args holds "@" where the bad value goes, whole tells whether an integer or
    // a real is read there, and message and code are what a refusal must give.
    struct Slot {
        const char* args;
        bool whole;  // an integer is meant
        const char* message;
        int code;
    };
    // Several options appear more than once with "@" at different positions, so each numeric field
    // of a multi-value option such as -C, -N, -L or -F is tested on its own.
    const Slot slots[] = {
        {"-D @", false, "-D option error\n", 2},
        {"-Pbeg @", false, "-Pbeg option error\n", 2},
        {"-Tend @", false, "-Tend option error\n", 2},
        {"-Xbeg @", false, "-Xbeg option error\n", 2},
        {"-Zend @", false, "-Zend option error\n", 2},
        {"-S @", true, "-S option error\n", 2},
        {"-t @ 1", true, "-t option error\n", 2},
        {"-t 6 @", true, "-t option error\n", 2},
        {"-A @", true, "-A option error\n", 3},
        {"-E 1 -A0 @", true, "-A option error\n", 3},
        {"-B @ 1", false, "-B option error\n", 3},
        {"-B 1 @", true, "-B option error\n", 3},
        {"-C @ 2 1 1 1", false, "-C option error\n", 3},
        {"-C 1 2 @ 1 1", false, "-C option error\n", 3},
        {"-C 1 2 1 @ 1", true, "-C option error\n", 3},
        {"-E 1 -C0 1 2 1 1 @", true, "-C0 option error\n", 3},
        {"-E @", true, "-E option error\n", 3},
        {"-Rend @", false, "-Rend option error\n", 3},
        {"-Rstep @", false, "-Rstep option error\n", 3},
        {"-Rfix @", false, "-Rfix option error\n", 3},
        {"-Rmod @", true, "-Rmod option error\n", 3},
        {"-E 1 -R0beg @", false, "-R0beg option error\n", 3},
        {"-E 1 -R0mod @", true, "-R0mod option error\n", 3},
        {"-a @", true, "-a option error\n", 3},
        {"-b @", false, "-b option error\n", 3},
        {"-l @ 1", true, "-l option error\n", 3},
        {"-l 1 @", true, "-l option error\n", 3},
        {"-rmin @", false, "-rmin option error\n", 4},
        {"-rfix @", false, "-rfix option error\n", 4},
        {"-rmod @", true, "-rmod option error\n", 4},
        {"-xmin @", false, "-xmin option error\n", 4},
        {"-ymax @", false, "-ymax option error\n", 4},
        {"-G @", false, "-G option error\n", 5},
        {"-g @", false, "-g option error\n", 5},
        {"-dmin @", false, "dmin option error\n", 5},
        {"-dmax @", false, "-dmax option error\n", 5},
        {"-M @", true, "-M option error\n", 5},
        {"-s @", true, "-s option error\n", 5},
        {"-sc @", true, "-sc option error\n", 5},
        {"-ss @", true, "-ss option error\n", 5},
        {"-sb @", true, "-sb option error\n", 5},
        {"-sl @", true, "-sl option error\n", 5},
        {"-N @", true, "-N option error\n", 6},
        {"-N 1 @ 2 3 4 5", false, "-N option error\n", 6},
        {"-N 1 1 2 @ 4 5", true, "-N option error\n", 6},
        {"-N 1 1 2 3 4 @", true, "-N option error\n", 6},
        {"-L @", true, "-L option error\n", 6},
        {"-L 1 1 2 3 @ 0 3", false, "-L option error\n", 6},
        {"-L 1 1 2 3 4 0 @", true, "-L option error\n", 6},
        {"-F @", true, "-F option error\n", 6},
        {"-F 1 @ 2 3 4 text", false, "-F option error\n", 6},
        {"-F 1 1 2 3 @ text", true, "-F option error\n", 6},
        {"-v @", true, "-v option error\n", 6},
        {"--dpi @", true, "--dpi option error, the resolution is a whole number of dots per inch from 10 to 2400\n", 6},
        {"--gs-timeout @", true, "--gs-timeout option error, it takes a whole number of seconds from 1 to 86400\n", 6},
        {"--center-at @ 2 3", false, "--center-at option error, it takes three numbers: the particle centre X Y Z of the model, in A\n", 6},
        {"--center-at 1 2 @", false, "--center-at option error, it takes three numbers: the particle centre X Y Z of the model, in A\n", 6},
    };
    // Not numbers at all, numbers with something after them (letter O for
    // zero), empty, not finite, and forms no one writes a value in.
    const char* not_numbers[] = {"abc", "1O0", "", "inf", "-inf", "nan", "1e999", "2x", " 2", "0x10", "1..2", "-"};
    // These are finite numbers, so they are tried only in slots where a whole number is meant.
    const char* not_whole[] = {"2.5", "1e3", "2.0"};
    for (const Slot& slot : slots) {
        std::vector<const char*> words(std::begin(not_numbers), std::end(not_numbers));
        // For a whole slot every word of both lists is tried; for a real slot only the not_numbers
        // list.
        if (slot.whole) words.insert(words.end(), std::begin(not_whole), std::end(not_whole));
        for (const char* bad : words) {
            // The line is split afresh for each bad word and "@" replaced afterwards, so the empty
            // and the " 2" words reach the parser as single arguments that split could never
            // produce.
            std::vector<std::string> args = split(slot.args);
            for (std::string& a : args)
                if (a == "@") a = bad;
            const Parsed p = parse(args);
            const std::string label = std::string(slot.args) + " with [" + bad + "]";
            EXPECT_EQ(p.code, slot.code) << label;
            EXPECT_EQ(p.out, slot.message) << label;
            // The reason must quote the word and name the kind: for "-S @" with "1O0" the text
            // sought is "\"1O0\" is not a whole number", for "-D @" it ends in "finite number".
            EXPECT_NE(std::string(refusal_reason()).find(std::string("\"") + bad + "\" is not a " +
                                                          (slot.whole ? "whole" : "finite") + " number"),
                      std::string::npos)
                << label << ": " << refusal_reason();
        }
    }

    // -c: a whole number is a colouring method, a word that starts like a
    // number but is not one is refused, any other word names the colour file.
    for (const char* bad : {"2.5", "1O0", "3dcolors.pdb", "", "-1x", ".5"}) {
        const Parsed p = parse({"-c", bad});
        EXPECT_EQ(p.code, 5) << bad;
        EXPECT_EQ(p.out, "-c option error\n") << bad;
    }
    // Unlike the numeric slots above, "inf" and "nan" are taken here as file names, as is "-x.pdb"
    // although it starts with a dash.
    for (const char* file : {"abc", "inf", "nan", "colors.pdb", "../3d.pdb", "-x.pdb"}) {
        const Parsed p = parse({"-c", file});
        EXPECT_EQ(p.code, 0) << file;
        EXPECT_STREQ(p.options.color_file.c_str(), file);
    }
}

// Usage errors end the run with a code of their own, never the 1 of a
// complete run.
TEST(CommandLine, UnrecognisedOptionsAndNoArgumentsAreUsageErrors) {
    // Each word alone must end the run with the usage status; rfind at position 0 is a starts-with
    // test, so the output must open with the "cannot be recognise" line and then carry the help
    // and the error code. "--help=x" shows a value given to a long option that takes none,
    // "--dpi300" a value not joined by "=".
    for (const char* word : {"-k", "-1", "-Wall", "--helpme", "--help=x", "--figure=1", "--dpi300"}) {
        const Parsed p = parse({word});
        EXPECT_EQ(p.code, 1000 + USAGE_ERROR) << word;
        EXPECT_EQ(p.out.rfind(std::string("Option ") + word + " cannot be recognise\nAborting!!!\n", 0), 0u) << p.out;
        EXPECT_NE(p.out.find("OPTIONS DESCRIPTIONS:"), std::string::npos);
        EXPECT_NE(p.out.find("error code 64\n"), std::string::npos);
        EXPECT_EQ(std::string(refusal_reason()), std::string("Option ") + word + " cannot be recognise");
    }
    // No words at all gives argc 1, which prints the help and ends the run with the usage status.
    const Parsed none = parse({});
    EXPECT_EQ(none.code, 1000 + USAGE_ERROR);
    EXPECT_NE(none.out.find("OPTIONS DESCRIPTIONS:"), std::string::npos);
    // The help ends the run with status 0 before -k can cause a usage error, which is why no
    // "error code" text appears.
    const Parsed h = parse({"-h", "-k"});
    EXPECT_EQ(h.code, 1000);  // help, then a normal exit with status 0
    EXPECT_EQ(h.out.find("error code"), std::string::npos);
}

// Long options end the run with status 0 after what they print; a long word
// that is not one of theirs, or a value given to one that takes none, is an
// unrecognised option.
TEST(CommandLine, LongOptionsPrintAndEndOrAreRefused) {
    // One long word, the code it must give and the text its output must begin with.
    struct Case {
        const char* word;
        int code;
        const char* start;  // what the output starts with
    };
    // "--vers" and "--versions" show that a long option matches only its full word, neither a
    // start of it nor a longer word.
    const Case cases[] = {
        {"--version", 1000, "talvex " TALVEX_VERSION "\n"},
        {"--help", 1000, "*****"},
        {"--version=2", 1000 + USAGE_ERROR, "Option --version=2 cannot be recognise\n"},
        {"--vers", 1000 + USAGE_ERROR, "Option --vers cannot be recognise\n"},
        {"--versions", 1000 + USAGE_ERROR, "Option --versions cannot be recognise\n"},
    };
    for (const Case& c : cases) {
        // Two file names follow each word so the line is otherwise complete; the exits still
        // happen, with the same codes.
        const Parsed p = parse({c.word, "map.mrc", "out.ps"});
        EXPECT_EQ(p.code, c.code) << c.word;
        EXPECT_EQ(p.out.rfind(c.start, 0), 0u) << c.word << ": " << p.out.substr(0, 80);
    }
    // Alone, --version prints exactly the version line and nothing more.
    EXPECT_EQ(parse({"--version"}).out, "talvex " TALVEX_VERSION "\n");
}

TEST(CommandLine, AcceptedOptionsFillTheRunParameters) {
    // One long line sets most options at once; words such as -Pbegin, -Pendxyz, -ymaximum and
    // -rmode are accepted and fill the same fields as -Pbeg, -Pend, -ymax and -rmod.
    Parsed p = parse(split("-S 2 -Pbegin 10 -Pendxyz 170 -Tbeg 20 -Tend 160 -D 0.5 -Xbeg -100 -Zend 50 -xmin 1 "
                           "-ymaximum 2 -rmin 100 -rmax 200 -rfix 7 -rmode 3 -dmin -5 -dmax 5 -B 0.3 4 -l 7 2 "
                           "-t 10 3 -b -2.5 -G 0.7 -g 0.1 -a 1000 -M 20 -s 2 -sc 12 -ss 10 -sb 0 -sl 7 -sq 5 "
                           "-m ncs.def -p capsid.pdb -v 0 -Q map.xplor out.ps"));
    ASSERT_EQ(p.code, 0) << p.out;
    const RunOptions& r = p.options;
    // -S 2 is the polar convention FROM_Y.
    EXPECT_EQ(r.polar, PolarConvention::FROM_Y);
    EXPECT_EQ(r.begPhi, 10.0);
    EXPECT_EQ(r.endPhi, 170.0);
    EXPECT_EQ(r.begTheta, 20.0);
    EXPECT_EQ(r.endTheta, 160.0);
    EXPECT_EQ(r.delta_angle, 0.5);
    EXPECT_EQ(r.begX, -100.0);
    EXPECT_EQ(r.endZ, 50.0);
    EXPECT_EQ(r.x_min, 1.0);
    EXPECT_EQ(r.y_max, 2.0);
    EXPECT_EQ(r.r_min, 100.0);
    EXPECT_EQ(r.r_max, 200.0);
    EXPECT_EQ(r.r_fix, 7.0);
    // -rmode 3 maps to SurfaceMode::NEAREST; the radial -R options use a different enum,
    // RadialMode, as the map test below shows.
    EXPECT_EQ(r.r_mod, SurfaceMode::NEAREST);
    EXPECT_EQ(r.d_min, -5.0);
    EXPECT_EQ(r.d_max, 5.0);
    EXPECT_EQ(r.border_width, 0.3);
    EXPECT_EQ(r.border_color, 4);
    EXPECT_TRUE(r.label_on);
    EXPECT_EQ(r.label_size, 7);
    EXPECT_EQ(r.label_color, 2);
    EXPECT_EQ(r.tick_label_size, 10);
    EXPECT_EQ(r.tick_label_color, 3);
    EXPECT_EQ(r.add_atom_move, -2.5);
    EXPECT_EQ(r.color_mid_point, 0.7);
    EXPECT_EQ(r.color_min, 0.1);
    EXPECT_EQ(r.atom_max, 1000);
    EXPECT_EQ(r.matrix_max, 20);
    EXPECT_EQ(r.plot_axis, 2);
    EXPECT_EQ(r.axis_color, 12);
    EXPECT_EQ(r.symbol_size, 10);
    EXPECT_EQ(r.asu_border_color, 0);
    EXPECT_EQ(r.asu_border_linetype, 7);
    EXPECT_TRUE(r.matrix_given);
    EXPECT_STREQ(r.matrix_file.c_str(), "ncs.def");
    EXPECT_TRUE(r.pdb_given);
    EXPECT_STREQ(r.pdb_file.c_str(), "capsid.pdb");
    // -v 0 leaves the level at QUIET, seen through p.verbosity since the level is put back after
    // each parse.
    EXPECT_EQ(p.verbosity, QUIET);
    // -Q, taking no value, sets all_ncs, and the two words that follow are left as positional
    // names.
    EXPECT_TRUE(r.all_ncs);
    EXPECT_STREQ(r.positional[0].c_str(), "map.xplor");
    EXPECT_STREQ(r.positional[1].c_str(), "out.ps");
}

TEST(CommandLine, FigureAndResolution) {
    // --dpi takes its value as the next word here and after "=" in the second parse; figure is set
    // only by --figure.
    Parsed p = parse(split("--figure --dpi 600 -O out.png"));
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_TRUE(p.options.figure);
    EXPECT_EQ(p.options.png_dpi, 600);
    p = parse(split("--dpi=10 -O out.png"));
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_FALSE(p.options.figure);
    EXPECT_EQ(p.options.png_dpi, 10);
    // Without --dpi png_dpi stays at the template's 0.
    EXPECT_EQ(parse(split("-O out.png")).options.png_dpi, 0);  // not given: the default applies
}

TEST(CommandLine, ConverterTimeAndThePageOnStandardOutput) {
    // "-O -" names standard output as the page.
    Parsed p = parse(split("--gs-timeout 5 -O -"));
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_EQ(p.options.gs_timeout, 5);
    EXPECT_STREQ(p.options.output_word(), "-");
    // The converter time defaults to 600 seconds when --gs-timeout is not given.
    EXPECT_EQ(parse(split("-O out.pdf")).options.gs_timeout, 600);
    // Without -O, a second positional word "-" also names standard output.
    p = parse(split("map.mrc -"));
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_STREQ(p.options.positional[0].c_str(), "map.mrc");
    EXPECT_STREQ(p.options.output_word(), "-");
}

TEST(CommandLine, ColourMapAndBarTitle) {
    // The colour map name is compared without case and kept in lower case: ViRiDiS becomes
    // viridis.
    Parsed p = parse(split("--colormap ViRiDiS --bar-title rho -O out.ps"));
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_EQ(p.options.colormap, "viridis");
    EXPECT_STREQ(p.options.bar_title.c_str(), "rho");
    // "--bar-title=" gives an empty title that still counts as given, unlike leaving the option
    // out, checked below.
    p = parse(split("--colormap=rdbu --bar-title= -O out.ps"));
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_EQ(p.options.colormap, "rdbu");
    EXPECT_STREQ(p.options.bar_title.c_str(), "");
    p = parse(split("-O out.ps"));
    EXPECT_EQ(p.options.colormap, "");
    EXPECT_FALSE(p.options.bar_title.given());
    // An unknown name, an empty one and a missing value are each refused with code 6.
    for (const char* refused : {"--colormap jet -O out.ps", "--colormap= -O out.ps", "--colormap"}) {
        p = parse(split(refused));
        EXPECT_EQ(p.code, 6) << refused;
        EXPECT_NE(p.out.find("--colormap option error"), std::string::npos) << refused;
    }
}

// --center-at names the model's centre and centres the maps as --center does.
TEST(CommandLine, CenterAtTakesThreeNumbers) {
    // "-1e2" is read as the third number, -100, not as an option, and --center-at turns centring
    // on as well.
    Parsed p = parse(split("--center-at 176 168.5 -1e2 x.map y.ps"));
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_TRUE(p.options.center_maps);
    EXPECT_TRUE(p.options.center_at_given);
    EXPECT_EQ(p.options.center_at[0], 176.0);
    EXPECT_EQ(p.options.center_at[1], 168.5);
    EXPECT_EQ(p.options.center_at[2], -100.0);
    // With "=" only the first number is joined; the next two words are still read as its values,
    // so x.map is the first positional name.
    p = parse(split("--center-at=1 2 3 x.map y.ps"));
    ASSERT_EQ(p.code, 0) << p.out;
    EXPECT_EQ(p.options.center_at[0], 1.0);
    EXPECT_STREQ(p.options.positional[0].c_str(), "x.map");
    // --center turns centring on without naming a centre.
    p = parse(split("--center x.map y.ps"));
    EXPECT_TRUE(p.options.center_maps);
    EXPECT_FALSE(p.options.center_at_given);
}

TEST(CommandLine, MapOptionsReachTheRightMap) {
    // The line mixes indexed options for additional maps 0 and 1 with plain ones for the main map,
    // in an order that interleaves them.
    Parsed p = parse(split("-E 2 -e0 a.map -e1 b.map -A0 2 -I1 -R0beg 140 -R0end 200 -R0step 2 -R1mod 3 -C0 25 70 5 "
                           "6 16 -C1 1 2 0.5 1 0 -C1 3 4 0.5 2 1 -Rfix 120 -Rmod 0 -A 1 -I -C -70 -25 5 5 0 x.map "
                           "y.ps"));
    ASSERT_EQ(p.code, 0) << p.out;
    const RunOptions& r = p.options;
    ASSERT_EQ(r.add_map_n(), 2);
    EXPECT_STREQ(r.add_map_files[0].c_str(), "a.map");
    EXPECT_STREQ(r.add_map_files[1].c_str(), "b.map");
    // -A0 2 gives ONE_UNIT for map 0, while -A 1 later gives NCS_AVERAGE for the main map.
    EXPECT_EQ(r.add_maps[0].average, AverageMode::ONE_UNIT);
    EXPECT_FALSE(r.add_maps[0].icosahedral_shell);
    // -I1 marks only map 1; map 0 had no -I0.
    EXPECT_TRUE(r.add_maps[1].icosahedral_shell);
    EXPECT_EQ(r.add_maps[0].begR, 140.0);
    EXPECT_EQ(r.add_maps[0].endR, 200.0);
    EXPECT_EQ(r.add_maps[0].delta_R, 2.0);
    // -R1mod 3 is RadialMode::ATOM_RADIUS, while -Rmod 0 on the main map is SUM.
    EXPECT_EQ(r.add_maps[1].Rmod, RadialMode::ATOM_RADIUS);
    EXPECT_TRUE(r.add_maps[0].projected);
    EXPECT_EQ(r.add_maps[0].contours[0].contour_start, 25.0);
    EXPECT_EQ(r.add_maps[0].contours[0].line_type, 6);
    EXPECT_EQ(r.add_maps[0].contours[0].color, 16);
    // Map 0 got one -C0, which filled contours[0], so contours[1] stays free; map 1 got two -C1,
    // which filled contours[0] and contours[1] in order.
    EXPECT_TRUE(contour_set_free(r.add_maps[0].contours[1]));
    EXPECT_EQ(r.add_maps[1].contours[1].contour_start, 3.0);
    EXPECT_EQ(r.add_maps[1].contours[1].color, 1);
    EXPECT_EQ(r.map.fixR, 120.0);
    EXPECT_EQ(r.map.Rmod, RadialMode::SUM);
    EXPECT_EQ(r.map.average, AverageMode::NCS_AVERAGE);
    EXPECT_TRUE(r.map.icosahedral_shell);
    EXPECT_TRUE(r.map.projected);
    EXPECT_EQ(r.map.contours[0].contour_start, -70.0);
    EXPECT_EQ(r.map.contours[0].contour_step, 5.0);
    // Additional maps start from the unset radial range.
    EXPECT_EQ(r.add_maps[1].endR, UNSET);
    EXPECT_EQ(r.add_maps[1].delta_R, -UNSET);
    EXPECT_EQ(r.add_maps[1].average, AverageMode::NONE);
}

TEST(CommandLine, WordsAndValuesAreReadAsTheyCome) {
    // One line and a check run on the options it produces.
    struct Case {
        const char* args;
        std::function<void(const RunOptions&)> check;
    };
    // Rows are independent; each shows one rule about where words may stand and how values are
    // read.
    const Case cases[] = {
        // Options after the file names are read like any other.
        {"in.map out.ps -Q -Rbeg 80 -F 1 90 -50 20 0 text -Pbeg -30",
         [](const RunOptions& r) {
             EXPECT_TRUE(r.all_ncs);
             EXPECT_EQ(r.map.begR, 80.0);
             EXPECT_EQ(r.labels[0].phi, -50.0);
             EXPECT_STREQ(r.labels[0].text.c_str(), "text");
             EXPECT_EQ(r.begPhi, -30.0);
             EXPECT_STREQ(r.output_word(), "out.ps");
         }},
        {"out.ps -O -p model.pdb",
         [](const RunOptions& r) {
             // -O after the one file name turns the map off and still makes that name the page.
             EXPECT_FALSE(r.map_on);
             EXPECT_STREQ(r.output_word(), "out.ps");
             EXPECT_STREQ(r.pdb_file.c_str(), "model.pdb");
         }},
        // -C and -R after -O turn projection on again.
        {"-O -C 1 2 1 1 1 out.ps", [](const RunOptions& r) { EXPECT_TRUE(r.map.projected); EXPECT_FALSE(r.map_on); }},
        {"-O -Rbeg 5 out.ps", [](const RunOptions& r) { EXPECT_TRUE(r.map.projected); }},
        {"-Rbeg 5 -O out.ps", [](const RunOptions& r) { EXPECT_FALSE(r.map.projected); }},
        // A number word selects a method, any other word a colour file; both may be given.
        {"-c 3",
         [](const RunOptions& r) {
             EXPECT_EQ(r.color_method, ColorMethod::RADIUS_REVERSED);
             EXPECT_FALSE(r.color_by_file);
         }},
        {"-c ./3d.pdb", [](const RunOptions& r) { EXPECT_STREQ(r.color_file.c_str(), "./3d.pdb"); }},
        {"-c 4 -c contact_color.pdb",
         [](const RunOptions& r) {
             // A method and a colour file may both be given; each -c fills its own field.
             EXPECT_EQ(r.color_method, ColorMethod::DENSITY);
             EXPECT_TRUE(r.color_by_file);
             EXPECT_STREQ(r.color_file.c_str(), "contact_color.pdb");
         }},
        // Numbers in any decimal form; whole numbers with a sign.
        {"-D 5e-1 -Rend +2.5E2 -Rbeg .5 -v +0 -sc -0 -a 99999999999",
         [](const RunOptions& r) {
             // 5e-1, +2.5E2 and .5 are accepted reals; +0 and -0 are accepted whole numbers, and
             // -sc -0 gives colour 0.
             EXPECT_EQ(r.delta_angle, 0.5);
             EXPECT_EQ(r.map.endR, 250.0);
             EXPECT_EQ(r.map.begR, 0.5);
             EXPECT_EQ(r.axis_color, 0);
             EXPECT_EQ(r.atom_max, 2147483647);  // clamped, as large as any count can be
         }},
        // Values may start with a dash.
        {"-Pbeg -30", [](const RunOptions& r) { EXPECT_EQ(r.begPhi, -30.0); }},
        {"-Rstep -1", [](const RunOptions& r) { EXPECT_EQ(r.map.delta_R, -1.0); }},
        // -q alone asks for a roadmap PDB that was never named.
        {"-q other.pdb", [](const RunOptions& r) { EXPECT_TRUE(r.pdb_given); EXPECT_FALSE(r.pdb_file.given()); }},
        // A second -E starts the additional maps over.
        {"-E 2 -e1 a.map -E 1",
         [](const RunOptions& r) {
             // The second -E 1 resets the list to one unnamed entry, so a.map, given for index 1,
             // is dropped.
             EXPECT_EQ(r.add_map_n(), 1);
             EXPECT_EQ(r.add_map_files.size(), 1u);
             EXPECT_FALSE(r.add_map_files[0].given());
         }},
        // Zero counts mean none.
        {"-N 0 -L 0 -F 0 -E 0",
         [](const RunOptions& r) {
             // A count of 0 leaves each list empty with no further words read.
             EXPECT_TRUE(r.axes.empty());
             EXPECT_TRUE(r.lines.empty());
             EXPECT_TRUE(r.labels.empty());
             EXPECT_EQ(r.add_map_n(), 0);
         }},
        {"-N 1 60 70 8 15 16 -L 1 10 20 30 40 0 3 -F 1 115 70 20 0 (hi)",
         [](const RunOptions& r) {
             // -N reads theta, phi, fold, size and colour in that order, so 8 is the fold and 16
             // the colour; -L reads four angles, a colour and a type.
             EXPECT_EQ(r.axes[0].fold, 8);
             EXPECT_EQ(r.axes[0].size, 15);
             EXPECT_EQ(r.axes[0].color, 16);
             EXPECT_EQ(r.lines[0].phi_end, 40.0);
             EXPECT_EQ(r.lines[0].type, 3);
             // The label text is taken as it stands, brackets included.
             EXPECT_STREQ(r.labels[0].text.c_str(), "(hi)");
             EXPECT_EQ(r.labels[0].size, 20);
         }},
    };
    // The check runs even when the code is not 0, since EXPECT does not stop the test.
    for (const Case& c : cases) {
        const Parsed p = parse(split(c.args));
        EXPECT_EQ(p.code, 0) << c.args << "\n" << p.out;
        c.check(p.options);
    }
}

// A file name the run would not use is a usage error naming it, whatever
// options come around it; words that are values of an option are no file
// names.
TEST(CommandLine, FileNamesLeftOverAreRefused) {
    // A command line and the first word the parser must report as left over.
    struct Case {
        const char* args;
        const char* left_over;
    };
    // "a b c d" takes a and b as map and page, and c is the first word reported; -F and -D values
    // in the fourth row are no file names, but "stray" is.
    const Case cases[] = {
        {"-m ncs.def -O mymap.mrc o1.ps", "o1.ps"},
        {"map.mrc o.ps extra.ps", "extra.ps"},
        {"map.mrc o.ps -Rbeg 80 -Rend 100 extra.ps -v 2", "extra.ps"},
        {"-O page.ps -F 1 90 50 20 0 text stray -D 2", "stray"},
        {"map.mrc o.ps -O", "o.ps"},  // -O anywhere: the one file name is the page
        {"a b c d", "c"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(split(c.args));
        // A left-over word ends the run with the usage status; the output carries the synopsis and
        // the error code, and the reason starts with the same sentence.
        EXPECT_EQ(p.code, 1000 + USAGE_ERROR) << c.args << "\n" << p.out;
        EXPECT_NE(p.out.find(std::string("The word ") + c.left_over + " is left over"), std::string::npos) << p.out;
        EXPECT_NE(p.out.find("SYNOPSIS"), std::string::npos) << c.args;
        EXPECT_NE(p.out.find("error code 64\n"), std::string::npos) << c.args;
        EXPECT_EQ(std::string(refusal_reason()).rfind(std::string("The word ") + c.left_over + " is left over", 0), 0u)
            << refusal_reason();
    }
    // Values that look like anything are values: a label text, negative angles.
    for (const char* args : {"-O -F 1 90 50 20 0 words.ps page.ps", "-Pbeg -30 -Pend -10 map.mrc o.ps -Tbeg -5"}) {
        const Parsed p = parse(split(args));
        EXPECT_EQ(p.code, 0) << args << "\n" << p.out;
    }
}

// --threads takes a whole number of threads, as the next word or after "=";
// anything else is refused with code 6 before a file is opened.
TEST(CommandLine, ThreadsTakeAWholeNumberWithinBounds) {
    const struct {
        const char* args;
        int threads;
    } accepted[] = {{"--threads 1 a b", 1}, {"--threads=3 a b", 3}, {"--threads 1024 a b", 1024}, {"a b", 0}};
    // "a b" without --threads leaves the count at 0.
    for (const auto& c : accepted) {
        const Parsed p = parse(split(c.args));
        EXPECT_EQ(p.code, 0) << c.args << "\n" << p.out;
        EXPECT_EQ(p.options.threads, c.threads) << c.args;
    }
    // Each value is joined with "=", so the empty word and " 2" reach the parser as given. The
    // 20-digit value is refused, unlike -a, where a large count is clamped.
    for (const char* value : {"0", "1025", "99999999999999999999", "-2", "2.5", "2x", "x", "", " 2"}) {
        const Parsed p = parse({std::string("--threads=") + value, "a", "b"});
        EXPECT_EQ(p.code, 6) << value;
        EXPECT_EQ(p.out, "--threads option error, it takes a whole number from 1 to 1024\n") << value;
    }
    // "--threads" as the last word has no value to take and gets its own message.
    const Parsed missing = parse({"--threads"});
    EXPECT_EQ(missing.code, 6);
    EXPECT_EQ(missing.out, "--threads option error, it takes a value\n");
}

// --center takes no value: the word after it is the next word of the line.
TEST(CommandLine, CenterTakesNoValue) {
    const struct {
        const char* args;
        bool center;
        int code;
    } cases[] = {{"--center a b", true, 0}, {"a --center b", true, 0}, {"a b", false, 0}, {"--center=1 a b", false, 1064}};  // unrecognised: the usage code
    // positional[0] being "a" shows --center did not take the next word as a value; "--center=1"
    // is unrecognised and gives the usage code.
    for (const auto& c : cases) {
        const Parsed p = parse(split(c.args));
        EXPECT_EQ(p.code, c.code) << c.args << "\n" << p.out;
        if (c.code == 0) {
            EXPECT_EQ(p.options.center_maps, c.center) << c.args;
            EXPECT_STREQ(p.options.positional[0].c_str(), "a") << c.args;
        }
    }
}

// --exit-zero takes no value, anywhere on the line.
TEST(CommandLine, ExitZeroTakesNoValue) {
    const struct {
        const char* args;
        bool exit_zero;
        int code;
    } cases[] = {{"--exit-zero a b", true, 0}, {"a --exit-zero b", true, 0}, {"a b", false, 0},
                 {"--exit-zero=0 a b", false, 1064}, {"--exit-zeros a b", false, 1064}};  // unrecognised: the usage code
    // "--exit-zeros" is unrecognised like "--exit-zero=0"; positional[0] being "a" shows the word
    // after --exit-zero is not consumed.
    for (const auto& c : cases) {
        const Parsed p = parse(split(c.args));
        EXPECT_EQ(p.code, c.code) << c.args << "\n" << p.out;
        if (c.code == 0) {
            EXPECT_EQ(p.options.exit_zero, c.exit_zero) << c.args;
            EXPECT_STREQ(p.options.positional[0].c_str(), "a") << c.args;
        }
    }
}

}  // namespace
