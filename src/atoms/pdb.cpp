#include "atoms/pdb.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/ranges.h"
#include "core/verbosity.h"
#include "geometry/polar.h"

namespace talvex {

namespace {

// Nothing past column 66 is read; the rest of a longer line is kept only for
// the echo of verbose 3.
constexpr std::size_t MAX_KEPT_LINE = 64 * 1024;

// The coordinates end in column 54: a shorter ATOM line places no atom.
constexpr std::size_t COORDINATES_END = 54;

// A field of the line: columns first..last, counted from 1 as in the format.
struct Columns {
    std::size_t first, last;
};

constexpr Columns ATOM_NO{7, 11};
constexpr Columns ATOM_NAME{13, 16};
constexpr Columns RES_NAME{18, 20};
constexpr Columns CHAIN{22, 22};
constexpr Columns RES_NO{23, 26};
constexpr Columns X{31, 38};
constexpr Columns Y{39, 46};
constexpr Columns Z{47, 54};
constexpr Columns OCCUPANCY{55, 60};
constexpr Columns B_FACTOR{61, 66};

// Copies the characters of the field that the line holds, terminated. Fields
// are at most 8 columns wide.
void copy_field(const std::string& line, Columns c, char* out) {
    std::size_t n = 0;
    for (std::size_t i = c.first - 1; i < c.last && i < line.size(); ++i) out[n++] = line[i];
    out[n] = '\0';
}

// A number is read from its own columns alone, as "%d" and "%lf" read them:
// leading blanks skipped, what follows the number ignored. A field without a
// number leaves the cleared value, 0.
int int_field(const std::string& line, Columns c) {
    char buf[16];
    copy_field(line, c, buf);
    return static_cast<int>(std::strtol(buf, nullptr, 10));
}

// Reals as PDB files write them ("  -8.727") take a short way: the digits
// as a whole number and the power of ten of the decimals are both exact
// doubles, so their quotient is the correctly rounded value, the very value
// the general conversion gives. Anything else (exponents, hex, inf, nan, no
// digits at all) goes the general way.
double real_field(const std::string& line, Columns c) {
    static constexpr double POW10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    char buf[16];
    copy_field(line, c, buf);
    const char* p = buf;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long digits = 0;
    int count = 0, decimals = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++count) digits = digits * 10 + (*p - '0');
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p, ++count, ++decimals) digits = digits * 10 + (*p - '0');
    }
    if (count == 0 || count > 15 || std::isalpha(static_cast<unsigned char>(*p)))
        return std::strtod(buf, nullptr);
    const double value = static_cast<double>(digits) / POW10[decimals];
    return negative ? -value : value;
}

// Van der Waals radius of the element of an atom name: the letter of column
// 13, or of column 14 when column 13 is blank (names of one-letter elements
// start there). Negative when the letter is none of the table's.
double van_der_waals(const char* atom_name) {
    char letter = atom_name[0];
    if (std::isspace(static_cast<unsigned char>(letter))) letter = atom_name[1];
    switch (letter) {
        case 'C': return 1.7;
        case 'H': return 1.2;
        case 'N': return 1.55;
        case 'O': return 1.4;
        case 'P': return 1.9;
        case 'S': return 1.85;
        default: return -1.0;
    }
}

double atom_radius(const PdbAtom& atom, int index, double extra) {
    const double r0 = van_der_waals(atom.atom_name);
    if (r0 < 0.0) {
        print_refusal("Could not understand the %dth's atom name %s\nAborting!!!\n", index, atom.atom_name);
        error_exit(15);
    }
    // r.m.s. displacement of the thermal motion, sqrt(B / (8 pi^2)). A B-factor
    // that is negative (or no number at all) describes no motion.
    const double b = atom.b_factor > 0.0 && std::isfinite(atom.b_factor) ? atom.b_factor : 0.0;
    const double radius = r0 + std::sqrt(0.125 * b / (PI * PI)) + extra;
    return std::max(radius, r0);
}

}  // namespace

bool PdbLines::next() {
    text_.clear();
    int c = getc_unlocked(in_);
    if (c == EOF) return false;
    ++number_;
    bool ended = false;  // a NUL ends the text the way it ends a C string
    while (c != EOF && c != '\n') {
        if (c == '\0') ended = true;
        if (!ended && text_.size() < MAX_KEPT_LINE) text_.push_back(static_cast<char>(c));
        c = getc_unlocked(in_);
    }
    if (!text_.empty() && text_.back() == '\r') text_.pop_back();
    return true;
}

