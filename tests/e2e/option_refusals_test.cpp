// Every option's bad values are refused while the command line is read:
// the option's message first on standard output, its code as the status,
// and no input opened, though every input the run names is there to be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

using namespace talvex_test;

namespace {

struct BadValue {
    const char* words;    // after the inputs; the option's own come last
    const char* message;  // what standard output starts with
    int code;
};

// A value no page can draw (a colour beyond the table's 17, a line type
// beyond 1..7) is refused with its option's message and code, as any other
// bad value is.
const BadValue BAD_VALUES[] = {
    {"-S 3", "-S option error\n", 2},
    {"-S 1.5", "-S option error\n", 2},
    {"-Pbeg x", "-Pbeg option error\n", 2},
    {"-Pend inf", "-Pend option error\n", 2},
    {"-Tbegin 1O", "-Tbeg option error\n", 2},
    {"-Tend", "-Tend option error\n", 2},
    {"-D 0", "-D option error, delta_angle must be a number above zero\n", 2},
    {"-D nan", "-D option error\n", 2},
    {"-Xbeg x", "-Xbeg option error\n", 2},
    {"-Xend x", "-Xend option error\n", 2},
    {"-Ybeg x", "-Ybeg option error\n", 2},
    {"-Yend x", "-Yend option error\n", 2},
    {"-Zbeg x", "-Zbeg option error\n", 2},
    {"-Zend x", "-Zend option error\n", 2},
    {"-E -1", "-E option error, the number of additional maps can not be negative\n", 3},
    {"-E 2.5", "-E option error\n", 3},
    {"-e1 b.map", "Additional map number is bigger than the input\n", 3},
    {"-e0", "-e option error\n", 3},
    {"-A 3", "-A out of range\n", 3},
    {"-A0 0", "-A0 out of range\n", 3},
    {"-A1 1", "Average an additional map number that is bigger than the input\n", 3},
    {"-Rfix x", "-Rfix option error\n", 3},
    {"-R0fix 100", "-R0 option error\n", 3},
    {"-Rbeg x", "-Rbeg option error\n", 3},
    {"-R0beg x", "-R0beg option error\n", 3},
    {"-Rend x", "-Rend option error\n", 3},
    {"-Rstep x", "-Rstep option error\n", 3},
    {"-Rmod 4", "-Rmod out of range error\n", 3},
    {"-R0mod 0", "-R0mod out of range\n", 3},
    {"-C 0.2 0.35 0.05 2 17", "-C option error\n", 3},
    {"-C 0.2 0.35 0.05 2 -1", "-C option error\n", 3},
    {"-C 0.2 0.35 0.05 99 1", "-C option error\n", 3},
    {"-C 0.2 0.35 0.05 0 1", "-C option error\n", 3},
    {"-C0 0.2 0.35 0.05 2 17", "-C0 option error\n", 3},
    {"-C0 0.2 0.35 0.05 8 1", "-C0 option error\n", 3},
    {"-C 0.35 0.2 0.05 2 1", "-C option error, 0 starting contour is higher than ending contour\n", 3},
    {"-C 0.2 0.35 0 2 1", "-C option error, contour 0 stepsize is less than or equal to zero\n", 3},
    {"-t 6 17", "-t option error, tick_label_color out of range\n", 2},
    {"-t 41 16", "-t option error, tick_label_size out of range\n", 2},
    {"-p", "-p option error\n", 4},
    {"-q", "-q option error\n", 4},
    {"-a 0", "-a option error, atom_max must be above zero\n", 3},
    {"-B 0.5 17", "-B option error, border_color out of range\n", 5},
    {"-B x 1", "-B option error\n", 3},
    {"-b 10.5", "-b option error, add_atom_move must lie between -10 and 10\n", 3},
    {"-l 5 17", "-l option error,label_color out of range\n", 3},
    {"-l 11 1", "-l option error,label_size out of range\n", 3},
    {"-rmin x", "-rmin option error\n", 4},
    {"-rmax x", "-rmax option error\n", 4},
    {"-rfix x", "-rfix option error\n", 4},
    {"-rmod 0", "-rmod option error\n", 4},

    {"-xmin x", "-xmin option error\n", 4},
    {"-xmax x", "-xmax option error\n", 4},
    {"-ymin x", "-ymin option error\n", 4},
    {"-ymax x", "-ymax option error\n", 4},
    {"-zmin x", "-zmin option error\n", 4},
    {"-zmax x", "-zmax option error\n", 4},
    {"-c 12", "-c option out of range\n", 5},
    {"-c 2.5", "-c option error\n", 5},
    {"-G 1", "-G option error, color_mid_point must lie between 0 and 1\n", 5},
    {"-g 1", "-g option error, color_min must lie between 0 and 1 (1 excluded)\n", 5},
    {"-dmin x", "dmin option error\n", 5},
    {"-dmax x", "-dmax option error\n", 5},
    {"-s 3", "-s option error, plot_axis out of range\n", 5},
    {"-sc 17", "-sc option error, axis_color out of range\n", 5},
    {"-ss 13", "-ss option error, symbol_size out of range\n", 5},
    {"-sb 17", "-sb option error, asu_border_color out of range\n", 5},
    {"-sl 8", "-sl option error, asu_border_linetype out of range\n", 5},
    {"-m", "-m option error\n", 5},
    {"-M 0", "-M option error, matrix_max must be above zero\n", 5},
    {"-N 1 50 40 5 6 17", "-N option error\n", 6},
    {"-N 1 x 40 5 6 1", "-N option error\n", 6},
    {"-N -1", "-N option error, the number of axes can not be negative\n", 6},
    {"-L 1 10 20 30 40 17 3", "-L option error\n", 6},
    {"-L 1 10 20 30 40 1 99", "-L option error\n", 6},
    {"-L 2 10 20 30 40 1 3 10 20 30 40 1 0", "-L option error\n", 6},
    {"-F 1 10 20 5 17 text", "-F option error\n", 6},
    {"-F 1 10 20 5 1", "-F option error, #1 label text missing\n", 6},
    {"-v x", "-v option error\n", 6},
    {"--threads 0", "--threads option error, it takes a whole number from 1 to 1024\n", 6},
    {"--center-at 1 2 x", "--center-at option error, it takes three numbers: the particle centre X Y Z of the model, "
                          "in A\n", 6},
    {"--dpi 9", "--dpi option error, the resolution is a whole number of dots per inch from 10 to 2400\n", 6},
    {"--gs-timeout 0", "--gs-timeout option error, it takes a whole number of seconds from 1 to 86400\n", 6},
    {"--colormap jet", "--colormap option error, \"jet\" is no colour map; the maps are viridis, cividis, magma, "
                       "inferno, plasma, greys, rdbu\n", 6},
    {"--bar-title", "--bar-title option error, it takes a value\n", 6},
};

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The entries of the help screen that take values, as their words read
// ("-R[X]beg[in]"), each with the pattern of the words that name it.
std::vector<std::pair<std::string, std::regex>> help_entries_with_values() {
    TempDir dir;
    const RunResult help = run_talvex({"-h"}, dir.path());
    std::vector<std::pair<std::string, std::regex>> entries;
    const std::regex entry("^       (-[^ ]+) [^ ].*$");
    std::istringstream in(help.out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, entry)) continue;
        std::string pattern = std::regex_replace(m[1].str(), std::regex("\\[X\\]"), "[0-9]*");
        pattern = std::regex_replace(pattern, std::regex("^-eX"), "-e[0-9]+");
        pattern = std::regex_replace(pattern, std::regex("\\[([a-z]+)\\]"), "($1)?");
        entries.emplace_back(m[1].str(), std::regex(pattern));
    }
    return entries;
}

