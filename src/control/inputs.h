// Reading the inputs of a run, each once: the maps, the PDB models, the
// residue colour file and the matrix file, with their reports and the codes
// each failure ends the run with.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "atoms/atom.h"
#include "control/run_params.h"
#include "geometry/matrix.h"
#include "mapio/huge_buffer.h"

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

// Format, header and density of one map; the density array is sized by the
// header, which the readers have checked against the file's real size.
HugeArray<double> read_map_input(const char* name, MapRecord& map, const MapInputCodes& codes);

// Refuses radial settings the map's header makes unusable.
void check_radial_settings(const MapRecord& map, const char* name);

// Messages and codes of one PDB input: the roadmap model or the second
// structure.
struct PdbInput {
    const char* cannot_open;  // with the file name
    const char* no_memory;
    const char* zero_atoms;  // with the file name
    const char* heading;
};

// Reads the ATOM records of a PDB file into atoms; returns their number.
int read_pdb_input(const char* name, std::vector<PdbAtom>& atoms, Limits& limits, const RunParams& params,
                   const PdbInput& m);

// The residues the user colours, from a PDB-layout file; returns their number.
int read_color_input(const RunParams& params, std::vector<PdbAtom>& records);

// The matrix file: skew, NCS operators and map matrices, then the symmetry
// axes of the operators when the page shows them.
void read_matrix_input(RunParams& params, MatrixSet& matrices, std::vector<AxisRecord>& axes,
                       AxisSymbolTable& symbols);

}  // namespace talvex
