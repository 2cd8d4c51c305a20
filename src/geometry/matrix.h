// Rigid transformations: the skew matrix, the NCS operators and the matrices
// that place each map onto the atomic model. An entry is applied forward or
// inverted to a point, its rotation converted to polar rotation angles (axis
// direction and angle) and back, and printed. Angles are degrees.
//
// Working space: the last entry of a matrix set is scratch. Inverting an
// entry or multiplying two of them overwrites its rot and vec (but not its
// use or angles). An entry index outside the set throws std::out_of_range:
// that is a fault of the caller, never of the input.
#pragma once

#include <cstdio>
#include <vector>

#include "control/run_params.h"

namespace talvex {

// Rotation matrices read from files with six decimals (PDB BIOMT records)
// give their axes and rotation angles only to a few 1e-5 degrees. Two
// rotation angles, or two axis angles, closer than this are the same.
constexpr double ANGLE_PRECISION = 1e-3;

struct MatrixEntry {
    int use = 0;              // 0 not used, 1 forward, 2 inverted
    double rot[3][3] = {};    // rot[row][column]
    double vec[3] = {};       // translation, Angstrom
    double theta = 0.0;       // rotation axis under the run's polar convention
    double phi = 0.0;
    double kappa = 0.0;       // rotation angle about that axis, 0..180
};

using MatrixSet = std::vector<MatrixEntry>;

// Modes of transformation().
enum TransformMode {
    TRANSFORM_FORWARD = 0,          // rot p + vec (any other value does the same)
    TRANSFORM_ROTATE = 1,           // rot p
    TRANSFORM_INVERSE = 2,          // rot^-1 (p - vec), inverse left in the scratch entry
    TRANSFORM_INVERSE_ROTATE = 3,   // rot^-1 p, inverse left in the scratch entry
};

// rot p + vec of one entry, in place: what transformation() does in mode 0,
// with the same arithmetic, for callers that place many points under entries
// they have already looked up.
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

// Applies entry i to the point in place.
void transformation(double& x, double& y, double& z, MatrixSet& set, int i, int mode);

// Takes a point of the standard orientation to the map as read, through the
// map's matrix entry: use 2 inverted, use 1 forward; no matrix (index -1) or
// any other use leaves the point alone.
void apply_map_matrix(double& x, double& y, double& z, MatrixSet& set, const MapRecord& map);

// Writes the inverse transformation of entry i into the scratch entry.
void matrixinv(MatrixSet& set, int i);

// Scratch rot = rot of entry a x rot of entry b; scratch vec is untouched.
void multiplymtrix(MatrixSet& set, int a, int b);

using SquareMatrix = std::vector<std::vector<double>>;

// LU decomposition in place (Crout, implicit partial pivoting). indx gets the
// row permutation, d its parity. A row of zeros ends the run (code 55); any
// other singular matrix goes through with a tiny pivot.
void ludcmp(SquareMatrix& a, std::vector<int>& indx, double& d);

// Solves A x = b with the decomposition of ludcmp; b becomes x.
void lubksb(const SquareMatrix& lu, const std::vector<int>& indx, std::vector<double>& b);

// y = a^-1.
void invmatrix(const SquareMatrix& a, SquareMatrix& y);

// theta, phi, kappa of entry i from its rot.
void std_mat2polar_rot(MatrixSet& set, int polar, int i);

// rot of entry i from its theta, phi, kappa.
void polar_rot2std_mat(MatrixSet& set, int polar, int i);

void printmatrix(std::FILE* out, const MatrixSet& set, int i);

}  // namespace talvex
