// The model files of -p and -q as the archives publish them: a PDB file,
// read by the fixed-column reader, or an mmCIF file (large and recent
// entries exist only as mmCIF), either of them possibly gzip-compressed. The
// layout is told from the content. Both give the same atom records, so
// nothing after the reading knows which it was.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "atoms/atom.h"
#include "core/ranges.h"
#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

enum class ModelLayout { PDB, MMCIF };

// mmCIF when the first word (after blanks and # comment lines) starts with
// "data_", as every CIF data block does; anything else is read as PDB.
ModelLayout model_layout(const std::string& head);

// What the mmCIF reader saw, for the message when it kept no atom.
struct MmcifCensus {
    bool atom_site = false;  // an _atom_site table with coordinates
    long long rows = 0;      // its rows
    long long atom_rows = 0; // those of group ATOM, or of a polymer
    bool by_entity = false;  // rows without a group, told by their entity
};

// The ATOM rows of the first data block's _atom_site table, as read_pdb
// reads ATOM records: HETATM rows skipped, and rows without a group_PDB
// value skipped unless their entity is a polymer (waters and ligands left
// out, as a PDB file's HETATM records are); the box, shell and atom_max of the
// run applied, the atom ranges widened. The fields are those the PDB columns
// would hold: the atom name as columns 13-16 (a one-letter element's name starts
// in column 14), residue name right-aligned in three characters, the
// chain's first character, author numbering where the file has it. Ends the
// run with code 18 naming the file when the text is no readable CIF.
// Returns the number of atoms kept. Each atom is moved by -origin first.
int read_mmcif(const std::string& text, const char* name, std::vector<PdbAtom>& atoms, AtomRanges& ranges,
               const RunOptions& options, MmcifCensus& census, const Vec3& origin = Vec3{0.0, 0.0, 0.0});

// A model file from its opened stream: a plain PDB file through read_pdb on
// the stream itself, exactly as always; gzip-compressed files and mmCIF
// files from their whole text. Returns the number of atoms kept. When none
// was kept, found tells what the file holds instead (empty otherwise). Ends
// the run with code 18 naming the file when it cannot be read (a damaged
// gzip stream, an mmCIF syntax error). Each atom is moved by -origin
// before the box and shell of the run select it: the point of the file that
// the run takes for the particle's centre (--center).
int read_model(std::FILE* in, const char* name, std::vector<PdbAtom>& atoms, AtomRanges& ranges,
               const RunOptions& options, std::string& found, const Vec3& origin = Vec3{0.0, 0.0, 0.0});

}  // namespace talvex
