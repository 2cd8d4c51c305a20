// Reading the inputs of a run, each once: the maps, the PDB models, the
// residue colour file and the matrix file, with their reports and the codes
// each failure ends the run with.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "atoms/atom.h"
#include "core/limits.h"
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

// An input file opened for reading; a directory or anything else that
// cannot be read as a file gives none, like a missing one.
InputFile open_input(const char* name);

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
std::vector<PdbAtom> read_pdb_input(const char* name, Limits& limits, const RunOptions& options, const PdbInput& m,
                                    const Vec3& origin = Vec3{0.0, 0.0, 0.0});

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