TEST(OptionRefusals, EveryBadValueIsRefusedBeforeAnyInputIsOpened) {
    if (!have_program("strace")) GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
    TempDir shared;
    write_file(shared.file("add.mrc"), mrc_cube(9, -4, 2.0f, [](double x, double, double) { return x; }));
    const std::vector<std::string> inputs = {data_path("emd_3197.mrc"), shared.file("add.mrc"),
                                             data_path("3r0r.pdb"), data_path("receptor_patch.pdb"),
                                             data_path("3r0r_ncs.def")};
    // Everything a run reads, named before the option under test.
    const std::vector<std::string> run = {"-E", "1", "-e0", inputs[1], "-p", inputs[2], "-q", inputs[3],
                                          "-m", inputs[4], inputs[0], "out.ps"};
    for (const BadValue& c : BAD_VALUES) {
        TempDir dir;
        std::vector<std::string> args = run;
        for (const std::string& w : words_of(c.words)) args.push_back(w);
        RunSetup traced;
        const std::string log = dir.file("opens.log");
        traced.wrapper = {"strace", "-f", "-o", log, "-e", "trace=open,openat,openat2,creat"};
        const RunResult r = run_talvex(args, dir.path(), traced);
        EXPECT_EQ(r.status, c.code) << c.words << "\n" << r.out.substr(0, 300);
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << c.words << "\n" << r.out.substr(0, 300);
        const std::string last = "\nerror code " + std::to_string(c.code) + "\n";
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), last.size())), last) << c.words;
        const std::string opens = read_file(log);
        ASSERT_FALSE(opens.empty()) << c.words;
        for (const std::string& input : inputs) EXPECT_EQ(opens.find(input), std::string::npos) << c.words << ": " << input;
        EXPECT_EQ(opens.find("out.ps"), std::string::npos) << c.words;
        EXPECT_FALSE(file_exists(dir.file("out.ps"))) << c.words;
    }
}

// The cases above reach every option of the help screen that takes a value.
TEST(OptionRefusals, EveryOptionWithValuesHasABadValue) {
    const auto entries = help_entries_with_values();
    ASSERT_GE(entries.size(), 50u);  // the screen was read
    std::set<std::string> reached;
    for (const BadValue& c : BAD_VALUES) {
        const std::string word = words_of(c.words).front();
        for (const auto& e : entries)
            if (std::regex_match(word, e.second)) reached.insert(e.first);
    }
    for (const auto& e : entries) EXPECT_EQ(reached.count(e.first), 1u) << e.first << " has no bad value above";
}

}  // namespace
