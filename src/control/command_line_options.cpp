#include "control/command_line_options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "core/fatal.h"
#include "core/parallel.h"
#include "core/verbosity.h"
#include "plot/colormaps.h"
#include "plot/colors.h"

namespace talvex {

// ---- Ranges ----

bool Range::holds(double v) const {
    return (low_in ? v >= low : v > low) && (high_in ? v <= high : v < high);
}

namespace {

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

constexpr double UNBOUNDED = std::numeric_limits<double>::infinity();

}  // namespace

std::string Range::text() const {
    if (high == UNBOUNDED) return (low_in ? "at least " : "above ") + number_text(low);
    if (low_in && high_in) return "from " + number_text(low) + " to " + number_text(high);
    const std::string excluded = high_in ? "" : " (" + number_text(high) + " excluded)";
    return "between " + number_text(low) + " and " + number_text(high) + excluded;
}

Range any_number() { return {-UNBOUNDED, UNBOUNDED}; }
Range from_to(double low, double high) { return {low, high}; }
Range at_least(double low) { return {low, UNBOUNDED}; }
Range above(double low) { return {low, UNBOUNDED, false}; }
Range between(double low, double high) { return {low, high, false, false}; }
Range from_below(double low, double high) { return {low, high, true, false}; }

// ---- Values ----

OptionValue& OptionValue::within(Range r, std::string message, int code) {
    range = r;
    outside = std::move(message);
    outside_code = code;
    return *this;
}

OptionValue& OptionValue::out_of_range(std::string message, int code) {
    outside = std::move(message);
    outside_code = code;
    return *this;
}

OptionValue& OptionValue::when_missing(std::string message) {
    missing = std::move(message);
    return *this;
}

namespace {

OptionValue value_of(std::string name, ValueKind kind, Range range, Store store) {
    OptionValue v;
    v.name = std::move(name);
    v.kind = kind;
    v.range = range;
    v.store = std::move(store);
    return v;
}

}  // namespace

OptionValue real_value(std::string name, Store store) {
    return value_of(std::move(name), ValueKind::REAL, any_number(), std::move(store));
}

OptionValue angle_value(std::string name, Store store) {
    return value_of(std::move(name), ValueKind::ANGLE, any_number(), std::move(store));
}

OptionValue length_value(std::string name, Store store) {
    return value_of(std::move(name), ValueKind::LENGTH, any_number(), std::move(store));
}

OptionValue whole_value(std::string name, Store store) {
    return value_of(std::move(name), ValueKind::WHOLE, any_number(), std::move(store));
}

// Every index of the colour table, and nothing beyond it: a page draws
// what the options accept.
OptionValue color_value(std::string name, Store store) {
    return value_of(std::move(name), ValueKind::COLOR, from_to(0, COLOR_COUNT - 1), std::move(store));
}

OptionValue line_type_value(std::string name, Store store) {
    return value_of(std::move(name), ValueKind::LINE_TYPE, from_to(1, LINE_TYPE_COUNT), std::move(store));
}

OptionValue text_value(std::string name, Store store) {
    return value_of(std::move(name), ValueKind::TEXT, any_number(), std::move(store));
}

OptionValue name_value(std::string name, const NameList* names, std::string refused, Store store) {
    OptionValue v = value_of(std::move(name), ValueKind::NAME, any_number(), std::move(store));
    v.names = names;
    v.outside = std::move(refused);
    return v;
}

// ---- Rows ----

OptionRow::OptionRow(std::string w, HelpSection s, int c) : words(std::move(w)), code(c), section(s) {
    if (words.compare(0, 2, "--") == 0) {
        long_name = words.substr(2);
        return;
    }
    letter = words.size() > 1 ? words[1] : '\0';
    size_t at = 2;
    if (words.compare(at, 3, "[X]") == 0) {
        index = IndexForm::OPTIONAL_REST;
        at += 3;
    } else if (words.compare(at, 1, "X") == 0) {
        index = IndexForm::REQUIRED_REST;
        at += 1;
    }
    const size_t end = words.find('[', at);
    suffix = words.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A suffix after the index: the index is the one digit before it.
    if (index == IndexForm::OPTIONAL_REST && !suffix.empty()) index = IndexForm::OPTIONAL_DIGIT;
}

OptionRow& OptionRow::takes(std::vector<OptionValue> v) {
    values = std::move(v);
    return *this;
}

OptionRow& OptionRow::takes_records(RecordList r) {
    records = std::move(r);
    return *this;
}

OptionRow& OptionRow::refused(std::string message) {
    error = std::move(message);
    return *this;
}

OptionRow& OptionRow::serves(MapsServed m) {
    maps = m;
    return *this;
}

OptionRow& OptionRow::indexes(std::string bad, std::string missing) {
    bad_index = std::move(bad);
    no_index = std::move(missing);
    return *this;
}

OptionRow& OptionRow::before_values(Hook h) {
    before = std::move(h);
    return *this;
}

OptionRow& OptionRow::sets(std::function<void(OptionTarget&)> f) {
    before = [f](OptionTarget& t) {
        f(t);
        return 0;
    };
    return *this;
}

OptionRow& OptionRow::after_values(Hook h) {
    after = std::move(h);
    return *this;
}

OptionRow& OptionRow::shown(std::string help_text, std::string usage_text) {
    help = std::move(help_text);
    usage = std::move(usage_text);
    return *this;
}

OptionRow& OptionRow::with_default(std::function<std::string()> f) {
    shown_default = std::move(f);
    return *this;
}

OptionRow& OptionRow::followed_by(std::string note_text) {
    note = std::move(note_text);
    return *this;
}

std::string OptionRow::usage_line() const {
    if (!usage.empty()) return usage;
    std::string line = records ? records->count_name : "";
    for (const OptionValue& v : values) line += (line.empty() ? "" : " ") + v.name;
    return line;
}

std::string filled(const std::string& message, const MessageFields& f) {
    std::string out;
    for (size_t i = 0; i < message.size();) {
        const auto put = [&](const char* key, const std::string& text) {
            const size_t n = std::char_traits<char>::length(key);
            if (message.compare(i, n, key) != 0) return false;
            out += text;
            i += n;
            return true;
        };
        if (message[i] == '{' &&
            (put("{X}", f.index) || put("{word}", f.word) || put("{value}", f.value) || put("{names}", f.names) ||
             put("{n}", std::to_string(f.record)) || put("{k}", std::to_string(f.position))))
            continue;
        out += message[i++];
    }
    return out;
}

namespace {

// ---- Where values go ----

template <typename T>
void assign(T& field, const ReadValue& v) {
    if constexpr (std::is_same_v<T, double>)
        field = v.real;
    else if constexpr (std::is_same_v<T, int>)
        field = v.whole;
    else if constexpr (std::is_enum_v<T>)
        field = static_cast<T>(v.whole);
    else
        field = T(v.text);
}

template <typename T>
Store into(T RunOptions::*field) {
    return [field](OptionTarget& t, const ReadValue& v) { assign(t.options.*field, v); };
}

template <typename T>
Store into_map(T MapOptions::*field) {
    return [field](OptionTarget& t, const ReadValue& v) { assign(t.map().*field, v); };
}

template <typename T>
Store into_set(T ContourSet::*field) {
    return [field](OptionTarget& t, const ReadValue& v) { assign(t.contour_set->*field, v); };
}

template <typename Record, typename T>
Store into_record(std::vector<Record> RunOptions::*list, T Record::*field) {
    return [list, field](OptionTarget& t, const ReadValue& v) { assign((t.options.*list)[t.record].*field, v); };
}

// ---- The options' own steps ----

// -C: the next free contour set of the map takes the values.
int choose_contour_set(OptionTarget& t) {
    MapOptions& map = t.map();
    map.projected = true;
    for (ContourSet& set : map.contours) {
        if (contour_set_free(set)) {
            t.contour_set = &set;
            return 0;
        }
    }
    if (t.map_index < 0)
        print_refusal("too many levels (more than %d) for the map\n", CONTOUR_SETS);
    else
        print_refusal("too many levels (more than %d) for the map %d\n", CONTOUR_SETS, t.map_index);
    std::printf("Aborting!!!\n");
    return 3;
}

int check_contour_set(OptionTarget& t) {
    const ContourSet& c = *t.contour_set;
    const int set = static_cast<int>(t.contour_set - t.map().contours.data());
    if (t.map_index < 0 && tracing()) {
        const double levels[3] = {c.contour_start, c.contour_end, c.contour_step};
        for (int k = 0; k < 3; ++k) std::printf("level %d %d %f\n", set, k, levels[k]);
        std::printf("line_type %d\n", c.line_type);
        std::printf("color %d\n", c.color);
    }
    if (!(c.contour_end > c.contour_start)) {
        if (t.map_index < 0)
            print_refusal("-C option error, %d starting contour is higher than ending contour\n", set);
        else
            print_refusal("-C%d option error, %d starting countour is higher than ending contour\n", t.map_index, set);
        return 3;
    }
    // The levels are drawn in single precision: a step that is zero there
    // never reaches the end.
    if (!(static_cast<float>(c.contour_step) > 0.0f)) {
        print_refusal("-C option error, contour %d stepsize is less than or equal to zero\n", set);
        return 3;
    }
    return 0;
}

[[noreturn]] int show_help(OptionTarget& t) {
    help(t.options.version, t.options.last_modified, HelpSection::WHOLE);
    quiet_exit(0);
}

// The name and version alone, for scripts and package checks.
[[noreturn]] int show_version(OptionTarget& t) {
    std::printf("talvex %s\n", t.options.version.c_str());
    quiet_exit(0);
}

bool colormap_known(const std::string& word) {
    return find_colormap(word) != nullptr;
}

const NameList COLORMAPS{colormap_known, colormap_names};

std::string default_number(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string default_whole(int v) {
    return std::to_string(v);
}

// Every atom copy searches the directions its sphere covers, a number that
// grows with the square of its radius; ten Angstrom is already far beyond
// any atom.
constexpr double MAX_ATOM_MOVE = 10.0;

constexpr int MIN_DPI = 10;
constexpr int MAX_DPI = 2400;
constexpr int MAX_GS_TIMEOUT = 86400;

const char* const CENTER_AT_ERROR =
    "--center-at option error, it takes three numbers: the particle centre X Y Z of the model, in A\n";

using H = HelpSection;

// -Xbeg/-Xend of the map region and -xmin/-xmax of the atom box, for one axis.
void add_region_rows(std::vector<OptionRow>& rows, char axis, double RunOptions::*beg, double RunOptions::*end) {
    const std::string a(1, axis);
    rows.push_back(OptionRow("-" + a + "beg[in]", H::PLOT_REGION, 2)
                       .takes({length_value("beg" + a, into(beg))})
                       .refused("-" + a + "beg option error\n")
                       .shown("Plot start with begX in Angstrom, default {default}\n")
                       .with_default([beg] { return default_number("%E", run_options_template().*beg); }));
    rows.push_back(OptionRow("-" + a + "end", H::PLOT_REGION, 2)
                       .takes({length_value("end" + a, into(end))})
                       .refused("-" + a + "end option error\n")
                       .shown("Plot start with endX in Angstrom, default {default}\n")
                       .with_default([end] { return default_number("%E", run_options_template().*end); }));
}

void add_atom_box_rows(std::vector<OptionRow>& rows, char axis, double RunOptions::*low, double RunOptions::*high) {
    const std::string a(1, axis);
    const std::string upper(1, static_cast<char>(std::toupper(static_cast<unsigned char>(axis))));
    rows.push_back(OptionRow("-" + a + "min[imum]", H::PDB, 4)
                       .takes({length_value(a + "_min", into(low))})
                       .refused("-" + a + "min option error\n")
                       .shown("Define the minimum " + upper + " of the atoms read in: atoms with " + upper + "\n" +
                              "smaller than " + a + "_min will not be read in\n"));
    rows.push_back(OptionRow("-" + a + "max[imum]", H::PDB, 4)
                       .takes({length_value(a + "_max", into(high))})
                       .refused("-" + a + "max option error\n")
                       .shown("Define the maximum " + upper + " of the atoms read in: atoms with " + upper + "\n" +
                              "larger than " + a + "_max will not be read in\n"));
}

const char* const BAD_INDEX_R = "Additional map number is bigger than the input in -R\n";

void add_radial_rows(std::vector<OptionRow>& rows) {
    // Any -R word of the main map draws it.
    const Hook project_main = [](OptionTarget& t) {
        if (t.map_index < 0) t.options.map.projected = true;
        return 0;
    };
    rows.push_back(OptionRow("-R[X]fix", H::MAPS, 3)
                       .serves(MapsServed::MAIN_ONLY)
                       .indexes(BAD_INDEX_R)
                       .before_values(project_main)
                       .takes({length_value("fixR", into_map(&MapOptions::fixR))})
                       .refused("-R{X}fix option error\n")
                       .shown("Define the fixed radius used by Rmod = 2, main map only\n"));
    rows.push_back(OptionRow("-R[X]beg[in]", H::MAPS, 3)
                       .indexes(BAD_INDEX_R)
                       .before_values(project_main)
                       .takes({length_value("begR", into_map(&MapOptions::begR))})
                       .refused("-R{X}beg option error\n")
                       .shown("Define the beginning radius of the projection, default 0.0A\n"));
    rows.push_back(OptionRow("-R[X]end", H::MAPS, 3)
                       .indexes(BAD_INDEX_R)
                       .before_values(project_main)
                       .takes({length_value("endR", into_map(&MapOptions::endR))})
                       .refused("-R{X}end option error\n")
                       .shown("Define the ending radius of the projection,\n"
                              "default is the maximum diagonal radius of the map\n"));
    rows.push_back(OptionRow("-R[X]step", H::MAPS, 3)
                       .indexes(BAD_INDEX_R)
                       .before_values(project_main)
                       .takes({length_value("delta_R", into_map(&MapOptions::delta_R))})
                       .refused("-R{X}step option error\n")
                       .shown("Define the radial step of the interpolation, default is the map\n"
                              "voxel size\n"));
    rows.push_back(OptionRow("-R[X]mod[e]", H::MAPS, 3)
                       .serves(MapsServed::MAIN_ONLY)
                       .indexes(BAD_INDEX_R)
                       .before_values(project_main)
                       .takes({whole_value("Rmod", into_map(&MapOptions::Rmod))
                                   .within(from_to(0, 3), "-Rmod out of range error\n")})
                       .refused("-Rmod option error\n")
                       .shown("Rmod = 0: density between begR and endR will be interpolated\n"
                              "          by the step of delta_R, the sum value will be plot\n"
                              "     = 1 (default): density between begR and endR will be interpolated\n"
                              "          by the step of delta_R, the averaged value will be plot\n"
                              "     = 2: only the radius of a fix radius fixR will be plot\n"
                              "     = 3: only the radius from the atoms of the PDB will be plot\n")
                       .followed_by("Notice(C): With Rmod = 0 the summed densities have a larger dynamic range,\n"
                                    "           choose the contour levels of -C and the coloring method 4 and 5\n"
                                    "           with care\n"));
    // An additional map has no fixed radius to sample at (Rmod 2 would need one).
    rows.push_back(OptionRow("-R[X]mod[e]", H::MAPS, 3)
                       .serves(MapsServed::ADDITIONAL_ONLY)
                       .indexes(BAD_INDEX_R)
                       .takes({whole_value("Rmod", into_map(&MapOptions::Rmod))
                                   .within(from_to(1, 3), "-R{X}mod out of range\n")})
                       .refused("-R{X}mod option error\n"));
}

// The count of -N, -L, -F resizes its list of records.
template <typename Record>
std::function<void(RunOptions&, std::size_t)> resizing(std::vector<Record> RunOptions::*list) {
    return [list](RunOptions& o, std::size_t n) { (o.*list).assign(n, Record{}); };
}

void add_mark_rows(std::vector<OptionRow>& rows) {
    const auto axis = [](auto field) { return into_record(&RunOptions::axes, field); };
    rows.push_back(
        OptionRow("-N", H::ADDITIONAL, 6)
            .takes_records(RecordList{
                "axis_number", "-N option error, the number of axes can not be negative\n",
                "Not enough memory to support drawing addictional axes,Aborting!!!\nReduce the additional axis number\n",
                6, resizing(&RunOptions::axes),
                {angle_value("theta", axis(&AxisRecord::theta)).when_missing("-N option error, #{n} axis theta missing\n"),
                 angle_value("phi", axis(&AxisRecord::phi)).when_missing("-N option error, #{n} axis phi missing\n"),
                 whole_value("fold", axis(&AxisRecord::fold)).when_missing("-N option error, #{n} axis fold missing\n"),
                 whole_value("size", axis(&AxisRecord::size)).when_missing("-N option error, #{n} axis size missing\n"),
                 color_value("color", axis(&AxisRecord::color)).when_missing("-N option error, #{n} axis color missing\n")}})
            .refused("-N option error\n")
            .shown("Draw additional symmetry axis symbols,\n"
                   "theta, phi should be in the plot range, fold options are 2,3,4,5,6.\n"
                   "size can be 1 to 12, color as listed under option -C\n",
                   "axis_number axis(1)_theta axis(1)_phi axis(1)_fold axis(1)_size\n"
                   "          axis(1)_color axis(2)_theta ... axis(axis_number)_theta\n"
                   "          axis(axis_number)_phi axis(axis_number)_fold\n"
                   "          axis(axis_number)_size axis(axis_number)_color"));
    const auto line = [](auto field) { return into_record(&RunOptions::lines, field); };
    const char* const angle_missing = "-L option error, #{n} line angle {k} missing\n";
    rows.push_back(
        OptionRow("-L", H::ADDITIONAL, 6)
            .takes_records(RecordList{
                "line_number", "-L option error, the number of lines can not be negative\n",
                "Not enough memory to support drawing addictional lines,Aborting!!!\nReduce the number of additional lines\n",
                6, resizing(&RunOptions::lines),
                {angle_value("theta_start", line(&LineRecord::theta_start)).when_missing(angle_missing),
                 angle_value("phi_start", line(&LineRecord::phi_start)).when_missing(angle_missing),
                 angle_value("theta_end", line(&LineRecord::theta_end)).when_missing(angle_missing),
                 angle_value("phi_end", line(&LineRecord::phi_end)).when_missing(angle_missing),
                 color_value("color", line(&LineRecord::color)).when_missing("-L option error, #{n} axis color missing\n"),
                 line_type_value("line_type", line(&LineRecord::type))
                     .when_missing("-L option error, #{n} axis line_type missing\n")}})
            .refused("-L option error\n")
            .shown("Draw defined additional line (great cycle curved line) by inputting\n"
                   "the polar angles of its two ends, its color and line_type\n",
                   "line_number line(1)_theta_start line(1)_phi_start\n"
                   "          line(1)_theta_end line(1)_phi_end line(1)_color line(1)_line_type\n"
                   "          ... line(line_number)_theta_start line(line_number)_phi_start\n"
                   "          line(line_number)_theta_end line(line_number)_phi_end\n"
                   "          line(line_number)_color line(line_number)_line_type"));
    const auto label = [](auto field) { return into_record(&RunOptions::labels, field); };
    rows.push_back(
        OptionRow("-F", H::ADDITIONAL, 6)
            .takes_records(RecordList{
                "label_number", "-F option error, the number of labels can not be negative\n",
                "Not enough memory to support drawing addictional lines,Aborting!!!\nReduce the number of additional lines\n",
                5, resizing(&RunOptions::labels),
                {angle_value("theta", label(&LabelRecord::theta)).when_missing("-F option error, #{n} label theta missing\n"),
                 angle_value("phi", label(&LabelRecord::phi)).when_missing("-F option error, #{n} label phi missing\n"),
                 whole_value("size", label(&LabelRecord::size)).when_missing("-F option error, #{n} label size missing\n"),
                 color_value("color", label(&LabelRecord::color)).when_missing("-F option error, #{n} label color missing\n"),
                 text_value("text", label(&LabelRecord::text)).when_missing("-F option error, #{n} label text missing\n")}})
            .refused("-F option error\n")
            .shown("Write text labels at the given polar angles,\n"
                   "No space is allowed in label_text, use quotation marks.\n",
                   "label_number label(1)_theta label(1)_phi label(1)_size\n"
                   "          label(1)_color label(1)_text ... label(label_number)_theta\n"
                   "          label(label_number)_phi label(label_number)_size\n"
                   "          label(label_number)_color label(label_number)_text"));
}

void add_long_rows(std::vector<OptionRow>& rows) {
    rows.push_back(OptionRow("--help", H::LONG_OPTIONS, 6).before_values(show_help).shown("Print this help, as -h\n"));
    rows.push_back(
        OptionRow("--version", H::LONG_OPTIONS, 6).before_values(show_version).shown("Print the name and version of the program\n"));
    // These messages name the range: they serve for a value outside it too.
    const std::string threads_error =
        "--threads option error, it takes a whole number from 1 to " + std::to_string(MAX_THREADS) + "\n";
    rows.push_back(OptionRow("--threads", H::LONG_OPTIONS, 6)
                       .takes({whole_value("N", into(&RunOptions::threads)).within(from_to(1, MAX_THREADS), threads_error)})
                       .refused(threads_error)
                       .shown("Threads that read and sample the maps, search the roadmap\n"
                              "and the distances and write the contours, 1 to {default}\n"
                              "(default: every core the process may run on); pages and\n"
                              "reports are the same for any N\n")
                       .with_default([] { return default_whole(MAX_THREADS); }));
    rows.push_back(OptionRow("--center", H::LONG_OPTIONS, 6)
                       .sets([](OptionTarget& t) { t.options.center_maps = true; })
                       .shown("Put every input on its own particle centre. Each map: the\n"
                              "middle of its box, voxel n/2 (from 0) along each axis of n\n"
                              "voxels, lies at the origin, whatever the header's start or\n"
                              "origin says (maps as EMDB stores them, from index 0). The\n"
                              "models (-p, -q) and the NCS operators: the point c the\n"
                              "operators fix (least squares over all of them) becomes the\n"
                              "origin, the models move by -c and each operator (R, t)\n"
                              "becomes (R, t + Rc - c); operators that fix no one point\n"
                              "within 0.5 A, or no operators, leave the models where their\n"
                              "files put them. A map matrix of -m applies after the\n"
                              "centring: it relates the centred model to the centred map,\n"
                              "its vector an offset between the two centres; the skew\n"
                              "matrix keeps its rotation and loses its vector. The centres\n"
                              "used, and where each came from, are reported on standard\n"
                              "output and standard error\n"));
    const auto centre = [](size_t a) {
        return [a](OptionTarget& t, const ReadValue& v) { t.options.center_at[a] = v.real; };
    };
    rows.push_back(OptionRow("--center-at", H::LONG_OPTIONS, 6)
                       .takes({length_value("X", centre(0)), length_value("Y", centre(1)), length_value("Z", centre(2))})
                       .refused(CENTER_AT_ERROR)
                       .sets([](OptionTarget& t) {
                           t.options.center_at_given = true;
                           t.options.center_maps = true;
                       })
                       .shown("As --center, with the particle centre of the models given:\n"
                              "X Y Z in A in the frame of the model file. It wins over the\n"
                              "point the operators fix; they are re-centred on it, with a\n"
                              "warning when they do not fix it\n"));
    rows.push_back(OptionRow("--figure", H::LONG_OPTIONS, 6)
                       .sets([](OptionTarget& t) { t.options.figure = true; })
                       .shown("Draw the plot region alone: its grid, axes, marks, contours,\n"
                              "roadmap and colour bar, without the title, the version line and\n"
                              "the information block; the bounding box is tight around them\n"));
    const std::string dpi_error = "--dpi option error, the resolution is a whole number of dots per inch from " +
                                  std::to_string(MIN_DPI) + " to " + std::to_string(MAX_DPI) + "\n";
    rows.push_back(OptionRow("--dpi", H::LONG_OPTIONS, 6)
                       .takes({whole_value("resolution", into(&RunOptions::png_dpi))
                                   .within(from_to(MIN_DPI, MAX_DPI), dpi_error)})
                       .refused(dpi_error)
                       .shown("The resolution of a page named .png, dots per inch from 10 to\n"
                              "2400. Default resolution=300\n"));
    const std::string timeout_error =
        "--gs-timeout option error, it takes a whole number of seconds from 1 to " + std::to_string(MAX_GS_TIMEOUT) + "\n";
    rows.push_back(OptionRow("--gs-timeout", H::LONG_OPTIONS, 6)
                       .takes({whole_value("seconds", into(&RunOptions::gs_timeout))
                                   .within(from_to(1, MAX_GS_TIMEOUT), timeout_error)})
                       .refused(timeout_error)
                       .shown("The time ghostscript may take to make a .pdf or .png page, 1 to\n"
                              "86400; beyond it ghostscript is stopped and the run ends with\n"
                              "69. Default seconds={default}\n")
                       .with_default([] { return default_whole(run_options_template().gs_timeout); }));
    rows.push_back(
        OptionRow("--colormap", H::LONG_OPTIONS, 6)
            .takes({name_value("name", &COLORMAPS,
                               "--colormap option error, \"{value}\" is no colour map; the maps are {names}\n",
                               [](OptionTarget& t, const ReadValue& v) {
                                   t.options.colormap = find_colormap(v.text)->name;
                               })})
            .refused("--colormap option error\n")
            .shown("Colour the gradient of -c 2 to 11 and its bar by a published\n"
                   "map of 256 colours: the sequential viridis, cividis, magma,\n"
                   "inferno, plasma or greys (white to black), or the diverging\n"
                   "rdbu (red, white, blue) for difference maps; any case.\n"
                   "Densities (-c 4, 5) on a sequential map span -dmin to -dmax\n"
                   "as given, -dmin above 0 too; an end not given is the lowest\n"
                   "or highest density of the coloured directions. On rdbu they\n"
                   "are centred on 0 as without a map, each sign to its own end:\n"
                   "by default -MAX(abs(density)) to MAX(abs(density)). Values\n"
                   "beyond the range take the colour of its end (distances, -c 6\n"
                   "to 11, stay blank there, Notice(F)); -c 3, 5, 7, 9 and 11 run\n"
                   "the map the other way. A direction without a sample in the\n"
                   "map (density 0) is left blank. -G and -g do not apply\n"));
    rows.push_back(OptionRow("--bar-title", H::LONG_OPTIONS, 6)
                       .takes({text_value("text", into(&RunOptions::bar_title))})
                       .refused("--bar-title option error\n")
                       .shown("Title the colour bar, in Latin-1 (UTF-8 text is converted;\n"
                              "other characters print as ?); \"\" for none. Default with\n"
                              "--colormap: the quantity drawn (density, radius in A or\n"
                              "distance in A, with the Angstrom sign on the page)\n"));
    rows.push_back(OptionRow("--exit-zero", H::LONG_OPTIONS, 6)
                       .sets([](OptionTarget& t) { t.options.exit_zero = true; })
                       .shown("End a complete run with status 0 instead of 1, as make, set -e\n"
                              "and workflow engines expect of a success; every other status\n"
                              "stays as it is\n"));
}

std::vector<OptionRow> make_table() {
    std::vector<OptionRow> rows;

    // 1. The plot region.
    rows.push_back(OptionRow("-S", H::PLOT_REGION, 2)
                       .takes({whole_value("polar", into(&RunOptions::polar)).within(from_to(0, 2))})
                       .refused("-S option error\n")
                       .shown("Define the polar system,default is 1\n"
                              "polar = 1: Theta(Psi) is rotate from X\n"
                              "           Phi is rotate from Y toward Z\n"
                              "polar = 2: Theta(Psi) is rotate from Y\n"
                              "           Phi is rotate from X away from Z\n"));
    rows.push_back(OptionRow("-Pbeg[in]", H::PLOT_REGION, 2)
                       .takes({angle_value("begPhi", into(&RunOptions::begPhi))})
                       .refused("-Pbeg option error\n")
                       .shown("Plot start with begPhi,default 0.0\n"));
    rows.push_back(OptionRow("-Pend", H::PLOT_REGION, 2)
                       .takes({angle_value("endPhi", into(&RunOptions::endPhi))})
                       .refused("-Pend option error\n")
                       .shown("Plot start with endPhi,default 180.0\n"));
    rows.push_back(OptionRow("-Tbeg[in]", H::PLOT_REGION, 2)
                       .takes({angle_value("begTheta", into(&RunOptions::begTheta))})
                       .refused("-Tbeg option error\n")
                       .shown("Plot start with begTheta,default 0.0\n"));
    rows.push_back(OptionRow("-Tend", H::PLOT_REGION, 2)
                       .takes({angle_value("endTheta", into(&RunOptions::endTheta))})
                       .refused("-Tend option error\n")
                       .shown("Plot start with endTheta,default 180.0\n"));
    rows.push_back(OptionRow("-D", H::PLOT_REGION, 2)
                       .takes({angle_value("delta_angle", into(&RunOptions::delta_angle))
                                   .within(above(0), "-D option error, delta_angle must be a number above zero\n")})
                       .refused("-D option error\n")
                       .shown("Define the increment step of angle,default 1.0 degree\n"));
    add_region_rows(rows, 'X', &RunOptions::begX, &RunOptions::endX);
    add_region_rows(rows, 'Y', &RunOptions::begY, &RunOptions::endY);
    add_region_rows(rows, 'Z', &RunOptions::begZ, &RunOptions::endZ);

    // 2. The maps.
    rows.push_back(OptionRow("-O", H::MAPS, 3)
                       .sets([](OptionTarget& t) {
                           t.options.map_on = false;
                           t.options.map.projected = false;
                       })
                       .shown("Turn off map countour plotting, only plot roadmap, map filename\n"
                              "should be omitted\n"));
    rows.push_back(
        OptionRow("-E", H::MAPS, 3)
            .takes_records(RecordList{
                "add_map_n", "-E option error, the number of additional maps can not be negative\n",
                "Not enough memory to support addictional density map,Aborting!!!\nReduce the additional map number using -E\n",
                3,
                [](RunOptions& o, std::size_t n) {
                    o.add_maps.assign(n, MapOptions{});
                    o.add_map_files.assign(n, OptionText{});
                },
                {}})
            .refused("-E option error\n")
            .shown("Define the number of additional maps, mimimum is 1,maximum is 9\n"));
    rows.push_back(OptionRow("-eX", H::MAPS, 3)
                       .indexes("Additional map number is bigger than the input\n", "Additional map number is missing\n")
                       .takes({text_value("mapfilename",
                                          [](OptionTarget& t, const ReadValue& v) {
                                              t.options.add_map_files[static_cast<size_t>(t.map_index)] = v.text;
                                          })})
                       .refused("-e option error\n")
                       .shown("Input the additional map X from mapfilename,\n"
                              "X support from 0 to add_map_n-1\n"));
    rows.push_back(OptionRow("-A[X]", H::MAPS, 3)
                       .indexes("Average an additional map number that is bigger than the input\n")
                       .takes({whole_value("average", into_map(&MapOptions::average))
                                   .within(from_to(1, 2), "-A{X} out of range\n")})
                       .refused("-A option error\n")
                       .shown("Average the map (with X: the additional map X) by the NCS matrices\n"
                              "average = 1: NCS average all the asymmetric units\n"
                              "        = 2: copy one asymmetric unit to the others\n"));
    rows.push_back(OptionRow("-I[X]", H::MAPS, 3)
                       .indexes("Input an additional map number for -I that is bigger than the input\n")
                       .sets([](OptionTarget& t) { t.map().icosahedral_shell = true; })
                       .shown("Use icosahedral recalculated radius instead of the original radius\n"
                              "for the map (with X: the additional map X), the symmetry axes\n"
                              "come from the matrix_file of option -m\n"));
    add_radial_rows(rows);
    rows.push_back(OptionRow("-C[X]", H::MAPS, 3)
                       .indexes("Additional map number is bigger than the input in -C\n")
                       .before_values(choose_contour_set)
                       .takes({real_value("contour_start", into_set(&ContourSet::contour_start)),
                               real_value("contour_end", into_set(&ContourSet::contour_end)),
                               real_value("contour_step", into_set(&ContourSet::contour_step)),
                               line_type_value("line_type", into_set(&ContourSet::line_type)),
                               color_value("color", into_set(&ContourSet::color))})
                       .after_values(check_contour_set)
                       .refused("-C{X} option error\n")
                       .shown("Contour the map (with X: the additional map X) from contour_start\n"
                              "to contour_end by contour_step, up to {default} times for each map\n"
                              "{line types}{colors}")
                       .with_default([] { return default_whole(CONTOUR_SETS); }));
    rows.push_back(OptionRow("-t", H::MAPS, 2)
                       .takes({whole_value("tick_label_size", into(&RunOptions::tick_label_size))
                                   .within(from_to(1, 40), "-t option error, tick_label_size out of range\n"),
                               color_value("tick_label_color", into(&RunOptions::tick_label_color))
                                   .out_of_range("-t option error, tick_label_color out of range\n")})
                       .refused("-t option error\n")
                       .shown("Define the size and color of the tick labels of the grid,\n"
                              "default is 6 for size and 16 for color.\n"));
    rows.push_back(OptionRow("-Q", H::MAPS, 3)
                       .sets([](OptionTarget& t) { t.options.all_ncs = true; })
                       .shown("In addition to the original plot, apply all the NCS matrix to the map\n"
                              "and write one more plot for each NCS matrix\n"));

    // 3. The model.
    rows.push_back(OptionRow("-p", H::PDB, 4)
                       .sets([](OptionTarget& t) { t.options.pdb_given = true; })
                       .takes({text_value("PDB_filename", into(&RunOptions::pdb_file))})
                       .refused("-p option error\n")
                       .shown("Input the PDB file whose residues are projected as the roadmap\n"
                              "(a PDB or an mmCIF file, told apart by content, either of them\n"
                              "may be gzip-compressed)\n"));
    // The second structure; a roadmap is drawn with it as with -p.
    rows.push_back(OptionRow("-q", H::PDB, 4)
                       .sets([](OptionTarget& t) { t.options.pdb_given = true; })
                       .takes({text_value("Against_PDB_filename", into(&RunOptions::against_pdb_file))})
                       .refused("-q option error\n")
                       .shown("Input a second PDB file for the distance coloring,\n"
                              "Only used for coloring as color mode 6 to 11\n"
                              "(a PDB or an mmCIF file, as for -p)\n"));
    rows.push_back(OptionRow("-a", H::PDB, 3)
                       .takes({whole_value("maximum_atom_number", into(&RunOptions::atom_max))
                                   .within(at_least(1), "-a option error, atom_max must be above zero\n")})
                       .refused("-a option error\n")
                       .shown("Define the maximum_atom_number,default is {default}\n")
                       .with_default([] { return default_whole(run_options_template().atom_max); }));
    rows.push_back(OptionRow("-B", H::PDB, 3)
                       .takes({real_value("border_width", into(&RunOptions::border_width)),
                               color_value("border_color", into(&RunOptions::border_color))
                                   .out_of_range("-B option error, border_color out of range\n", 5)})
                       .refused("-B option error\n")
                       .shown("Define the width and color of the residue borders,\n"
                              "the width is chosen from delta_angle by default,\n"
                              "the color is 16 (black) by default\n"));
    rows.push_back(OptionRow("-b", H::PDB, 3)
                       .takes({length_value("add_atom_move", into(&RunOptions::add_atom_move))
                                   .within(from_to(-MAX_ATOM_MOVE, MAX_ATOM_MOVE),
                                           "-b option error, add_atom_move must lie between -10 and 10\n")})
                       .refused("-b option error\n")
                       .shown("Add add_atom_move to the radius of every atom, default 0.0\n"
                              "the radius is the van der Waals radius plus the B-factor effect,\n"
                              "it never goes below the atomic radius\n"));
    rows.push_back(OptionRow("-l", H::PDB, 3)
                       .sets([](OptionTarget& t) { t.options.label_on = true; })
                       .takes({whole_value("label_size", into(&RunOptions::label_size))
                                   .within(from_to(0, 10), "-l option error,label_size out of range\n"),
                               color_value("label_color", into(&RunOptions::label_color))
                                   .out_of_range("-l option error,label_color out of range\n")})
                       .refused("-l option error\n")
                       .shown("Label the residues with label_size and label_color,\n"
                              "label_size = 0: the size is chosen from delta_angle\n"));
    rows.push_back(OptionRow("-rmin[imum]", H::PDB, 4)
                       .takes({length_value("r_min", into(&RunOptions::r_min))})
                       .refused("-rmin option error\n")
                       .shown("atoms with radius smaller than r_min will not be read in\n"));
    rows.push_back(OptionRow("-rmax[imum]", H::PDB, 4)
                       .takes({length_value("r_max", into(&RunOptions::r_max))})
                       .refused("-rmax option error\n")
                       .shown("atoms with radius larger than r_max will not be read in\n"));
    rows.push_back(OptionRow("-rfix", H::PDB, 4)
                       .takes({length_value("r_fix", into(&RunOptions::r_fix))})
                       .refused("-rfix option error\n")
                       .shown("Define the fixed radius r_fix used by r_mod = 3\n"));
    rows.push_back(OptionRow("-rmod[e]", H::PDB, 4)
                       .takes({whole_value("r_mod", into(&RunOptions::r_mod)).within(from_to(1, 3))})
                       .refused("-rmod option error\n")
                       .shown("Define which atoms form the roadmap, default is 1\n"
                              "r_mod = 1: the outer surface (maximum radius) atoms will be plot\n"
                              "      = 2: the inner surface (minimum radius) atoms will be plot\n"
                              "      = 3: the closest atom to r_fix will be plot\n"));
    add_atom_box_rows(rows, 'x', &RunOptions::x_min, &RunOptions::x_max);
    add_atom_box_rows(rows, 'y', &RunOptions::y_min, &RunOptions::y_max);
    add_atom_box_rows(rows, 'z', &RunOptions::z_min, &RunOptions::z_max);

    // 4. Colours, axes and matrices.
    OptionValue method{text_value("color_method", [](OptionTarget& t, const ReadValue& v) {
        if (v.names_file) {
            t.options.color_by_file = true;
            t.options.color_file = v.text;
        } else {
            t.options.color_method = static_cast<ColorMethod>(v.whole);
        }
    })};
    method.kind = ValueKind::NUMBER_OR_FILE;
    method.within(from_to(method_number(ColorMethod::RESIDUE_TYPE), method_number(ColorMethod::ATOM_TO_ATOM_REVERSED)),
                  "-c option out of range\n");
    rows.push_back(OptionRow("-c", H::MAP_AND_PDB, 5)
                       .takes({method})
                       .refused("-c option error\n")
                       .shown("Define the coloring method, color_method can be:\n"
                              " 1: color the roadmap by residue type\n"
                              "    Red: negatively charged; Blue: positively charged;\n"
                              "    Green: hydrophobic; Yellow: polar;\n"
                              " 2: color by radius, from small radius (Red)\n"
                              "    to large radius(Blue)\n"
                              " 3: color by radius, from small radius (Blue)\n"
                              "    to large radius(Red)\n"
                              " 4: color by density height, negative(red)\n"
                              "    positive(blue), the density is from the input map\n"
                              " 5: color by density height, negative(blue)\n"
                              "    positive(red), the density is from the input map\n"
                              " 6: color by the surface distance to another PDB,\n"
                              "    close(red), far(blue), combine with option -q\n"
                              " 7: color by the surface distance to another PDB,\n"
                              "    close(blue) far(red), combine with option -q\n"
                              " 8: color by the surface to another PDB's atom distance\n"
                              "    close(red),far(blue), combine with option -q\n"
                              " 9: color by the surface to another PDB's atom distance\n"
                              "    close(red),far(red), combine with option -q\n"
                              "10: color by the atom distance to another PDB,\n"
                              "    close(red),far(blue), combine with option -q\n"
                              "11: color by the distance to another PDB,\n"
                              "    close(red),far(red), combine with option -q\n"
                              "if not number, it will be the PDB filename for\n"
                              "the residues that need to be colored, use\n"
                              "X Y Z in the PDB as the R G B\n")
                       .followed_by("Notice(D): The name of the PDB file used for coloring must start with a\n"
                                    "           letter. Otherwise it might be read as\n"
                                    "           a numbered option 1 to 11\n"
                                    "Notice(E): Only the main map can color the residues with coloring method 4\n"
                                    "           and 5, the additional maps are only drawn as contours\n"
                                    "Notice(F): Unlike coloring method 2 and 3, in coloring method 6 to 11, only\n"
                                    "           value between d_min and d_max will be colored.\n"
                                    "Notice(G): The distances of coloring method 6 to 11 are only calculated\n"
                                    "           within one asymmetric unit\n"));
    // The middle point splits the gradient into its red-green and
    // green-blue halves; at 0 or 1 one half has no width.
    rows.push_back(OptionRow("-G", H::MAP_AND_PDB, 5)
                       .takes({real_value("color_mid_point", into(&RunOptions::color_mid_point))
                                   .within(between(0, 1), "-G option error, color_mid_point must lie between 0 and 1\n")})
                       .refused("-G option error\n")
                       .shown("Define the color middle point for RGB color gradient,\n"
                              "default is 0.5\n"));
    // The floor of every colour component; at 1 every colour is white.
    rows.push_back(OptionRow("-g", H::MAP_AND_PDB, 5)
                       .takes({real_value("color_min", into(&RunOptions::color_min))
                                   .within(from_below(0, 1),
                                           "-g option error, color_min must lie between 0 and 1 (1 excluded)\n")})
                       .refused("-g option error\n")
                       .shown("Define the color minimum for RGB color gradient, default is 0.0\n"
                              "option -G and -g are related to how to make a RGB gradient\n"));
    rows.push_back(OptionRow("-dmin", H::MAP_AND_PDB, 5)
                       .takes({real_value("d_min", into(&RunOptions::d_min))})
                       .refused("dmin option error\n")
                       .shown("Define the lower end of the color gradient, default is the\n"
                              "lowest radius found during the plot, or for the density\n"
                              "(-MAX(abs(density_min),abs(density_max)))\n"));
    rows.push_back(OptionRow("-dmax", H::MAP_AND_PDB, 5)
                       .takes({real_value("d_max", into(&RunOptions::d_max))})
                       .refused("-dmax option error\n")
                       .shown("Define the upper end of the color gradient, default is the\n"
                              "highest radius found during the plot, or for the density\n"
                              "MAX(abs(density_min),abs(density_max))\n"));
    rows.push_back(OptionRow("-s", H::MAP_AND_PDB, 5)
                       .takes({whole_value("plot_axis", into(&RunOptions::plot_axis))
                                   .within(from_to(0, 2), "-s option error, plot_axis out of range\n")})
                       .refused("-s option error\n")
                       .shown("Plot the symmetry axes, default is 0 (no axis)\n"
                              "plot_axis = 1 only plot the axis\n"
                              "          = 2 plot the axis and the border of each asymmetric unit\n"));
    rows.push_back(OptionRow("-sc", H::MAP_AND_PDB, 5)
                       .takes({color_value("axis_color", into(&RunOptions::axis_color))
                                   .out_of_range("-sc option error, axis_color out of range\n")})
                       .refused("{word} option error\n")
                       .shown("Define the color of the axis symbols, default is 16(black)\n"));
    rows.push_back(OptionRow("-ss", H::MAP_AND_PDB, 5)
                       .takes({whole_value("symbol_size", into(&RunOptions::symbol_size))
                                   .within(from_to(1, 12), "-ss option error, symbol_size out of range\n")})
                       .refused("{word} option error\n")
                       .shown("Define the size of the axis symbols,\n"
                              "default is 6, can be 1 to 12\n"));
    rows.push_back(OptionRow("-sb", H::MAP_AND_PDB, 5)
                       .takes({color_value("asu_border_color", into(&RunOptions::asu_border_color))
                                   .out_of_range("-sb option error, asu_border_color out of range\n")})
                       .refused("{word} option error\n")
                       .shown("Define the color of the asymmetric unit borders,\n"
                              "default is 16 (black)\n"));
    rows.push_back(OptionRow("-sl", H::MAP_AND_PDB, 5)
                       .takes({line_type_value("asu_border_linetype", into(&RunOptions::asu_border_linetype))
                                   .out_of_range("-sl option error, asu_border_linetype out of range\n")})
                       .refused("{word} option error\n")
                       .shown("Define the line type of the asymmetric unit borders,\n"
                              "default is 3 (solid,width 1.0),\n"
                              "the line types are those of option -C\n"));
    // Any other -s word takes its value and changes nothing.
    rows.push_back(OptionRow("-s*", H::MAP_AND_PDB, 5)
                       .takes({text_value("value", [](OptionTarget&, const ReadValue&) {})})
                       .refused("{word} option error\n"));
    rows.push_back(OptionRow("-m", H::MAP_AND_PDB, 5)
                       .sets([](OptionTarget& t) { t.options.matrix_given = true; })
                       .takes({text_value("matrix_file", into(&RunOptions::matrix_file))})
                       .refused("-m option error\n")
                       .shown("Input the NCS matrices and the map matrices,\n"
                              "the matrix_file should be in CNS ncs.def matrix format\n"
                              "or be the PDB or mmCIF file of the entry: the operators of its\n"
                              "first assembly (REMARK 350 BIOMT, _pdbx_struct_oper_list) are\n"
                              "the NCS matrices; any of these may be gzip-compressed.\n"
                              "Every NCS operator in use must be a rotation (R^T R = I,\n"
                              "det R = +1, to within 0.001); with a map, operators its\n"
                              "density does not bear out on the shell sampled are named in\n"
                              "a warning (not with -A 2, whose map is one unit)\n")
                       .followed_by("Notice(H): Both the NCS matrices and the matrices that place the maps onto\n"
                                    "           the PDB are read from matrix_file (see the example of ncs.def\n"
                                    "           in the full help, -h)\n"));
    rows.push_back(OptionRow("-M", H::MAP_AND_PDB, 5)
                       .takes({whole_value("matrix_max", into(&RunOptions::matrix_max))
                                   .within(at_least(1), "-M option error, matrix_max must be above zero\n")})
                       .refused("-M option error\n")
                       .shown("Define the maximum matrix number, default is {default}\n")
                       .with_default([] { return default_whole(run_options_template().matrix_max); }));

    // 5. The user's marks and the rest.
    add_mark_rows(rows);
    rows.push_back(OptionRow("-v", H::ADDITIONAL, 6)
                       .takes({whole_value("verbose_level", [](OptionTarget&, const ReadValue& v) { verbose = v.whole; })})
                       .refused("-v option error\n")
                       .shown("Define the verbose level. Default verbose_level=1\n"
                              "0: work quietly; 1: minimum printout;\n"
                              "2: extensive printout; 99: debugging printouts\n"));
    rows.push_back(OptionRow("-h", H::ADDITIONAL, 6).before_values(show_help).shown("Print this help\n"));

    // 6. Long options.
    add_long_rows(rows);
    return rows;
}

}  // namespace

const std::vector<OptionRow>& option_table() {
    static const std::vector<OptionRow> rows = make_table();
    return rows;
}

}  // namespace talvex
