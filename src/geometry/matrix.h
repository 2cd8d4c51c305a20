// Rigid transformations: the skew matrix, the NCS operators and the matrices
// that place each map onto the atomic model. An entry is applied forward or
// inverted to a point, its rotation converted to polar rotation angles (axis
// direction and angle) and back, and printed. Angles are degrees.
#pragma once

#include <cstdio>
#include <vector>

#include "core/run_options.h"

namespace talvex {

// Rotation matrices read from files with six decimals (PDB BIOMT records)
// give their axes and rotation angles only to a few 1e-5 degrees. Two
// rotation angles, or two axis angles, closer than this are the same.
constexpr double ANGLE_PRECISION = 1e-3;

// How an entry of the matrix file is applied.
enum class MatrixUse {
    UNUSED = 0,    // not at all
    FORWARD = 1,   // rot p + vec
    INVERTED = 2,  // rot^-1 (p - vec) (a map matrix given as "invert")
};

struct MatrixEntry {
    MatrixUse use = MatrixUse::UNUSED;
    double rot[3][3] = {};    // rot[row][column]
    double vec[3] = {};       // translation, Angstrom
    double theta = 0.0;       // rotation axis under the run's polar convention
    double phi = 0.0;
    double kappa = 0.0;       // rotation angle about that axis, 0..180
};

using MatrixSet = std::vector<MatrixEntry>;

// rot p + vec of one entry, in place.
inline void move_point(const MatrixEntry& m, double& x, double& y, double& z) {
    const double p[3] = {x, y, z};
    double q[3];
    for (int r = 0; r < 3; ++r) {
        q[r] = m.rot[r][0] * p[0] + m.rot[r][1] * p[1] + m.rot[r][2] * p[2];
        q[r] += m.vec[r];
    }
    x = q[0];
    y = q[1];
    z = q[2];
}

// rot p of one entry, in place: the translation left out.
void rotate_point(const MatrixEntry& m, double& x, double& y, double& z);

// The inverse transformation of an entry (use FORWARD, no angles): rot^-1
// and -rot^-1 vec. A rotation with a row of zeros ends the run (code 55).
// (Once matrixinv, which wrote it into a scratch entry.)
MatrixEntry inverse_of(const MatrixEntry& m);

// Takes a point of the standard orientation to the map as read, through the
// map's matrix: INVERTED inverted, FORWARD forward; no matrix (nullptr) or an
// UNUSED one leaves the point alone.
void apply_map_matrix(double& x, double& y, double& z, const MatrixEntry* map_matrix);

using SquareMatrix = std::vector<std::vector<double>>;

// LU decomposition in place (Crout, implicit partial pivoting). indx gets the
// row permutation, d its parity. A row of zeros ends the run (code 55); any
// other singular matrix goes through with a tiny pivot.
void ludcmp(SquareMatrix& a, std::vector<int>& indx, double& d);

// Solves A x = b with the decomposition of ludcmp; b becomes x.
void lubksb(const SquareMatrix& lu, const std::vector<int>& indx, std::vector<double>& b);

// y = a^-1.
void invmatrix(const SquareMatrix& a, SquareMatrix& y);

// theta, phi and kappa of the entry from its rot; number names the entry in
// the trace.
void set_polar_angles(MatrixEntry& m, PolarConvention polar, int number);

// The entry under "Matrix No. number": rotation, translation, polar angles.
void print_matrix(std::FILE* out, const MatrixEntry& m, int number);

}  // namespace talvex
