// Helpers shared by the unit and end-to-end tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace talvex_test {

// A fresh directory under /tmp, removed with everything in it at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);

// The names in a directory, hidden ones included, sorted.
std::vector<std::string> names_in(const std::string& dir);

// Everything fn prints on stdout (stdio and iostreams).
std::string capture_stdout(const std::function<void()>& fn);

// Renders a PostScript file with ghostscript to the null device; returns
// true when gs exits 0 and reports no PostScript error. The log holds what
// gs printed.
bool gs_renders(const std::string& ps_path, std::string* log = nullptr);

// Runs fn, capturing what it prints into *out; returns the code of the fatal
// error that ended it, or 0 when it returned normally.
int fatal_code(const std::function<void()>& fn, std::string* out);

// Runs fn on a memory stream and returns what it wrote.
std::string capture_file(const std::function<void(std::FILE*)>& fn);

// True when a whole word of the text is nan or inf (any sign or case): a
// number that went wrong on its way into the page.
bool has_bad_number(const std::string& text);

// Number of non-overlapping occurrences of needle in hay.
int count_of(const std::string& hay, const std::string& needle);

// A fixed pseudo-random stream (64-bit LCG), the same numbers on every
// machine: value in [lo, hi).
struct Stream {
    uint64_t s;
    double next(double lo, double hi) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

// The text compressed as one gzip member, as gzip writes it.
std::string gzip_text(const std::string& text);

// The lines of text (each without its newline) for which keep is true, each
// ended by a newline, as grep writes them.
std::string lines_where(const std::string& text, const std::function<bool(const std::string& line)>& keep);

// The text without the lines that start with one of the prefixes.
std::string without_lines(const std::string& text, const std::vector<std::string>& prefixes);

// The lines of the 3R0R entry (the text of 3r0r.pdb) that 3r0r_part.cif was
// written from: every record but the atoms, with the atoms of residues
// 60-100 and of the sulphate 300.
std::string part_of_3r0r(const std::string& whole);

}  // namespace talvex_test
