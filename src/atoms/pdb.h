// The ATOM records of a PDB coordinate file: fixed-column fields, the
// effective radius an atom is drawn with (van der Waals radius widened by its
// thermal motion) and the ranges the kept atoms span.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "atoms/atom.h"
#include "core/ranges.h"
#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

// Reads the ATOM records of the file (HETATM and every other record are
// skipped) and keeps those inside the box and shell of the run parameters,
// bounds inclusive. The atoms vector is emptied first and holds only the kept
// atoms, never more than atom_max; one atom more ends the run with code 999,
// an unknown element letter of a kept atom with code 15. Widens the atom
// ranges by the kept atoms. Returns their number.
// Every atom is first moved by -origin: the point of the file that the run
// takes for the particle's centre (--center).
int read_pdb(std::FILE* in, std::vector<PdbAtom>& atoms, AtomRanges& ranges, const RunOptions& options,
             const Vec3& origin = Vec3{0.0, 0.0, 0.0});

// ---------------------------------------------------------------------------
// Shared with the residue colour file, which is written in the same layout.

// Lines of a text file of any length. Text is kept up to the first NUL and
// up to 64 KiB; the end of line (LF or CR LF) is not part of it.
class PdbLines {
public:
    explicit PdbLines(std::FILE* in) : in_(in) {}
    // False at end of file.
    bool next();
    const std::string& text() const { return text_; }
    int number() const { return number_; }  // 1-based line number
    bool is_atom() const { return text_.compare(0, 4, "ATOM") == 0; }

private:
    std::FILE* in_;
    std::string text_;
    int number_ = 0;
};

// Takes room, never for more than max records, for as many ATOM lines as a
// regular file's size allows (each holds at least the 54 columns up to the
// coordinates), so that a large file is read without moving the array.
void reserve_records(std::vector<PdbAtom>& records, std::FILE* in, int max);

// Appends the record, growing the array's room by doubling but never past
// max records.
void keep_record(std::vector<PdbAtom>& records, const PdbAtom& record, int max);

// Parses the current ATOM line into a cleared record, with the report of
// verbose 3 (count is the number of records taken so far). False, with a
// warning at verbose 1, for a line that does not reach column 54, whose
// coordinates would be missing, or whose coordinates are not finite numbers:
// such a line is no atom at all.
bool parse_atom_line(const PdbLines& line, int count, PdbAtom& atom);

// ---------------------------------------------------------------------------
// Shared with the mmCIF model reader, which fills the same records.

// Keeps a parsed atom (count kept before it) when it lies inside the box and
// shell of the run parameters, bounds inclusive, as read_pdb keeps its
// records: sets its radius, widens the atom ranges, appends it. One
// atom past atom_max ends the run with code 999, an unknown element letter
// with code 15. False for an atom outside, which leaves no trace. The atom
// is moved by -origin before anything else.
bool keep_atom(PdbAtom& atom, int count, std::vector<PdbAtom>& atoms, AtomRanges& ranges, const RunOptions& options,
               const Vec3& origin);

}  // namespace talvex
