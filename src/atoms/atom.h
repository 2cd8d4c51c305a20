// One atom of a PDB coordinate file, with the effective radius it is drawn
// with on the roadmap.
#pragma once

namespace talvex {

struct PdbAtom {
    int atom_no;
    char atom_name[5];  // columns 13-16 as they stand, blanks included
    char res_name[4];
    char chain[2];
    int res_no;
    double x, y, z;  // Angstrom
    double occupancy;
    double b_factor;
    double radius;  // effective atom radius, Angstrom
};

}  // namespace talvex