void reserve_records(std::vector<PdbAtom>& records, std::FILE* in, int max) {
    struct stat st;
    if (max <= 0 || fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const long long lines = static_cast<long long>(st.st_size) / static_cast<long long>(COORDINATES_END + 1) + 1;
    records.reserve(static_cast<std::size_t>(std::min<long long>(lines, max)));
}

void keep_record(std::vector<PdbAtom>& records, const PdbAtom& record, int max) {
    if (records.size() == records.capacity()) {
        const std::size_t limit = static_cast<std::size_t>(std::max(max, 1));
        records.reserve(std::min(limit, std::max<std::size_t>(256, 2 * records.capacity())));
    }
    records.push_back(record);
}

bool parse_atom_line(const PdbLines& line, int count, PdbAtom& atom) {
    const std::string& text = line.text();
    if (recording()) std::printf("%d %s\n", count + 1, text.size() > 6 ? text.c_str() + 6 : "");
    atom = PdbAtom{};
    if (text.size() < COORDINATES_END) {
        if (reporting())
            std::printf("Warning! ATOM line %d is too short for its coordinates, skipped\n", line.number());
        return false;
    }
    atom.atom_no = int_field(text, ATOM_NO);
    copy_field(text, ATOM_NAME, atom.atom_name);
    copy_field(text, RES_NAME, atom.res_name);
    copy_field(text, CHAIN, atom.chain);
    atom.res_no = int_field(text, RES_NO);
    atom.x = real_field(text, X);
    atom.y = real_field(text, Y);
    atom.z = real_field(text, Z);
    atom.occupancy = real_field(text, OCCUPANCY);
    atom.b_factor = real_field(text, B_FACTOR);
    if (recording())
        std::printf("ATOM #: %d\nATOM NAME: %s\nRESIDUE #: %d\nRESIDUE NAME: %s\nX: %f\nY: %f\nZ: %f\n",
                    atom.atom_no, atom.atom_name, atom.res_no, atom.res_name, atom.x, atom.y, atom.z);
    if (!std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z)) {
        if (reporting())
            std::printf("Warning! ATOM line %d has coordinates that are not finite numbers, skipped\n",
                        line.number());
        return false;
    }
    return true;
}

bool keep_atom(PdbAtom& atom, int count, std::vector<PdbAtom>& atoms, AtomRanges& ranges, const RunOptions& options,
               const Vec3& origin) {
    atom.x -= origin.x;
    atom.y -= origin.y;
    atom.z -= origin.z;
    const double R = std::sqrt(atom.x * atom.x + atom.y * atom.y + atom.z * atom.z);
    // Every bound is inclusive; an atom outside leaves no trace.
    if (!(R >= options.atom_r_min && R <= options.atom_r_max && atom.x >= options.atom_x_min &&
          atom.x <= options.atom_x_max && atom.y >= options.atom_y_min && atom.y <= options.atom_y_max &&
          atom.z >= options.atom_z_min && atom.z <= options.atom_z_max))
        return false;

    widen(ranges.x_low, ranges.x_high, atom.x);
    widen(ranges.y_low, ranges.y_high, atom.y);
    widen(ranges.z_low, ranges.z_high, atom.z);

    atom.radius = atom_radius(atom, count, options.add_atom_move);
    if (tracing()) std::printf("Atom name: %s B_factor %f Radius %f\n", atom.atom_name, atom.b_factor, atom.radius);
    widen(ranges.radius_low, ranges.radius_high, atom.radius);
    widen(ranges.R_low, ranges.R_high, R);

    const Polar dir = cart2polar(options.polar, atom.x, atom.y, atom.z);
    widen(ranges.theta_low, ranges.theta_high, dir.theta);
    widen(ranges.phi_low, ranges.phi_high, dir.phi);

    if (count >= options.atom_max) {
        print_refusal("Exceed the maximum atom number of %d, Aborting!!!!\n", options.atom_max);
        std::printf("You can use -a to increase the maximum atom number. \n");
        error_exit(TOO_MANY_ATOMS);
    }
    keep_record(atoms, atom, options.atom_max);
    return true;
}

int read_pdb(std::FILE* in, std::vector<PdbAtom>& atoms, AtomRanges& ranges, const RunOptions& options,
             const Vec3& origin) {
    atoms.clear();
    reserve_records(atoms, in, options.atom_max);
    PdbLines line(in);
    int count = 0;
    PdbAtom atom;
    while (line.next()) {
        if (!line.is_atom()) continue;
        if (!parse_atom_line(line, count, atom)) continue;
        if (keep_atom(atom, count, atoms, ranges, options, origin)) ++count;
    }
    return count;
}

}  // namespace talvex
