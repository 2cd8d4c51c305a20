// Residue colours that do not depend on a map: the colour file, which lists
// residues in PDB layout with red, green and blue in the coordinate columns,
// and the colour of each residue type.
#pragma once

#include <cstdio>
#include <vector>

#include "atoms/atom.h"

namespace talvex {

// Colour codes of the residue classes (indices of the page's colour table).
constexpr int RES_BLUE = 0;    // positively charged
constexpr int RES_RED = 1;     // negatively charged
constexpr int RES_YELLOW = 4;  // polar
constexpr int RES_GREEN = 7;   // hydrophobic
constexpr int RES_WHITE = 8;   // not an amino acid the table knows

// Reads every ATOM line of the colour file into records (emptied first);
// returns their number. More than max lines end the run with code 999
// before a record beyond max is held.
int read_color_resid(std::FILE* in, std::vector<PdbAtom>& records, int max);

// Colour of the residue of atoms[index] when the records list it (same
// chain text and residue number; the first such record wins): returns 1
// with red, green and blue. Otherwise returns 0 and leaves them untouched.
int match_color_resid(const std::vector<PdbAtom>& atoms, int index, const std::vector<PdbAtom>& records,
                      double& r, double& g, double& b);

// Colour code of a residue type, from the first three characters of its name.
int get_res_color(const char* res_name);

}  // namespace talvex
