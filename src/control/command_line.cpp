#include "control/command_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "control/help.h"
#include "core/fatal.h"
#include "core/parallel.h"
#include "core/verbosity.h"
#include "core/warning.h"
#include "plot/colormaps.h"
#include "roadmap/distance.h"

namespace talvex {

namespace {

// Counts of -E, -N, -L and -F above this cannot be held; they take the same
// way out as a failed allocation rather than asking the system for gigabytes.
constexpr int MAX_RECORD_COUNT = 1000000;

// A value is a number only as a whole: "abc", "1O0" (letter O), "" and
// "2.5" where a count is meant are refused, not read as far as they look like
// one. Reals are written in decimal (1, -2.5, 1e3) and finite: an infinite
// length or angle has no place on a page.
bool read_real(const char* word, double& field) {
    if (*word == '\0' || std::strspn(word, "0123456789+-.eE") != std::strlen(word)) return false;
    char* end = nullptr;
    const double v = std::strtod(word, &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    field = v;
    return true;
}

// A whole number: an optional sign and digits. Values beyond the int range
// are clamped to it, and the option's range check refuses them.
bool read_whole(const char* word, int& field) {
    const char* digits = word + (*word == '+' || *word == '-' ? 1 : 0);
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) return false;
    errno = 0;
    const long v = std::strtol(word, nullptr, 10);
    if (v > INT_MAX || (errno == ERANGE && v > 0))
        field = INT_MAX;
    else if (v < INT_MIN || (errno == ERANGE && v < 0))
        field = INT_MIN;
    else
        field = static_cast<int>(v);
    return true;
}

// A value that is no number of its kind: the option's own error message on
// standard output, and on standard error the word that was refused.
int refuse_number(int code, const char* message, const char* word, bool whole) {
    print_refusal("%s", message);
    char reason[320];
    const int length = static_cast<int>(std::strcspn(message, "\n"));
    std::snprintf(reason, sizeof reason, "%.*s: \"%.200s\" is not a %s", length, message, word,
                  whole ? "whole number" : "finite number");
    keep_refusal_reason(reason);
    return code;
}

// Index of an additional map written after an option letter (-A0, -e3).
// Anything that is not a non-negative whole number is an invalid index (-1).
int parse_index(const char* text) {
    int v;
    if (!read_whole(text, v) || v < 0) return -1;
    return v;
}

bool index_valid(int index, const RunOptions& options) {
    return index >= 0 && index < options.add_map_n();
}

int refuse_index(const char* message) {
    print_refusal("%s", message);
    std::printf("Please use -E to increase the additional map number\n");
    std::printf("Aborting!!!\n");
    return 3;
}

// The most, in Angstrom, that -b may add to or take from every atom radius.
constexpr double MAX_ATOM_MOVE = 10.0;

int refuse(int code, const char* message) {
    print_refusal("%s", message);
    return code;
}

bool suffix_is(const char* suffix, const char* name) {
    return std::strncmp(suffix, name, std::strlen(name)) == 0;
}

// The words of the command line with a cursor on the next one to read.
struct Words {
    int argc;
    char** argv;
    int next;
    const char* take() { return next < argc ? argv[next++] : nullptr; }
};

int read_count(Words& w, int& count, const char* missing, int code) {
    const char* v = w.take();
    if (v == nullptr) return refuse(code, missing);
    if (!read_whole(v, count)) return refuse_number(code, missing, v, true);
    return 0;
}

// How one of -E, -N, -L, -F refuses its count.
struct CountRefusals {
    const char* missing;
    const char* negative;
    const char* no_memory;  // two lines, printed together
    int code;
    int memory_code;
};

// Reads the count of a list option and makes room for that many records,
// each starting as blank. Returns 0, or the refusal's code after its message.
template <typename T>
int read_record_count(Words& w, std::vector<T>& records, const T& blank, const CountRefusals& r) {
    int n = static_cast<int>(records.size());
    if (int rc = read_count(w, n, r.missing, r.code)) return rc;
    if (n < 0) return refuse(r.code, r.negative);
    if (n > MAX_RECORD_COUNT) return refuse(r.memory_code, r.no_memory);
    try {
        records.assign(static_cast<size_t>(n), blank);
    } catch (const std::bad_alloc&) {
        return refuse(r.memory_code, r.no_memory);
    }
    return 0;
}

// One value of a listed record: where it goes, and the message, given the
// record number from 1 and the value number from 0, when it is missing.
struct Field {
    const char* missing;
    double* real = nullptr;
    int* whole = nullptr;
    const char** text = nullptr;
};

// bad_value: the option's error message for a value that is no number.
int read_fields(Words& w, int record, std::initializer_list<Field> fields, const char* bad_value, int code) {
    int index = 0;
    for (const Field& f : fields) {
        const char* v = w.take();
        if (v == nullptr) {
            print_refusal(f.missing, record + 1, index);
            return code;
        }
        if (f.real != nullptr && !read_real(v, *f.real)) return refuse_number(code, bad_value, v, false);
        if (f.whole != nullptr && !read_whole(v, *f.whole)) return refuse_number(code, bad_value, v, true);
        if (f.text != nullptr) *f.text = v;
        ++index;
    }
    return 0;
}

// One suffix of an option such as -Rbeg or -xmax: the text after the option
// letter and the field it sets (a real, or an integer such as a mode).
struct Suffix {
    const char* name;
    double* real;
    int* whole;
};

// Reads the value of the suffix the option word names. Returns 0, telling
// through mode_read whether it was an integer (a mode) that was read, or the
// code after the message: "<prefix> option error" for an unknown suffix,
// "<prefix><name> option error" for a missing value.
int read_suffixed(Words& w, const char* suffix, std::initializer_list<Suffix> choices, const std::string& prefix,
                  int code, bool* mode_read) {
    const Suffix* found = nullptr;
    for (const Suffix& c : choices) {
        if (suffix_is(suffix, c.name)) {
            found = &c;
            break;
        }
    }
    if (found == nullptr) {
        print_refusal("%s option error\n", prefix.c_str());
        return code;
    }
    const std::string message = prefix + found->name + " option error\n";
    const char* v = w.take();
    if (v == nullptr) return refuse(code, message.c_str());
    if (found->real != nullptr && !read_real(v, *found->real)) return refuse_number(code, message.c_str(), v, false);
    if (found->whole != nullptr && !read_whole(v, *found->whole)) return refuse_number(code, message.c_str(), v, true);
    if (mode_read != nullptr) *mode_read = found->whole != nullptr;
    return 0;
}

int option_A(const char* word, Words& w, RunOptions& options) {
    if (word[2] == '\0') {
        const char* v = w.take();
        if (v == nullptr) return refuse(3, "-A option error\n");
        int mode = static_cast<int>(options.map.average);
        if (!read_whole(v, mode)) return refuse_number(3, "-A option error\n", v, true);
        if (mode != 1 && mode != 2) return refuse(3, "-A out of range\n");
        options.map.average = static_cast<AverageMode>(mode);
        return 0;
    }
    const int x = parse_index(word + 2);
    if (!index_valid(x, options)) return refuse_index("Average an additional map number that is bigger than the input\n");
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-A option error\n");
    MapOptions& map = options.add_maps[x];
    int mode = static_cast<int>(map.average);
    if (!read_whole(v, mode)) return refuse_number(3, "-A option error\n", v, true);
    if (mode != 1 && mode != 2) {
        print_refusal("-A%1d out of range\n", x);
        return 3;
    }
    map.average = static_cast<AverageMode>(mode);
    return 0;
}

int option_B(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-B option error\n");
    if (!read_real(v, options.border_width)) return refuse_number(3, "-B option error\n", v, false);
    v = w.take();
    if (v == nullptr) return refuse(3, "-B option error\n");
    if (!read_whole(v, options.border_color)) return refuse_number(3, "-B option error\n", v, true);
    if (options.border_color < 0 || options.border_color > 17)
        return refuse(5, "-B option error, border_color out of range\n");
    return 0;
}

// -C and -CX: the next free contour set of a map gets a level series.
int option_C(const char* word, Words& w, RunOptions& options) {
    const bool main_map = word[2] == '\0';
    int x = -1;
    MapOptions* map = &options.map;
    if (main_map) {
        if (w.next >= w.argc) return refuse(3, "-C option error\n");
    } else {
        x = parse_index(word + 2);
        if (!index_valid(x, options)) return refuse_index("Additional map number is bigger than the input in -C\n");
        map = &options.add_maps[x];
    }
    map->projected = true;
    int set = 0;
    while (set < CONTOUR_SETS && !contour_set_free(map->contours[set])) ++set;
    if (set == CONTOUR_SETS) {
        if (main_map)
            print_refusal("too many levels (more than 7) for the map\n");
        else
            print_refusal("too many levels (more than 7) for the map %d\n", x);
        std::printf("Aborting!!!\n");
        return 3;
    }
    ContourSet& c = map->contours[set];
    char message[32];
    if (main_map)
        std::snprintf(message, sizeof message, "-C option error\n");
    else
        std::snprintf(message, sizeof message, "-C%1d option error\n", x);
    double* levels[3] = {&c.contour_start, &c.contour_end, &c.contour_step};
    for (double* level : levels) {
        const char* v = w.take();
        if (v == nullptr) return refuse(3, message);
        if (!read_real(v, *level)) return refuse_number(3, message, v, false);
    }
    const char* v = w.take();
    if (v == nullptr) return refuse(3, message);
    if (!read_whole(v, c.line_type)) return refuse_number(3, message, v, true);
    v = w.take();
    if (v == nullptr) return refuse(3, message);
    if (!read_whole(v, c.color)) return refuse_number(3, message, v, true);
    if (main_map && tracing()) {
        for (int k = 0; k < 3; ++k) std::printf("level %d %d %f\n", set, k, *levels[k]);
        std::printf("line_type %d\n", c.line_type);
        std::printf("color %d\n", c.color);
    }
    if (!(c.contour_end > c.contour_start)) {
        if (main_map)
            print_refusal("-C option error, %d starting contour is higher than ending contour\n", set);
        else
            print_refusal("-C%1d option error, %d starting countour is higher than ending contour\n", x, set);
        return 3;
    }
    if (!(static_cast<float>(c.contour_step) > 0.0f)) {
        print_refusal("-C option error, contour %d stepsize is less than or equal to zero\n", set);
        return 3;
    }
    return 0;
}

int option_D(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(2, "-D option error\n");
    if (!read_real(v, options.delta_angle)) return refuse_number(2, "-D option error\n", v, false);
    if (!(options.delta_angle > 0.0) || !std::isfinite(options.delta_angle))
        return refuse(2, "-D option error, delta_angle must be a number above zero\n");
    return 0;
}

int option_E(const char*, Words& w, RunOptions& options) {
    static const CountRefusals refusals{
        "-E option error\n", "-E option error, the number of additional maps can not be negative\n",
        "Not enough memory to support addictional density map,Aborting!!!\nReduce the additional map number using -E\n",
        3, 3};
    if (int rc = read_record_count(w, options.add_maps, MapOptions{}, refusals)) return rc;
    try {
        options.add_map_files.assign(options.add_maps.size(), nullptr);
    } catch (const std::bad_alloc&) {
        return refuse(3, refusals.no_memory);
    }
    return 0;
}

int option_F(const char*, Words& w, RunOptions& options) {
    static const CountRefusals refusals{
        "-F option error\n", "-F option error, the number of labels can not be negative\n",
        "Not enough memory to support drawing addictional lines,Aborting!!!\nReduce the number of additional lines\n",
        6, 5};
    if (int rc = read_record_count(w, options.labels, LabelRecord{}, refusals)) return rc;
    for (int k = 0; k < static_cast<int>(options.labels.size()); ++k) {
        LabelRecord& l = options.labels[k];
        if (int rc = read_fields(w, k,
                                 {{"-F option error, #%-d label theta missing\n", &l.theta},
                                  {"-F option error, #%-d label phi missing\n", &l.phi},
                                  {"-F option error, #%-d label size missing\n", nullptr, &l.size},
                                  {"-F option error, #%-d label color missing\n", nullptr, &l.color},
                                  {"-F option error, #%-d label text missing\n", nullptr, nullptr, &l.text}},
                                 refusals.missing, 6))
            return rc;
    }
    return 0;
}

int option_I(const char* word, Words&, RunOptions& options) {
    if (word[2] == '\0') {
        options.map.icosahedral_shell = true;
        return 0;
    }
    const int x = parse_index(word + 2);
    if (!index_valid(x, options))
        return refuse_index("Input an additional map number for -I that is bigger than the input\n");
    options.add_maps[x].icosahedral_shell = true;
    return 0;
}

int option_L(const char*, Words& w, RunOptions& options) {
    static const CountRefusals refusals{
        "-L option error\n", "-L option error, the number of lines can not be negative\n",
        "Not enough memory to support drawing addictional lines,Aborting!!!\nReduce the number of additional lines\n",
        6, 6};
    if (int rc = read_record_count(w, options.lines, LineRecord{}, refusals)) return rc;
    for (int k = 0; k < static_cast<int>(options.lines.size()); ++k) {
        LineRecord& l = options.lines[k];
        const char* angle = "-L option error, #%-d line angle %d missing\n";
        if (int rc = read_fields(w, k,
                                 {{angle, &l.theta_start},
                                  {angle, &l.phi_start},
                                  {angle, &l.theta_end},
                                  {angle, &l.phi_end},
                                  {"-L option error, #%-d axis color missing\n", nullptr, &l.color},
                                  {"-L option error, #%-d axis line_type missing\n", nullptr, &l.type}},
                                 refusals.missing, 6))
            return rc;
    }
    return 0;
}

int option_M(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(5, "-M option error\n");
    if (!read_whole(v, options.matrix_max)) return refuse_number(5, "-M option error\n", v, true);
    if (options.matrix_max < 1) return refuse(5, "-M option error, matrix_max must be above zero\n");
    return 0;
}

int option_N(const char*, Words& w, RunOptions& options) {
    static const CountRefusals refusals{
        "-N option error\n", "-N option error, the number of axes can not be negative\n",
        "Not enough memory to support drawing addictional axes,Aborting!!!\nReduce the additional axis number\n", 6, 6};
    if (int rc = read_record_count(w, options.axes, AxisRecord{}, refusals)) return rc;
    for (int k = 0; k < static_cast<int>(options.axes.size()); ++k) {
        AxisRecord& a = options.axes[k];
        if (int rc = read_fields(w, k,
                                 {{"-N option error, #%-d axis theta missing\n", &a.theta},
                                  {"-N option error, #%-d axis phi missing\n", &a.phi},
                                  {"-N option error, #%-d axis fold missing\n", nullptr, &a.fold},
                                  {"-N option error, #%-d axis size missing\n", nullptr, &a.size},
                                  {"-N option error, #%-d axis color missing\n", nullptr, &a.color}},
                                 refusals.missing, 6))
            return rc;
    }
    return 0;
}

// -Pbeg/-Pend and -Tbeg/-Tend: the ends of the plot region in phi and theta.
int option_angle_range(const char* word, Words& w, double& beg, double& end) {
    return read_suffixed(w, word + 2, {{"beg", &beg, nullptr}, {"end", &end, nullptr}}, std::string("-") + word[1], 2,
                         nullptr);
}

int option_R(const char* word, Words& w, RunOptions& options) {
    bool mode_read = false;
    if (!std::isdigit(static_cast<unsigned char>(word[2]))) {
        MapOptions& map = options.map;
        map.projected = true;
        int mode = static_cast<int>(map.Rmod);
        if (int rc = read_suffixed(w, word + 2,
                                   {{"beg", &map.begR, nullptr},
                                    {"end", &map.endR, nullptr},
                                    {"fix", &map.fixR, nullptr},
                                    {"step", &map.delta_R, nullptr},
                                    {"mod", nullptr, &mode}},
                                   "-R", 3, &mode_read))
            return rc;
        if (mode_read && (mode < 0 || mode > 3)) return refuse(3, "-Rmod out of range error\n");
        map.Rmod = static_cast<RadialMode>(mode);
        return 0;
    }
    const int x = word[2] - '0';
    if (!index_valid(x, options)) return refuse_index("Additional map number is bigger than the input in -R\n");
    MapOptions& map = options.add_maps[x];
    int mode = static_cast<int>(map.Rmod);
    // Additional maps have no fixed radius: -RXfix is an unknown suffix.
    if (int rc = read_suffixed(w, word + 3,
                               {{"beg", &map.begR, nullptr},
                                {"end", &map.endR, nullptr},
                                {"step", &map.delta_R, nullptr},
                                {"mod", nullptr, &mode}},
                               "-R" + std::to_string(x), 3, &mode_read))
        return rc;
    if (mode_read && (mode < 1 || mode > 3)) {
        print_refusal("-R%1dmod out of range\n", x);
        return 3;
    }
    map.Rmod = static_cast<RadialMode>(mode);
    return 0;
}

int option_S(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(2, "-S option error\n");
    int polar = static_cast<int>(options.polar);
    if (!read_whole(v, polar)) return refuse_number(2, "-S option error\n", v, true);
    if (polar < 0 || polar > 2) return refuse(2, "-S option error\n");
    options.polar = static_cast<PolarConvention>(polar);
    return 0;
}

// -Xbeg/-Xend, -Ybeg/-Yend, -Zbeg/-Zend: the map region in Angstrom.
int option_region(const char* word, Words& w, RunOptions& options) {
    const char letter = word[1];
    double* beg = letter == 'X' ? &options.begX : (letter == 'Y' ? &options.begY : &options.begZ);
    double* end = letter == 'X' ? &options.endX : (letter == 'Y' ? &options.endY : &options.endZ);
    return read_suffixed(w, word + 2, {{"beg", beg, nullptr}, {"end", end, nullptr}}, std::string("-") + letter, 2,
                         nullptr);
}

int option_a(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-a option error\n");
    if (!read_whole(v, options.atom_max)) return refuse_number(3, "-a option error\n", v, true);
    if (options.atom_max < 1) return refuse(3, "-a option error, atom_max must be above zero\n");
    return 0;
}

int option_c(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(5, "-c option error\n");
    // A word that starts like a number must be a method's number as a whole
    // ("2.5" or "3dcolors.pdb" is neither a method nor, as the manual warns,
    // a colour file's name); any other word names the colour file.
    const bool numeric = std::isdigit(static_cast<unsigned char>(v[0])) ||
                         (v[0] != '\0' && std::strchr("+-.", v[0]) != nullptr &&
                          std::isdigit(static_cast<unsigned char>(v[1])));
    int method = 0;
    if (read_whole(v, method)) {
        if (method < 1 || method > 11) return refuse(5, "-c option out of range\n");
        options.color_method = static_cast<ColorMethod>(method);
    } else if (numeric || v[0] == '\0') {
        return refuse_number(5, "-c option error\n", v, true);
    } else {
        options.color_by_file = true;
        options.color_file = v;
    }
    return 0;
}

int option_d(const char* word, Words& w, RunOptions& options) {
    const char* suffix = word + 2;
    // The missing-value message of -dmin has no dash.
    const int rc = suffix_is(suffix, "min")
                       ? read_suffixed(w, suffix, {{"min", &options.d_min, nullptr}}, "d", 5, nullptr)
                       : read_suffixed(w, suffix, {{"max", &options.d_max, nullptr}}, "-d", 5, nullptr);
    if (rc != 0) return rc;
    if (!std::isfinite(options.d_min) || !std::isfinite(options.d_max))
        return refuse(5, "-d option error, d_min and d_max must be finite numbers\n");
    return 0;
}

int option_e(const char* word, Words& w, RunOptions& options) {
    if (word[2] == '\0') return refuse(3, "Additional map number is missing\n");
    const int x = parse_index(word + 2);
    if (!index_valid(x, options)) return refuse_index("Additional map number is bigger than the input\n");
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-e option error\n");
    options.add_map_files[x] = v;
    return 0;
}

int option_l(const char*, Words& w, RunOptions& options) {
    options.label_on = true;
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-l option error\n");
    if (!read_whole(v, options.label_size)) return refuse_number(3, "-l option error\n", v, true);
    if (options.label_size < 0 || options.label_size > 10) return refuse(3, "-l option error,label_size out of range\n");
    v = w.take();
    if (v == nullptr) return refuse(3, "-l option error\n");
    if (!read_whole(v, options.label_color)) return refuse_number(3, "-l option error\n", v, true);
    if (options.label_color < 0 || options.label_color > 17)
        return refuse(3, "-l option error,label_color out of range\n");
    return 0;
}

int option_r(const char* word, Words& w, RunOptions& options) {
    bool mode_read = false;
    int mode = static_cast<int>(options.r_mod);
    if (int rc = read_suffixed(w, word + 2,
                               {{"min", &options.r_min, nullptr},
                                {"max", &options.r_max, nullptr},
                                {"fix", &options.r_fix, nullptr},
                                {"mod", nullptr, &mode}},
                               "-r", 4, &mode_read))
        return rc;
    if (mode_read && (mode < 1 || mode > 3)) return refuse(4, "-rmod option error\n");
    options.r_mod = static_cast<SurfaceMode>(mode);
    return 0;
}

int option_s(const char* word, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (word[2] == '\0') {
        if (v == nullptr) return refuse(5, "-s option error\n");
        if (!read_whole(v, options.plot_axis)) return refuse_number(5, "-s option error\n", v, true);
        if (options.plot_axis < 0 || options.plot_axis > 2)
            return refuse(5, "-s option error, plot_axis out of range\n");
        return 0;
    }
    const std::string message = std::string(word) + " option error\n";
    if (v == nullptr) return refuse(5, message.c_str());
    int* field = nullptr;
    switch (word[2]) {
        case 'c': field = &options.axis_color; break;
        case 's': field = &options.symbol_size; break;
        case 'b': field = &options.asu_border_color; break;
        case 'l': field = &options.asu_border_linetype; break;
        default: return 0;  // an unknown -s variant takes its value and changes nothing
    }
    if (!read_whole(v, *field)) return refuse_number(5, message.c_str(), v, true);
    switch (word[2]) {
        case 'c':
            if (options.axis_color < 0 || options.axis_color > 17)
                return refuse(5, "-sc option error, axis_color out of range\n");
            break;
        case 's':
            if (options.symbol_size < 1 || options.symbol_size > 12)
                return refuse(5, "-ss option error, symbol_size out of range\n");
            break;
        case 'b':
            if (options.asu_border_color < 0 || options.asu_border_color > 17)
                return refuse(5, "-sb option error, asu_border_color out of range\n");
            break;
        default:
            if (options.asu_border_linetype < 1 || options.asu_border_linetype > 7)
                return refuse(5, "-sl option error, asu_border_linetype out of range\n");
            break;
    }
    return 0;
}

int option_t(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(2, "-t option error\n");
    if (!read_whole(v, options.tick_label_size)) return refuse_number(2, "-t option error\n", v, true);
    if (options.tick_label_size < 1 || options.tick_label_size > 40)
        return refuse(2, "-t option error, tick_label_size out of range\n");
    v = w.take();
    if (v == nullptr) return refuse(2, "-t option error\n");
    if (!read_whole(v, options.tick_label_color)) return refuse_number(2, "-t option error\n", v, true);
    if (options.tick_label_color < 0 || options.tick_label_color > 16)
        return refuse(2, "-t option error, tick_label_color out of range\n");
    return 0;
}

// -xmin/-xmax, -ymin/-ymax, -zmin/-zmax: the box of atoms read.
int option_atom_box(const char* word, Words& w, RunOptions& options) {
    const char letter = word[1];
    double* lo = letter == 'x' ? &options.x_min : (letter == 'y' ? &options.y_min : &options.z_min);
    double* hi = letter == 'x' ? &options.x_max : (letter == 'y' ? &options.y_max : &options.z_max);
    return read_suffixed(w, word + 2, {{"min", lo, nullptr}, {"max", hi, nullptr}}, std::string("-") + letter, 4,
                         nullptr);
}

int take_file(Words& w, const char*& field, int code, const char* missing) {
    const char* v = w.take();
    if (v == nullptr) return refuse(code, missing);
    field = v;
    return 0;
}

[[noreturn]] void unrecognised(const char* word, const RunOptions& options) {
    print_refusal("Option -%s cannot be recognise\n", word + 1);
    std::printf("Aborting!!!\n");
    help(options.version, options.last_modified, HelpSection::WHOLE);
    error_exit(USAGE_ERROR);
}

int option_G(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(5, "-G option error\n");
    if (!read_real(v, options.color_mid_point)) return refuse_number(5, "-G option error\n", v, false);
    // The middle point splits the gradient into its red-green and green-blue
    // halves; at 0 or 1 one half has no width.
    if (!(options.color_mid_point > 0.0 && options.color_mid_point < 1.0))
        return refuse(5, "-G option error, color_mid_point must lie between 0 and 1\n");
    return 0;
}

int option_O(const char*, Words&, RunOptions& options) {
    options.map_on = false;
    options.map.projected = false;
    return 0;
}

int option_P(const char* word, Words& w, RunOptions& options) {
    return option_angle_range(word, w, options.begPhi, options.endPhi);
}

int option_Q(const char*, Words&, RunOptions& options) {
    options.all_ncs = true;
    return 0;
}

int option_T(const char* word, Words& w, RunOptions& options) {
    return option_angle_range(word, w, options.begTheta, options.endTheta);
}

int option_b(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-b option error\n");
    if (!read_real(v, options.add_atom_move)) return refuse_number(3, "-b option error\n", v, false);
    // Every atom copy searches the directions its sphere covers, a number
    // that grows with the square of its radius; a change of ten Angstrom is
    // already far beyond any atom.
    if (!(std::fabs(options.add_atom_move) <= MAX_ATOM_MOVE))
        return refuse(3, "-b option error, add_atom_move must lie between -10 and 10\n");
    return 0;
}

int option_g(const char*, Words& w, RunOptions& options) {
    const char* v = w.take();
    if (v == nullptr) return refuse(5, "-g option error\n");
    if (!read_real(v, options.color_min)) return refuse_number(5, "-g option error\n", v, false);
    // The floor of every colour component; at 1 every colour is white.
    if (!(options.color_min >= 0.0 && options.color_min < 1.0))
        return refuse(5, "-g option error, color_min must lie between 0 and 1 (1 excluded)\n");
    return 0;
}

int option_h(const char*, Words&, RunOptions& options) {
    help(options.version, options.last_modified, HelpSection::WHOLE);
    quiet_exit(0);
}

int option_m(const char*, Words& w, RunOptions& options) {
    options.matrix_given = true;
    return take_file(w, options.matrix_file, 5, "-m option error\n");
}

int option_p(const char*, Words& w, RunOptions& options) {
    options.pdb_given = true;
    return take_file(w, options.pdb_file, 4, "-p option error\n");
}

// The second structure; a roadmap is drawn with it as with -p.
int option_q(const char*, Words& w, RunOptions& options) {
    options.pdb_given = true;
    return take_file(w, options.against_pdb_file, 4, "-q option error\n");
}

int option_v(const char*, Words& w, RunOptions&) {
    const char* v = w.take();
    if (v == nullptr) return refuse(6, "-v option error\n");
    if (!read_whole(v, verbose)) return refuse_number(6, "-v option error\n", v, true);
    return 0;
}

// The option of each letter: the letter after the dash decides, whatever
// follows it in the word (-Rbeg, -C0, -sc).
using OptionReader = int (*)(const char* word, Words& w, RunOptions& options);

struct OptionEntry {
    char letter;
    OptionReader read;
};

constexpr OptionEntry OPTIONS[] = {
    {'A', option_A}, {'B', option_B}, {'C', option_C}, {'D', option_D}, {'E', option_E}, {'F', option_F},
    {'G', option_G}, {'I', option_I}, {'L', option_L}, {'M', option_M}, {'N', option_N}, {'O', option_O},
    {'P', option_P}, {'Q', option_Q}, {'R', option_R}, {'S', option_S}, {'T', option_T}, {'X', option_region},
    {'Y', option_region}, {'Z', option_region}, {'a', option_a}, {'b', option_b}, {'c', option_c},
    {'d', option_d}, {'e', option_e}, {'g', option_g}, {'h', option_h}, {'l', option_l}, {'m', option_m},
    {'p', option_p}, {'q', option_q}, {'r', option_r}, {'s', option_s}, {'t', option_t}, {'v', option_v},
    {'x', option_atom_box}, {'y', option_atom_box}, {'z', option_atom_box},
};

// The long options: a whole word after two dashes. Its value, when it takes
// one, is the next word or what follows "=" in the same word.
struct LongOptionEntry {
    const char* name;
    bool takes_value;
    // The value (nullptr when the option takes none); returns 0 or the code
    // of the refusal after its message.
    int (*read)(const char* value, RunOptions& options);
    // In place of read, for an option that takes more words after its value.
    int (*read_words)(const char* value, Words& w, RunOptions& options) = nullptr;
};

int long_help(const char*, RunOptions& options) {
    help(options.version, options.last_modified, HelpSection::WHOLE);
    quiet_exit(0);
}

// The name and version alone, for scripts and package checks.
int long_version(const char*, RunOptions& options) {
    std::printf("talvex %s\n", options.version.c_str());
    quiet_exit(0);
}

// --threads N: a whole number of threads from 1 to MAX_THREADS, nothing
// after it; pages and reports do not depend on it.
int long_threads(const char* value, RunOptions& options) {
    char message[96];
    std::snprintf(message, sizeof message, "--threads option error, it takes a whole number from 1 to %d\n",
                  MAX_THREADS);
    int n = 0;
    if (!read_whole(value, n)) return refuse_number(6, message, value, true);
    if (n < 1 || n > MAX_THREADS) return refuse(6, message);
    options.threads = n;
    return 0;
}

// --figure: the plot and what is drawn on and around it, alone.
int long_figure(const char*, RunOptions& options) {
    options.figure = true;
    return 0;
}

// --dpi: the resolution of a .png page, dots per inch.
constexpr int MIN_DPI = 10;
constexpr int MAX_DPI = 2400;

int long_dpi(const char* value, RunOptions& options) {
    const char* const message = "--dpi option error, the resolution is a whole number of dots per inch from 10 to 2400\n";
    int dpi = 0;
    if (!read_whole(value, dpi)) return refuse_number(6, message, value, true);
    if (dpi < MIN_DPI || dpi > MAX_DPI) return refuse(6, message);
    options.png_dpi = dpi;
    return 0;
}

// --gs-timeout: how long ghostscript may take to convert a page.
constexpr int MAX_GS_TIMEOUT = 86400;

int long_gs_timeout(const char* value, RunOptions& options) {
    const char* const message = "--gs-timeout option error, it takes a whole number of seconds from 1 to 86400\n";
    int seconds = 0;
    if (!read_whole(value, seconds)) return refuse_number(6, message, value, true);
    if (seconds < 1 || seconds > MAX_GS_TIMEOUT) return refuse(6, message);
    options.gs_timeout = seconds;
    return 0;
}

// --center: every map is sampled from the middle of its box, wherever its
// header places the box (EMDB maps are stored from index 0).
int long_center(const char*, RunOptions& options) {
    options.center_maps = true;
    return 0;
}

// --colormap NAME: the gradient of -c 2 to 11 from a named map; a name that
// is none is refused with the names there are, before any input is read.
int long_colormap(const char* value, RunOptions& options) {
    const ColorMap* map = find_colormap(value);
    if (map == nullptr) {
        const std::string names = colormap_names();
        print_refusal("--colormap option error, \"%s\" is no colour map; the maps are %s\n", value, names.c_str());
        return 6;
    }
    options.colormap = map->name;
    return 0;
}

// --bar-title TEXT: the colour bar's title ("" for none).
int long_bar_title(const char* value, RunOptions& options) {
    options.bar_title = value;
    return 0;
}

// --center-at X Y Z: --center, with the model's particle centre named (A,
// in the model file's frame).
int long_center_at(const char* x, Words& w, RunOptions& options) {
    const char* const message = "--center-at option error, it takes three numbers: the particle centre X Y Z of "
                                "the model, in A\n";
    const char* words[3] = {x, w.take(), w.take()};
    for (int a = 0; a < 3; ++a) {
        if (words[a] == nullptr) return refuse(6, message);
        if (!read_real(words[a], options.center_at[static_cast<size_t>(a)]))
            return refuse_number(6, message, words[a], false);
    }
    options.center_at_given = true;
    options.center_maps = true;
    return 0;
}

// --exit-zero: a complete run ends with status 0 instead of 1.
int long_exit_zero(const char*, RunOptions& options) {
    options.exit_zero = true;
    return 0;
}

constexpr LongOptionEntry LONG_OPTIONS[] = {
    {"help", false, long_help},
    {"version", false, long_version},
    {"threads", true, long_threads},
    {"center", false, long_center},
    {"center-at", true, nullptr, long_center_at},
    {"figure", false, long_figure},
    {"dpi", true, long_dpi},
    {"gs-timeout", true, long_gs_timeout},
    {"colormap", true, long_colormap},
    {"bar-title", true, long_bar_title},
    {"exit-zero", false, long_exit_zero},
};

int parse_long_option(const char* word, Words& w, RunOptions& options) {
    const char* name = word + 2;
    const char* equals = std::strchr(name, '=');
    const size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
    for (const LongOptionEntry& o : LONG_OPTIONS) {
        if (std::strlen(o.name) != length || std::strncmp(o.name, name, length) != 0) continue;
        if (!o.takes_value) {
            if (equals != nullptr) break;  // --help=x is no option of ours
            return o.read(nullptr, options);
        }
        const char* value = equals != nullptr ? equals + 1 : w.take();
        if (value == nullptr) {
            print_refusal("--%s option error, it takes a value\n", o.name);
            return 6;
        }
        return o.read_words != nullptr ? o.read_words(value, w, options) : o.read(value, options);
    }
    unrecognised(word, options);
}

int parse_option(const char* word, Words& w, RunOptions& options) {
    if (word[1] == '-') return parse_long_option(word, w, options);
    for (const OptionEntry& o : OPTIONS)
        if (o.letter == word[1]) return o.read(word, w, options);
    unrecognised(word, options);
}

// A file name beyond the map and the page (or beyond the page under -O).
[[noreturn]] void refuse_left_over(const char* word, const RunOptions& options) {
    if (options.map_on)
        print_refusal("The word %s is left over: the map %s and the output %s are the only file names a run "
                      "takes\n",
                      word, options.positional[0], options.positional[1]);
    else
        print_refusal("The word %s is left over: with -O the output %s is the only file name a run takes\n", word,
                      options.positional[0]);
    help(options.version, options.last_modified, HelpSection::SYNOPSIS);
    error_exit(USAGE_ERROR);
}

// ---- What the parser cannot see word by word ----

// Refusal of the command line after parsing: message, help section, code.
[[noreturn]] void refuse_command_line(const RunOptions& options, int code, HelpSection help_mode,
                                      const std::string& message) {
    print_refusal("%s", message.c_str());
    help(options.version, options.last_modified, help_mode);
    error_exit(code);
}

// Axis symbols out of range are brought back to the nearest size and fold
// the page can draw.
void correct_axes(RunOptions& options, AxisSymbolTable& symbols) {
    for (AxisRecord& axis : options.axes) {
        if (axis.size <= 0) {
            std::printf("Warning!!!Axis symbel size can not less or equal than zero, reset to 1!!!\n");
            axis.size = 1;
        }
        if (axis.size > 12) {
            std::printf("Warning!!!Axis symbel size can not bigger than %d, reset to %d!!!\n", 12, 12);
            axis.size = 12;
        }
        if (axis.fold < 2) {
            std::printf("Warning!!!Axis fold can not less or equal than 1, reset to 2!!!\n");
            axis.fold = 2;
        }
        if (axis.fold > 6) {
            std::printf("Warning!!!Axis fold can not bigger than %d, reset to %d!!!\n", 6, 6);
            axis.fold = 6;
        }
        symbols.set(axis.fold, axis.size);
    }
}

// Brings one angle of a user line's end into [lo, hi], with the warning of
// the side it left the plot region by.
void clip_line_angle(double& angle, double lo, double hi, const char* below, const char* above, int n) {
    if (angle < lo) {
        std::printf(below, n);
        angle = lo;
    }
    if (angle > hi) {
        std::printf(above, n);
        angle = hi;
    }
}

// User lines are clipped into the plot region, end by end.
void correct_lines(RunOptions& options) {
    for (int n = 0; n < static_cast<int>(options.lines.size()); ++n) {
        LineRecord& line = options.lines[n];
        clip_line_angle(line.theta_start, options.begTheta, options.endTheta,
                        "Warning! start Theta of additional line %d is smaller than begTheta, set to begTheta\n",
                        "Warning! start Theta angle of additional line %d is larger than endTheta, set to endTheta\n", n);
        clip_line_angle(line.phi_start, options.begPhi, options.endPhi,
                        "Warning! start Phi of additional line %d is smaller than begPhi, set to begPhi\n",
                        "Warning! start Phi angle of additional line %d is larger than endPhi, set to endPhi\n", n);
        clip_line_angle(line.theta_end, options.begTheta, options.endTheta,
                        "Warning! end Theta of additional line %d is smaller than begTheta, set to begTheta\n",
                        "Warning! end Theta angle of additional line %d is larger than endTheta, set to endTheta\n", n);
        clip_line_angle(line.phi_end, options.begPhi, options.endPhi,
                        "Warning! end Phi of additional line %d is smaller than begTheta, set to begPhi\n",
                        "Warning! end Phi angle of additional line %d is larger than endTheta, set to endPhi\n", n);
    }
}

// A colour range given on the command line that no fill can use is refused
// before any page is opened, so nothing is moved aside for a page that
// would stop half written.
void check_color_request(const RunOptions& options) {
    const ColorMethod method = options.color_method;
    if ((!options.colormap.empty() || options.bar_title != nullptr) && !is_gradient(method))
        warn("Warning! --colormap and --bar-title colour and title the gradient of -c 2 to 11, which this run "
             "does not draw: they are not used\n");
    // A sequential map spreads densities over [d_min, d_max] like any other
    // values; the densities' own colours and a diverging map centre them on 0.
    const ColorMap* map = options.colormap.empty() ? nullptr : find_colormap(options.colormap);
    if (colors_by_density(method) && (map == nullptr || map->diverging)) {
        // Density colours run from white at zero to full colour at d_min
        // (negative) and d_max (positive).
        if (options.d_min > 0.0) refuse_command_line(options, 59, HelpSection::MAP_AND_PDB, "Wrong d_min input\n");
        if (options.d_max < 0.0) refuse_command_line(options, 59, HelpSection::MAP_AND_PDB, "Wrong d_max input\n");
        return;
    }
    check_surface_gap_mode(options);
    const bool both = options.d_min != -UNSET && options.d_max != UNSET;
    if (is_gradient(method) && both && !(options.d_min < options.d_max))
        refuse_command_line(options, 5, HelpSection::MAP_AND_PDB, "-dmin and -dmax option error, d_min must be below d_max\n");
}

// What the parser cannot see word by word: a run needs its output name, every
// additional map needs its file, and the plot region must hold a direction.
void check_run_request(const RunOptions& options) {
    if (options.positional[0] == nullptr) {
        keep_refusal_reason("No file name: a map and the name of the PostScript output, or -O and the name of the "
                            "output, end the command line");
        help(options.version, options.last_modified, HelpSection::SYNOPSIS);
        error_exit(USAGE_ERROR);
    }
    if (options.map_on && options.positional[1] == nullptr)
        refuse_command_line(options, USAGE_ERROR, HelpSection::SYNOPSIS,
                            std::string("No output file name: with a map, the map file ") + options.positional[0] +
                                " must be followed by the name of the PostScript output (or use -O to plot without a map)\n");
    const char* output = options.output_word();
    if (std::strlen(output) > static_cast<size_t>(MAX_NAME_LENGTH))
        refuse_command_line(options, 3, HelpSection::MAPS,
                            "The output file name is longer than " + std::to_string(MAX_NAME_LENGTH) + " characters\n");
    for (int x = 0; x < options.add_map_n(); ++x) {
        if (options.add_map_files[static_cast<size_t>(x)] == nullptr)
            refuse_command_line(options, 3, HelpSection::MAPS,
                                "Additional map " + std::to_string(x) + " has no file name, please use -e" +
                                    std::to_string(x) + " to give one\n");
    }
    const double angles[4] = {options.begPhi, options.endPhi, options.begTheta, options.endTheta};
    for (double a : angles) {
        if (!std::isfinite(a)) refuse_command_line(options, 2, HelpSection::PLOT_REGION, "The plot region must be given in finite angles\n");
    }
    if (grid_count(options.begPhi, options.endPhi, options.delta_angle) < 1 ||
        grid_count(options.begTheta, options.endTheta, options.delta_angle) < 1)
        refuse_command_line(options, 2, HelpSection::PLOT_REGION,
                            "The plot region is empty: begPhi must not be above endPhi, nor begTheta above endTheta\n");
    check_color_request(options);
    // -Q moves the main map by each NCS operator, one page each; without a
    // projected map every page would be the first one again.
    if (options.all_ncs && options.matrix_given && !(options.map_on && options.map.projected))
        refuse_command_line(options, 2, HelpSection::PLOT_REGION,
                            "-Q option error, its pages show the main map moved by each NCS operator; without a "
                            "projected map every page would be the same\n");
}

}  // namespace

int get_inputs(int argc, char** argv, RunOptions& options) {
    if (argc < 2) {
        keep_refusal_reason("No arguments: talvex [options] [in.map] out.ps; talvex -h prints the manual");
        help(options.version, options.last_modified, HelpSection::WHOLE);
        error_exit(USAGE_ERROR);
    }
    Words w{argc, argv, 1};
    int positional_n = 0;
    const char* third = nullptr;  // the first file name beyond the two a run can use
    while (const char* word = w.take()) {
        if (word[0] != '-' || word[1] == '\0') {  // "-": the page on standard output
            if (positional_n < 2)
                options.positional[static_cast<size_t>(positional_n)] = word;
            else if (third == nullptr)
                third = word;
            ++positional_n;
            continue;
        }
        if (int rc = parse_option(word, w, options)) return rc;
    }
    // Options may follow the page name; a file name may not: a word the run
    // would leave unused is refused before any file is opened or moved.
    const int used = options.map_on ? 2 : 1;
    if (positional_n > used) refuse_left_over(used == 1 ? options.positional[1] : third, options);
    return 0;
}

}  // namespace talvex

namespace talvex {

void settle_options(RunOptions& options, AxisSymbolTable& symbols) {
    correct_axes(options, symbols);
    correct_lines(options);
    check_run_request(options);
}

}  // namespace talvex
