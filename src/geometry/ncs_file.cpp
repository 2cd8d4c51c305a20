#include "geometry/ncs_file.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "geometry/polar.h"

namespace talvex {

namespace {

// Enough for any sensible line; the rest of a longer one is skipped.
constexpr size_t MAX_KEPT_LINE = 64 * 1024;

// Tolerance of the axis sort: ties in theta within it are ordered by phi.
constexpr double SORT_EPS = 1e-10;

// One line of the file without its end of line; false at end of file.
bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    int c = getc_unlocked(in);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (line.size() < MAX_KEPT_LINE) line.push_back(static_cast<char>(c));
        c = getc_unlocked(in);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// First character of the word that follows pos, or '\0' when there is none.
char first_of_word(const std::string& line, size_t pos) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    return pos < line.size() ? line[pos] : '\0';
}

// A value written as "<prefix><word>" from the start of the line, as a
// scanf pattern reads it: a blank in the prefix stands for any run of blanks.
// A line that does not begin with the prefix has an empty value ('\0').
char value_at_start(const std::string& line, const char* prefix) {
    size_t pos = 0;
    for (const char* p = prefix; *p != '\0'; ++p) {
        if (is_blank(*p)) {
            while (pos < line.size() && is_blank(line[pos])) ++pos;
        } else {
            if (pos >= line.size() || line[pos] != *p) return '\0';
            ++pos;
        }
    }
    return first_of_word(line, pos);
}

// The value of a "key=word" line: the word after its last equals sign.
char value_after_last_equals(const std::string& line) {
    const size_t eq = line.rfind('=');
    return eq == std::string::npos ? '\0' : first_of_word(line, eq + 1);
}

bool is_true(char c) { return c == 't' || c == 'T'; }

[[noreturn]] void fail(const std::string& message, int code) {
    print_refusal("%s", message.c_str());
    error_exit(code);
}

[[noreturn]] void no_space(const char* what) {
    print_refusal("Not enough matrix space to read-in the %s\nAborting!!!\n", what);
    std::printf("Please use -M to increase the matrix_max!!!\n");
    error_exit(111);
}

std::string numbered(const char* prefix, int n, const char* suffix) {
    char key[64];
    std::snprintf(key, sizeof key, "%s%-d%s", prefix, n, suffix);
    return key;
}

std::string with_number(const char* format, int n) {
    char text[128];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Three numbers from the text between the first "(" of the line and the
// first ")" after it. A row with fewer numbers leaves the rest as they were.
void read_row(const std::string& line, double row[3]) {
    const size_t open = line.find('(');
    const size_t close = open == std::string::npos ? std::string::npos : line.find(')', open + 1);
    if (close == std::string::npos) {
        print_refusal("Matrix row without parentheses: %s\nAborting!!!\n", line.c_str());
        error_exit(115);
    }
    const std::string inside = line.substr(open + 1, close - open - 1);
    std::sscanf(inside.c_str(), "%lf %lf %lf", &row[0], &row[1], &row[2]);
    // "nan" and "inf" read as numbers, but no rotation or translation holds
    // them, and every angle worked out from them would be undefined.
    if (!std::isfinite(row[0]) || !std::isfinite(row[1]) || !std::isfinite(row[2])) {
        print_refusal("Matrix row with a number that is not finite: %s\nAborting!!!\n", line.c_str());
        error_exit(115);
    }
}

struct Reader {
    std::FILE* in;
    const RunOptions& options;
    Matrices& m;
    std::string line;
    // Working entry for the operators seen in the frame of the skew matrix,
    // printed at -v 2 as the last slot; its angles carry over from one
    // operator to the next where a rotation leaves them undefined.
    MatrixEntry skew_frame;

    // The line after the third row of a skew or map matrix, read to make
    // sure the file goes on: the vector keyword is often on it.
    bool pending = false;

    bool find(const std::string& key) {
        if (pending) {
            pending = false;
            if (line.find(key) != std::string::npos) return true;
        }
        return search_str(in, line, key);
    }

    void rewind() {
        pending = false;
        std::rewind(in);
    }

    void find_or_fail(const std::string& key, const std::string& message, int code) {
        if (!find(key)) fail(message, code);
    }

    // Rows of a matrix, the first on the keyword line already in line. The
    // line after each of the first rows_followed rows is read; the end of the
    // file there is an error. A line read after the third row is where the
    // next search starts.
    void read_rotation(double rot[3][3], int rows_followed, const std::string& message, int code) {
        for (int r = 0; r < 3; ++r) {
            read_row(line, rot[r]);
            if (r < rows_followed && !read_line(in, line)) fail(message, code);
        }
        pending = rows_followed == 3;
    }

    void print_slot(int s) {
        if (tabling()) print_matrix(stdout, m.entries[static_cast<size_t>(s)], s);
    }

    int last_slot() const { return static_cast<int>(m.entries.size()) - 1; }

    void skew();
    void ncs_operators();
    void main_map();
    void additional_maps();
};

void Reader::skew() {
    if (!find("{===>} skew_use")) {
        // No skew line at all: the operators and map matrices are searched
        // from the start.
        rewind();
        return;
    }
    if (!is_true(value_at_start(line, "{===>} skew_use="))) {
        m.skew_n = 0;
        return;
    }
    if (m.entries.empty()) no_space("skew matrix");
    m.skew_n = 1;
    MatrixEntry& skew = m.entries[0];
    skew.use = MatrixUse::FORWARD;
    if (tabling()) std::printf("Skew Matrix is used:\n");
    find_or_fail("{===>} skew_matrix=", "EOF, cannot find strew matrix!!! Aborting!!!\n", 116);
    if (tabling()) std::printf("Roation:\n");
    read_rotation(skew.transform.rot, 3, "EOF, cannot find lines for strew matrix!!! Aborting!!!\n", 115);
    find_or_fail("{===>} skew_vector=", "EOF, cannot find lines for strew vector!!! Aborting!!!\n", 116);
    read_row(line, skew.transform.vec);
    set_polar_angles(skew, options.polar, 0);
    print_slot(0);
}

void Reader::ncs_operators() {
    int n = m.ncs_n + 1;
    while (find(numbered("{===>} ncs_op_", n, "="))) {
        const int s = m.skew_n + m.ncs_n;
        // Only a tiny -M with a skew matrix gets here without room.
        if (s < 0 || static_cast<size_t>(s) >= m.entries.size()) no_space("matrix");
        MatrixEntry& op = m.entries[static_cast<size_t>(s)];
        op.use = is_true(value_after_last_equals(line)) ? MatrixUse::FORWARD : MatrixUse::UNUSED;
        if (tabling())
            std::printf(op.use == MatrixUse::FORWARD ? "Transformation matrix %d is used\n"
                                                     : "Transformation matrix %d is not used\n",
                        n);

        find_or_fail(numbered("{===>} ncs_matrix_", n, "="),
                     with_number("EOF, cannot find the No. %d matrix!!! Aborting!!!\n", n), 117);
        read_rotation(op.transform.rot, 2, with_number("EOF, cannot find lines for matrix %d!!! Aborting!!!\n", n), 115);
        find_or_fail(numbered("{===>} ncs_vector_", n, "="),
                     with_number("EOF, cannot find lines for vector of matrix %d!!! Aborting!!!\n", n), 116);
        read_row(line, op.transform.vec);
        set_polar_angles(op, options.polar, s);
        print_slot(s);

        if (m.skew_n != 0 && options.plot_axis != 0) {
            // The operator as seen in the frame of the skew matrix.
            skew_frame.transform = compose(m.entries[0].transform, op.transform).rotation_only();
            set_polar_angles(skew_frame, options.polar, last_slot());
            if (tabling()) print_matrix(stdout, skew_frame, last_slot());
        }

        m.ncs_n += 1;
        if (m.ncs_n > options.matrix_max - 3) no_space("matrix");
        n = m.ncs_n + 1;
    }
}

void Reader::main_map() {
    rewind();
    if (!find("{===>} map_use")) return;
    const char value = value_at_start(line, "{===>} map_use=");
    if (value == 'f' || value == 'F') return;
    const int s = m.skew_n + m.ncs_n;
    const bool invert = value == 'i' || value == 'I';
    if (tabling()) std::printf(invert ? "Map Matrix is used (invert):\n" : "Map Matrix is used:\n");
    m.map_matrix = s;
    if (s < 0 || s > options.matrix_max - 3) no_space("map matrix");
    MatrixEntry& map = m.entries[static_cast<size_t>(s)];
    map.use = invert ? MatrixUse::INVERTED : MatrixUse::FORWARD;
    if (tracing()) std::printf("map_mat %d\n", s);
    find_or_fail("{===>} map_matrix=", "EOF, cannot find Map matrix!!! Aborting!!!\n", 116);
    if (tabling()) std::printf("Map Roation:\n");
    read_rotation(map.transform.rot, 3, "EOF, cannot find lines for map matrix!!! Aborting!!!\n", 115);
    find_or_fail("{===>} map_vector=", "EOF, cannot find lines for map vector!!! Aborting!!!\n", 116);
    read_row(line, map.transform.vec);
    set_polar_angles(map, options.polar, s);
    print_slot(s);
}

void Reader::additional_maps() {
    m.add_map_matrix.assign(options.add_maps.size(), -1);
    if (options.add_maps.empty()) return;
    int k = m.map_matrix != -1 ? m.map_matrix + 1 : m.skew_n + m.ncs_n;
    for (int n = 0; n < options.add_map_n(); ++n) {
        rewind();
        if (!find(numbered("{===>} map", n, "_use"))) continue;
        if (!is_true(value_after_last_equals(line))) continue;
        if (tabling()) std::printf("Map %d Matrix is used:\n", n);
        m.add_map_matrix[static_cast<size_t>(n)] = k;
        if (k < 0 || k > options.matrix_max - 3) no_space("matrix for additional maps");
        if (tracing()) std::printf("matrix index %d\n", k);
        MatrixEntry& map = m.entries[static_cast<size_t>(k)];
        map.use = MatrixUse::FORWARD;
        find_or_fail(numbered("{===>} map", n, "_matrix="),
                     with_number("EOF, cannot find Map %d matrix!!! Aborting!!!\n", n), 116);
        if (tabling()) std::printf("Map Roation:\n");
        read_rotation(map.transform.rot, 3, "EOF, cannot find lines for additional map matrix!!! Aborting!!!\n", 119);
        find_or_fail(numbered("{===>} map", n, "_vector="),
                     with_number("EOF, cannot find lines for additional map %d vector!!! Aborting!!!\n", n), 120);
        read_row(line, map.transform.vec);
        set_polar_angles(map, options.polar, k);
        print_slot(k);
        k += 1;
    }
}

// Angle between two directions, degrees, from their chord: exact for
// directions close together, where the cosine is not. The two polar
// conventions differ by an orthogonal change of axes, so either serves.
double angle_apart(const AxisRecord& a, const AxisRecord& b) {
    const Vec3 u = polar2cart(PolarConvention::FROM_X, a.theta, a.phi);
    const Vec3 v = polar2cart(PolarConvention::FROM_X, b.theta, b.phi);
    const double dx = u.x - v.x, dy = u.y - v.y, dz = u.z - v.z;
    const double half_chord = std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0;
    return 2.0 * std::asin(half_chord < 1.0 ? half_chord : 1.0) * 180.0 / PI;
}

// Two candidate directions of one fold are the same axis. Near a pole phi
// says little about the direction (an axis 1.5 degrees from it, read with six
// decimals, has phi uncertain by more than the tolerance), and phi 0 and 360
// are the same; there the angle between the directions decides.
bool same_axis(const AxisRecord& a, const AxisRecord& b) {
    if (a.fold != b.fold) return false;
    if (std::fabs(a.theta - b.theta) < ANGLE_PRECISION && std::fabs(a.phi - b.phi) < ANGLE_PRECISION) return true;
    return angle_apart(a, b) < ANGLE_PRECISION;
}

// Whether a (first) belongs after b in the table.
bool sorts_after(const AxisRecord& a, const AxisRecord& b) {
    if (a.fold == b.fold) {
        if (a.theta - b.theta > SORT_EPS) {
            if (tracing()) std::printf("swap because of theta\n");
            return true;
        }
        if (std::fabs(a.theta - b.theta) < SORT_EPS && a.phi - b.phi > SORT_EPS) {
            if (tracing()) std::printf("swap because phi\n");
            return true;
        }
        return false;
    }
    if (b.angle < a.angle) {
        if (tracing()) std::printf("swap because of kapa\n");
        return true;
    }
    return false;
}

}  // namespace

bool search_str(std::FILE* in, std::string& line, const std::string& key) {
    while (read_line(in, line))
        if (line.find(key) != std::string::npos) return true;
    return false;
}

Matrices read_matrices(std::FILE* in, const RunOptions& options) {
    if (tabling()) std::printf("Read matrices from %s\n", options.matrix_file.str().c_str());
    Matrices m;
    // Cleared, so that a row with fewer than three numbers reads as zeros.
    m.entries.assign(options.matrix_max > 0 ? static_cast<size_t>(options.matrix_max) : 0, MatrixEntry{});
    Reader reader{in, options, m, std::string(), MatrixEntry{}};
    reader.skew();
    reader.ncs_operators();
    reader.main_map();
    reader.additional_maps();
    return m;
}

int rotation_fold(double kappa) {
    if (tracing()) std::printf("angle %f\n", kappa);
    // A rotation by (nearly) nothing is the identity, not a multiple of any
    // fold angle.
    if (std::fabs(kappa) < ANGLE_PRECISION) return 0;
    // An angle that is no number is no fold (and must not reach the integer
    // conversion below).
    if (!std::isfinite(kappa) || std::fabs(kappa) > 1e6) return 0;
    for (int n = 2; n <= 6; ++n) {
        const double step = 360.0 / n;
        const int q = static_cast<int>(kappa / step);
        const double difference = kappa - q * step;
        if (tracing())
            std::printf("fold %d fold_angle %f i %d difference %e tiny %e\n", n, step, q, difference,
                        ANGLE_PRECISION);
        if (std::fabs(difference) < ANGLE_PRECISION || std::fabs(kappa - (q + 1) * step) < ANGLE_PRECISION)
            return n;
    }
    return 0;
}

int add_axis(std::vector<AxisRecord>& axes, const AxisRecord& candidate) {
    for (const AxisRecord& axis : axes)
        if (same_axis(axis, candidate)) return static_cast<int>(axes.size());
    if (axes.size() >= static_cast<size_t>(MAX_AXES)) {
        print_refusal("Axis number exceed %d!!!\nAborting!!!\n", MAX_AXES);
        error_exit(TOO_MANY_AXES);
    }
    axes.push_back(candidate);
    return static_cast<int>(axes.size());
}

void swap_with_next(std::vector<int>& index, int j) {
    if (j < 0 || static_cast<size_t>(j) + 1 >= index.size()) throw std::out_of_range("swap_with_next");
    const int t = index[j];
    index[j] = index[j + 1];
    index[j + 1] = t;
}

std::vector<AxisRecord> symmetry_axes(const Matrices& matrices) {
    std::vector<AxisRecord> axes;
    int count = 0;
    if (tracing()) std::printf("mat_n %d\n", matrices.ncs_n);
    for (int i = 0; i < matrices.ncs_n; ++i) {
        const MatrixEntry& op = matrices.ncs_operator(i);
        if (tracing()) std::printf("i %d %15.12f %15.12f %15.12f\n", i, op.theta, op.phi, op.kappa);
        const int fold = rotation_fold(op.kappa);
        if (tracing()) std::printf("fold %d\n", fold);
        if (fold <= 0) continue;

        AxisRecord axis;
        axis.fold = fold;
        axis.angle = 360.0 / fold;
        axis.theta = op.theta;
        axis.phi = op.phi;
        if (tracing())
            std::printf("axis_n %d fold %d angle %f %f %f\n", count, fold, axis.theta, axis.phi, axis.angle);
        count = add_axis(axes, axis);

        // The same axis pointing the other way.
        axis.theta = 180.0 - op.theta;
        axis.phi = op.phi + 180.0;
        while (axis.phi >= 360.0) axis.phi -= 360.0;
        if (tracing())
            std::printf("axis_n %d fold %d angle %f %f %f\n", count, fold, axis.theta, axis.phi, axis.angle);
        count = add_axis(axes, axis);
    }
    if (tracing()) {
        std::printf("axis_n %d\n", count);
        for (int j = 0; j < count; ++j)
            std::printf("%d fold %d angle %f %f %f\n", j, axes[j].fold, axes[j].theta, axes[j].phi, axes[j].angle);
    }

    std::vector<int> index(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) index[j] = j;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        if (tracing()) std::printf("New cycle\n");
        for (int j = 0; j + 1 < count; ++j) {
            const AxisRecord& a = axes[index[j]];
            const AxisRecord& b = axes[index[j + 1]];
            if (tracing())
                std::printf("%d %15.11f %15.11f %15.11f\n%d %15.11f %15.11f %15.11f\n", a.fold, a.theta, a.phi,
                            a.angle, b.fold, b.theta, b.phi, b.angle);
            if (sorts_after(a, b)) {
                swap_with_next(index, j);
                swapped = true;
            }
        }
    }

    std::vector<AxisRecord> sorted;
    sorted.reserve(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) sorted.push_back(axes[index[j]]);
    if (tracing())
        for (const AxisRecord& axis : sorted) std::printf("%d %f %f %f\n", axis.fold, axis.theta, axis.phi, axis.angle);
    return sorted;
}

}  // namespace talvex
