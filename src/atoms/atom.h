// One atom of a PDB coordinate file, with the effective radius it is drawn
// with on the roadmap and its distance to a second structure.
#pragma once

namespace talvex {

struct PdbAtom {
    int atom_no;
    char atom_name[5];
    char res_name[4];
    int res_no;
    char chain;
    double x, y, z;
    double radius;    // effective atom radius, Angstrom
    double distance;  // distance to the second structure, Angstrom
};

}  // namespace talvex
