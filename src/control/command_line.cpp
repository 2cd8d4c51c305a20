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

#include "control/fatal.h"
#include "control/help.h"
#include "control/verbose.h"

namespace talvex {

namespace {

// Counts of -E, -N, -L and -F above this cannot be held; they take the same
// way out as a failed allocation rather than asking the system for gigabytes.
constexpr int MAX_RECORD_COUNT = 1000000;

// Reads a double the way "%lf" does: a word that is not a number leaves the
// field as it was.
void scan_double(const char* word, double& field) {
    double v;
    if (std::sscanf(word, "%lf", &v) == 1) field = v;
}

// Reads the leading integer of a word the way "%d" does ("2.5" gives 2), but
// clamps values beyond the int range instead of leaving them undefined.
bool parse_int(const char* word, int& value) {
    const char* p = word;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    errno = 0;
    const long v = std::strtol(p, nullptr, 10);
    if (v > INT_MAX || (errno == ERANGE && v > 0))
        value = INT_MAX;
    else if (v < INT_MIN || (errno == ERANGE && v < 0))
        value = INT_MIN;
    else
        value = static_cast<int>(v);
    return true;
}

void scan_int(const char* word, int& field) {
    int v;
    if (parse_int(word, v)) field = v;
}

// Index of an additional map written after an option letter (-A0, -e3).
// Anything that is not a non-negative number is an invalid index (-1).
int parse_index(const char* text) {
    int v;
    if (!parse_int(text, v) || v < 0) return -1;
    return v;
}

bool index_valid(int index, const RunParams& params) {
    return index >= 0 && index < params.add_map_n;
}

int refuse_index(const char* message) {
    std::printf("%s", message);
    std::printf("Please use -E to increase the additional map number\n");
    std::printf("Aborting!!!\n");
    return 3;
}

// The most, in Angstrom, that -b may add to or take from every atom radius.
constexpr double MAX_ATOM_MOVE = 10.0;

int refuse(int code, const char* message) {
    std::printf("%s", message);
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
    scan_int(v, count);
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
int read_record_count(Words& w, int& count, std::vector<T>& records, const T& blank, const CountRefusals& r) {
    int n = count;
    if (int rc = read_count(w, n, r.missing, r.code)) return rc;
    if (n < 0) return refuse(r.code, r.negative);
    if (n > MAX_RECORD_COUNT) return refuse(r.memory_code, r.no_memory);
    try {
        records.assign(static_cast<size_t>(n), blank);
    } catch (const std::bad_alloc&) {
        return refuse(r.memory_code, r.no_memory);
    }
    count = n;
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

int read_fields(Words& w, int record, std::initializer_list<Field> fields, int code) {
    int index = 0;
    for (const Field& f : fields) {
        const char* v = w.take();
        if (v == nullptr) {
            std::printf(f.missing, record + 1, index);
            return code;
        }
        if (f.real != nullptr) scan_double(v, *f.real);
        if (f.whole != nullptr) scan_int(v, *f.whole);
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
        std::printf("%s option error\n", prefix.c_str());
        return code;
    }
    const char* v = w.take();
    if (v == nullptr) {
        std::printf("%s%s option error\n", prefix.c_str(), found->name);
        return code;
    }
    if (found->real != nullptr) scan_double(v, *found->real);
    if (found->whole != nullptr) scan_int(v, *found->whole);
    if (mode_read != nullptr) *mode_read = found->whole != nullptr;
    return 0;
}

int option_A(const char* word, Words& w, RunParams& params) {
    if (word[2] == '\0') {
        const char* v = w.take();
        if (v == nullptr) return refuse(3, "-A option error\n");
        scan_int(v, params.map.average);
        if (params.map.average != 1 && params.map.average != 2) return refuse(3, "-A out of range\n");
        return 0;
    }
    const int x = parse_index(word + 2);
    if (!index_valid(x, params)) return refuse_index("Average an additional map number that is bigger than the input\n");
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-A option error\n");
    MapRecord& map = params.add_maps[x];
    scan_int(v, map.average);
    if (map.average != 1 && map.average != 2) {
        std::printf("-A%1d out of range\n", x);
        return 3;
    }
    return 0;
}

int option_B(Words& w, RunParams& params) {
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-B option error\n");
    scan_double(v, params.border_width);
    v = w.take();
    if (v == nullptr) return refuse(3, "-B option error\n");
    scan_int(v, params.border_color);
    if (params.border_color < 0 || params.border_color > 17)
        return refuse(5, "-B option error, border_color out of range\n");
    return 0;
}

// -C and -CX: the next free contour set of a map gets a level series.
int option_C(const char* word, Words& w, RunParams& params) {
    const bool main_map = word[2] == '\0';
    int x = -1;
    MapRecord* map = &params.map;
    if (main_map) {
        if (w.next >= w.argc) return refuse(3, "-C option error\n");
    } else {
        x = parse_index(word + 2);
        if (!index_valid(x, params)) return refuse_index("Additional map number is bigger than the input in -C\n");
        map = &params.add_maps[x];
    }
    map->project_on = 1;
    int set = 0;
    while (set < CONTOUR_SETS && !contour_set_free(map->contours[set])) ++set;
    if (set == CONTOUR_SETS) {
        if (main_map)
            std::printf("too many levels (more than 7) for the map\n");
        else
            std::printf("too many levels (more than 7) for the map %d\n", x);
        std::printf("Aborting!!!\n");
        return 3;
    }
    ContourSet& c = map->contours[set];
    const auto missing = [&]() {
        if (main_map)
            std::printf("-C option error\n");
        else
            std::printf("-C%1d option error\n", x);
        return 3;
    };
    double* levels[3] = {&c.contour_start, &c.contour_end, &c.contour_step};
    for (double* level : levels) {
        const char* v = w.take();
        if (v == nullptr) return missing();
        scan_double(v, *level);
    }
    const char* v = w.take();
    if (v == nullptr) return missing();
    scan_int(v, c.line_type);
    v = w.take();
    if (v == nullptr) return missing();
    scan_int(v, c.color);
    if (main_map && verbose > 98) {
        for (int k = 0; k < 3; ++k) std::printf("level %d %d %f\n", set, k, *levels[k]);
        std::printf("line_type %d\n", c.line_type);
        std::printf("color %d\n", c.color);
    }
    if (!(c.contour_end > c.contour_start)) {
        if (main_map)
            std::printf("-C option error, %d starting contour is higher than ending contour\n", set);
        else
            std::printf("-C%1d option error, %d starting countour is higher than ending contour\n", x, set);
        return 3;
    }
    if (!(static_cast<float>(c.contour_step) > 0.0f)) {
        std::printf("-C option error, contour %d stepsize is less than or equal to zero\n", set);
        return 3;
    }
    return 0;
}

int option_D(Words& w, RunParams& params) {
    const char* v = w.take();
    if (v == nullptr) return refuse(2, "-D option error\n");
    scan_double(v, params.delta_angle);
    if (!(params.delta_angle > 0.0) || !std::isfinite(params.delta_angle))
        return refuse(2, "-D option error, delta_angle must be a number above zero\n");
    return 0;
}

int option_E(Words& w, RunParams& params) {
    static const CountRefusals refusals{
        "-E option error\n", "-E option error, the number of additional maps can not be negative\n",
        "Not enough memory to support addictional density map,Aborting!!!\nReduce the additional map number using -E\n",
        3, 3};
    int n = params.add_map_n;
    if (int rc = read_record_count(w, n, params.add_maps, new_additional_map(), refusals)) return rc;
    try {
        params.add_map_files.assign(static_cast<size_t>(n), nullptr);
    } catch (const std::bad_alloc&) {
        return refuse(3, refusals.no_memory);
    }
    params.add_map_n = n;
    return 0;
}

int option_F(Words& w, RunParams& params) {
    static const CountRefusals refusals{
        "-F option error\n", "-F option error, the number of labels can not be negative\n",
        "Not enough memory to support drawing addictional lines,Aborting!!!\nReduce the number of additional lines\n",
        6, 5};
    if (int rc = read_record_count(w, params.label_number, params.labels, LabelRecord{}, refusals)) return rc;
    for (int k = 0; k < params.label_number; ++k) {
        LabelRecord& l = params.labels[k];
        if (int rc = read_fields(w, k,
                                 {{"-F option error, #%-d label theta missing\n", &l.theta},
                                  {"-F option error, #%-d label phi missing\n", &l.phi},
                                  {"-F option error, #%-d label size missing\n", nullptr, &l.size},
                                  {"-F option error, #%-d label color missing\n", nullptr, &l.color},
                                  {"-F option error, #%-d label text missing\n", nullptr, nullptr, &l.text}},
                                 6))
            return rc;
    }
    return 0;
}

int option_I(const char* word, RunParams& params) {
    if (word[2] == '\0') {
        params.map.icos_radius = 1;
        return 0;
    }
    const int x = parse_index(word + 2);
    if (!index_valid(x, params))
        return refuse_index("Input an additional map number for -I that is bigger than the input\n");
    params.add_maps[x].icos_radius = 1;
    return 0;
}

int option_L(Words& w, RunParams& params) {
    static const CountRefusals refusals{
        "-L option error\n", "-L option error, the number of lines can not be negative\n",
        "Not enough memory to support drawing addictional lines,Aborting!!!\nReduce the number of additional lines\n",
        6, 6};
    if (int rc = read_record_count(w, params.line_number, params.lines, LineRecord{}, refusals)) return rc;
    for (int k = 0; k < params.line_number; ++k) {
        LineRecord& l = params.lines[k];
        const char* angle = "-L option error, #%-d line angle %d missing\n";
        if (int rc = read_fields(w, k,
                                 {{angle, &l.theta_start},
                                  {angle, &l.phi_start},
                                  {angle, &l.theta_end},
                                  {angle, &l.phi_end},
                                  {"-L option error, #%-d axis color missing\n", nullptr, &l.color},
                                  {"-L option error, #%-d axis line_type missing\n", nullptr, &l.type}},
                                 6))
            return rc;
    }
    return 0;
}

int option_M(Words& w, RunParams& params) {
    const char* v = w.take();
    if (v == nullptr) return refuse(5, "-M option error\n");
    scan_int(v, params.matrix_max);
    if (params.matrix_max < 1) return refuse(5, "-M option error, matrix_max must be above zero\n");
    return 0;
}

int option_N(Words& w, RunParams& params) {
    static const CountRefusals refusals{
        "-N option error\n", "-N option error, the number of axes can not be negative\n",
        "Not enough memory to support drawing addictional axes,Aborting!!!\nReduce the additional axis number\n", 6, 6};
    if (int rc = read_record_count(w, params.axis_number, params.axes, AxisRecord{}, refusals)) return rc;
    for (int k = 0; k < params.axis_number; ++k) {
        AxisRecord& a = params.axes[k];
        if (int rc = read_fields(w, k,
                                 {{"-N option error, #%-d axis theta missing\n", &a.theta},
                                  {"-N option error, #%-d axis phi missing\n", &a.phi},
                                  {"-N option error, #%-d axis fold missing\n", nullptr, &a.fold},
                                  {"-N option error, #%-d axis size missing\n", nullptr, &a.size},
                                  {"-N option error, #%-d axis color missing\n", nullptr, &a.color}},
                                 6))
            return rc;
    }
    return 0;
}

// -Pbeg/-Pend and -Tbeg/-Tend: the ends of the plot region in phi and theta.
int option_angle_range(const char* word, Words& w, double& beg, double& end) {
    return read_suffixed(w, word + 2, {{"beg", &beg, nullptr}, {"end", &end, nullptr}}, std::string("-") + word[1], 2,
                         nullptr);
}

int option_R(const char* word, Words& w, RunParams& params) {
    bool mode_read = false;
    if (!std::isdigit(static_cast<unsigned char>(word[2]))) {
        MapRecord& map = params.map;
        map.project_on = 1;
        if (int rc = read_suffixed(w, word + 2,
                                   {{"beg", &map.begR, nullptr},
                                    {"end", &map.endR, nullptr},
                                    {"fix", &map.fixR, nullptr},
                                    {"step", &map.delta_R, nullptr},
                                    {"mod", nullptr, &map.Rmod}},
                                   "-R", 3, &mode_read))
            return rc;
        if (mode_read && (map.Rmod < 0 || map.Rmod > 3)) return refuse(3, "-Rmod out of range error\n");
        return 0;
    }
    const int x = word[2] - '0';
    if (!index_valid(x, params)) return refuse_index("Additional map number is bigger than the input in -R\n");
    MapRecord& map = params.add_maps[x];
    // Additional maps have no fixed radius: -RXfix is an unknown suffix.
    if (int rc = read_suffixed(w, word + 3,
                               {{"beg", &map.begR, nullptr},
                                {"end", &map.endR, nullptr},
                                {"step", &map.delta_R, nullptr},
                                {"mod", nullptr, &map.Rmod}},
                               "-R" + std::to_string(x), 3, &mode_read))
        return rc;
    if (mode_read && (map.Rmod < 1 || map.Rmod > 3)) {
        std::printf("-R%1dmod out of range\n", x);
        return 3;
    }
    return 0;
}

int option_S(Words& w, RunParams& params) {
    const char* v = w.take();
    if (v == nullptr) return refuse(2, "-S option error\n");
    scan_int(v, params.polar);
    if (params.polar < 0 || params.polar > 2) return refuse(2, "-S option error\n");
    return 0;
}

// -Xbeg/-Xend, -Ybeg/-Yend, -Zbeg/-Zend: the map region in Angstrom.
int option_region(const char* word, Words& w, RunParams& params) {
    const char letter = word[1];
    double* beg = letter == 'X' ? &params.begX : (letter == 'Y' ? &params.begY : &params.begZ);
    double* end = letter == 'X' ? &params.endX : (letter == 'Y' ? &params.endY : &params.endZ);
    return read_suffixed(w, word + 2, {{"beg", beg, nullptr}, {"end", end, nullptr}}, std::string("-") + letter, 2,
                         nullptr);
}

int option_a(Words& w, RunParams& params) {
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-a option error\n");
    scan_int(v, params.atom_max);
    if (params.atom_max < 1) return refuse(3, "-a option error, atom_max must be above zero\n");
    return 0;
}

int option_c(Words& w, RunParams& params) {
    const char* v = w.take();
    if (v == nullptr) return refuse(5, "-c option error\n");
    int method;
    if (parse_int(v, method)) {
        params.color_method = method;
        if (method < 1 || method > 11) return refuse(5, "-c option out of range\n");
    } else {
        params.color_by_file = 1;
        params.color_file = v;
    }
    return 0;
}

int option_d(const char* word, Words& w, RunParams& params) {
    const char* suffix = word + 2;
    // The missing-value message of -dmin has no dash.
    const int rc = suffix_is(suffix, "min")
                       ? read_suffixed(w, suffix, {{"min", &params.d_min, nullptr}}, "d", 5, nullptr)
                       : read_suffixed(w, suffix, {{"max", &params.d_max, nullptr}}, "-d", 5, nullptr);
    if (rc != 0) return rc;
    if (!std::isfinite(params.d_min) || !std::isfinite(params.d_max))
        return refuse(5, "-d option error, d_min and d_max must be finite numbers\n");
    return 0;
}

int option_e(const char* word, Words& w, RunParams& params) {
    if (word[2] == '\0') return refuse(3, "Additional map number is missing\n");
    const int x = parse_index(word + 2);
    if (!index_valid(x, params)) return refuse_index("Additional map number is bigger than the input\n");
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-e option error\n");
    params.add_map_files[x] = v;
    return 0;
}

int option_l(Words& w, RunParams& params) {
    params.label_on = 1;
    const char* v = w.take();
    if (v == nullptr) return refuse(3, "-l option error\n");
    scan_int(v, params.label_size);
    if (params.label_size < 0 || params.label_size > 10) return refuse(3, "-l option error,label_size out of range\n");
    v = w.take();
    if (v == nullptr) return refuse(3, "-l option error\n");
    scan_int(v, params.label_color);
    if (params.label_color < 0 || params.label_color > 17)
        return refuse(3, "-l option error,label_color out of range\n");
    return 0;
}

int option_r(const char* word, Words& w, RunParams& params) {
    bool mode_read = false;
    if (int rc = read_suffixed(w, word + 2,
                               {{"min", &params.r_min, nullptr},
                                {"max", &params.r_max, nullptr},
                                {"fix", &params.r_fix, nullptr},
                                {"mod", nullptr, &params.r_mod}},
                               "-r", 4, &mode_read))
        return rc;
    if (mode_read && (params.r_mod < 1 || params.r_mod > 3)) return refuse(4, "-rmod option error\n");
    return 0;
}

int option_s(const char* word, Words& w, RunParams& params) {
    const char* v = w.take();
    if (word[2] == '\0') {
        if (v == nullptr) return refuse(5, "-s option error\n");
        scan_int(v, params.plot_axis);
        if (params.plot_axis < 0 || params.plot_axis > 2)
            return refuse(5, "-s option error, plot_axis out of range\n");
        return 0;
    }
    if (v == nullptr) {
        std::printf("%s option error\n", word);
        return 5;
    }
    switch (word[2]) {
        case 'c':
            scan_int(v, params.axis_color);
            if (params.axis_color < 0 || params.axis_color > 17)
                return refuse(5, "-sc option error, axis_color out of range\n");
            break;
        case 's':
            scan_int(v, params.symbol_size);
            if (params.symbol_size < 1 || params.symbol_size > 12)
                return refuse(5, "-ss option error, symbol_size out of range\n");
            break;
        case 'b':
            scan_int(v, params.asu_border_color);
            if (params.asu_border_color < 0 || params.asu_border_color > 17)
                return refuse(5, "-sb option error, asu_border_color out of range\n");
            break;
        case 'l':
            scan_int(v, params.asu_border_linetype);
            if (params.asu_border_linetype < 1 || params.asu_border_linetype > 7)
                return refuse(5, "-sl option error, asu_border_linetype out of range\n");
            break;
        default:
            break;  // an unknown -s variant takes its value and changes nothing
    }
    return 0;
}

int option_t(Words& w, RunParams& params) {
    const char* v = w.take();
    if (v == nullptr) return refuse(2, "-t option error\n");
    scan_int(v, params.tick_label_size);
    if (params.tick_label_size < 1 || params.tick_label_size > 40)
        return refuse(2, "-t option error, tick_label_size out of range\n");
    v = w.take();
    if (v == nullptr) return refuse(2, "-t option error\n");
    scan_int(v, params.tick_label_color);
    if (params.tick_label_color < 0 || params.tick_label_color > 16)
        return refuse(2, "-t option error, tick_label_color out of range\n");
    return 0;
}

// -xmin/-xmax, -ymin/-ymax, -zmin/-zmax: the box of atoms read.
int option_atom_box(const char* word, Words& w, RunParams& params) {
    const char letter = word[1];
    double* lo = letter == 'x' ? &params.x_min : (letter == 'y' ? &params.y_min : &params.z_min);
    double* hi = letter == 'x' ? &params.x_max : (letter == 'y' ? &params.y_max : &params.z_max);
    return read_suffixed(w, word + 2, {{"min", lo, nullptr}, {"max", hi, nullptr}}, std::string("-") + letter, 4,
                         nullptr);
}

int take_file(Words& w, const char*& field, int code, const char* missing) {
    const char* v = w.take();
    if (v == nullptr) return refuse(code, missing);
    field = v;
    return 0;
}

[[noreturn]] void unrecognised(const char* word, const RunParams& params) {
    std::printf("Option -%s cannot be recognise\n", word + 1);
    std::printf("Aborting!!!\n");
    help(params.version, params.last_modified, 0);
    error_exit(1);
}

int parse_option(const char* word, Words& w, RunParams& params) {
    switch (word[1]) {
        case 'A': return option_A(word, w, params);
        case 'B': return option_B(w, params);
        case 'C': return option_C(word, w, params);
        case 'D': return option_D(w, params);
        case 'E': return option_E(w, params);
        case 'F': return option_F(w, params);
        case 'G': {
            const char* v = w.take();
            if (v == nullptr) return refuse(5, "-G option error\n");
            scan_double(v, params.color_mid_point);
            // The middle point splits the gradient into its red-green and
            // green-blue halves; at 0 or 1 one half has no width.
            if (!(params.color_mid_point > 0.0 && params.color_mid_point < 1.0))
                return refuse(5, "-G option error, color_mid_point must lie between 0 and 1\n");
            return 0;
        }
        case 'I': return option_I(word, params);
        case 'L': return option_L(w, params);
        case 'M': return option_M(w, params);
        case 'N': return option_N(w, params);
        case 'O':
            params.map_on = 0;
            params.map.project_on = 0;
            return 0;
        case 'P': return option_angle_range(word, w, params.begPhi, params.endPhi);
        case 'Q':
            params.all_ncs = 1;
            return 0;
        case 'R': return option_R(word, w, params);
        case 'S': return option_S(w, params);
        case 'T': return option_angle_range(word, w, params.begTheta, params.endTheta);
        case 'X':
        case 'Y':
        case 'Z': return option_region(word, w, params);
        case 'a': return option_a(w, params);
        case 'b': {
            const char* v = w.take();
            if (v == nullptr) return refuse(3, "-b option error\n");
            scan_double(v, params.add_atom_move);
            // Every atom copy searches the directions its sphere covers, a
            // number that grows with the square of its radius; a change of
            // ten Angstrom is already far beyond any atom.
            if (!(std::fabs(params.add_atom_move) <= MAX_ATOM_MOVE))
                return refuse(3, "-b option error, add_atom_move must lie between -10 and 10\n");
            return 0;
        }
        case 'c': return option_c(w, params);
        case 'd': return option_d(word, w, params);
        case 'e': return option_e(word, w, params);
        case 'g': {
            const char* v = w.take();
            if (v == nullptr) return refuse(5, "-g option error\n");
            scan_double(v, params.color_min);
            // The floor of every colour component; at 1 every colour is white.
            if (!(params.color_min >= 0.0 && params.color_min < 1.0))
                return refuse(5, "-g option error, color_min must lie between 0 and 1 (1 excluded)\n");
            return 0;
        }
        case 'h':
            help(params.version, params.last_modified, 0);
            quiet_exit(0);
        case 'l': return option_l(w, params);
        case 'm':
            params.matrix_given = 1;
            return take_file(w, params.matrix_file, 5, "-m option error\n");
        case 'p':
            params.pdb_given = 1;
            return take_file(w, params.pdb_file, 4, "-p option error\n");
        case 'q':
            params.pdb_given = 1;
            return take_file(w, params.against_pdb_file, 4, "-q option error\n");
        case 'r': return option_r(word, w, params);
        case 's': return option_s(word, w, params);
        case 't': return option_t(w, params);
        case 'v': {
            const char* v = w.take();
            if (v == nullptr) return refuse(6, "-v option error\n");
            scan_int(v, verbose);
            return 0;
        }
        case 'x':
        case 'y':
        case 'z': return option_atom_box(word, w, params);
        default: unrecognised(word, params);
    }
}

}  // namespace

int get_inputs(int argc, char** argv, RunParams& params) {
    if (argc < 2) {
        help(params.version, params.last_modified, 0);
        error_exit(1);
    }
    Words w{argc, argv, 1};
    int positional_n = 0;
    while (const char* word = w.take()) {
        if (word[0] != '-') {
            params.positional[positional_n++] = word;
            if (positional_n == 2) return 0;  // the output name ends the command line
            continue;
        }
        if (int rc = parse_option(word, w, params)) return rc;
    }
    return 0;
}

}  // namespace talvex
