// Reading the inputs of a run, each once: the maps, the PDB models, the
// residue colour file and the matrix file, with their reports and the codes
// each failure ends the run with.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "atoms/atom.h"
#include "core/ranges.h"
#include "core/run_options.h"
#include "geometry/ncs_file.h"
#include "geometry/polar.h"
#include "mapio/map_data.h"
#include "plot/ps_document.h"

namespace talvex {

// An input file that closes itself on every way out of a stage, fatal
// errors included.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Read from a pipe or a device, an input stops where no real file of its
// kind reaches. The largest entries of the archive (capsids and ribosomes
// of millions of atoms) take a few hundred MB as mmCIF, a PDB-layout file
// of a few hundred thousand atoms tens of MB; an ncs.def takes some 600
// bytes an operator, a few MB for thousands of them; a colour file lists
// residues in the PDB layout.
constexpr long long MODEL_FILE_LIMIT = 1LL << 30;  // -p, -q; -m as an entry's file or compressed
constexpr long long NCS_DEF_LIMIT = 16LL << 20;
constexpr long long COLOR_FILE_LIMIT = 256LL << 20;

// How much of an input that is not a regular file (a pipe, a device,
// /dev/stdin) a run reads: more bytes than any real file of its kind holds.
struct InputBound {
    long long bytes;
    const char* kind;  // "model file", "ncs.def": for the refusal
};

// The input's bound, told by its first bytes, and the code that refuses more.
struct InputLimit {
    const char* what;  // "model file": the input in the refusal
    InputBound (*bound)(const std::string& head);
    int code;
};

// An input file opened for reading; a directory or anything else that
// cannot be read as a file gives none, like a missing one. A regular file
// is read where it lies. Any other input is read once, up to its limit,
// into an anonymous file in memory that the readers see as a regular file
// (its size known, its parts read twice); one that gives more ends the run
// with limit.code, naming the file and the limit.
InputFile open_input(const char* name, const InputLimit& limit);

// A file name for a message; "(none given)" for none.
const char* shown(const char* name);

// Error codes of one map's input steps: header, memory, data.
struct MapInputCodes {
    int header;
    int memory;
    int data;
    const char* memory_message;
};

// Format, header and density of one map, sampled with the given options
// (its radial range completed from the header); the density array is sized
// by the header, which the readers have checked against the file's real
// size. Radial settings the header makes unusable are refused. center
// (--center) puts the centre of the box at the origin.
MapData read_map_input(const char* name, const MapOptions& options, const MapInputCodes& codes, int threads,
                       bool center);

// Messages and codes of one PDB input: the roadmap model or the second
// structure.
struct PdbInput {
    const char* cannot_open;  // with the file name
    const char* no_memory;
    const char* zero_atoms;  // with the file name
    const char* heading;
};

// The ATOM records of a PDB file or the ATOM rows of an mmCIF file (either
// possibly gzip-compressed), with its report. A file that gives no atom ends
// the run with code 17 and a line on what it holds instead. Each atom is
// moved by -origin (--center) before the run's box and shell select it.
// ranges gets the ranges of the atoms kept.
std::vector<PdbAtom> read_pdb_input(const char* name, AtomRanges& ranges, const RunOptions& options,
                                    const PdbInput& m, const Vec3& origin = Vec3{0.0, 0.0, 0.0});

// The residues the user colours, from a PDB-layout file.
std::vector<PdbAtom> read_color_input(const RunOptions& options);

// The matrix file (an ncs.def, or the operators of a PDB or mmCIF file's
// first assembly): skew, NCS operators and map matrices, with its report.
// An NCS operator in use that is no proper rotation ends the run
// (NOT_A_ROTATION).
Matrices read_matrix_input(const RunOptions& options);

// Warns (standard output and error) about the options that need NCS
// operators when there are none: -s draws no axes, -A averages nothing.
void warn_options_without_operators(const RunOptions& options, const Matrices& matrices);

// The symmetry axes of the operators, for a page that shows them; their
// symbols join the table.
std::vector<AxisRecord> symmetry_axes_input(const Matrices& matrices, const RunOptions& options,
                                            AxisSymbolTable& symbols);

}  // namespace talvex
