// The entries of a matrix file: the skew matrix, the NCS operators and the
// matrices that place each map onto the atomic model, each a rigid
// transformation applied forward, inverted or not at all; its rotation
// converted to polar rotation angles (axis direction and angle) and back, and
// printed. Angles are degrees.
#pragma once

#include <cstdio>
#include <vector>

#include "core/run_options.h"
#include "geometry/rigid_transform.h"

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
    RigidTransform transform;  // as the file gives it
    double theta = 0.0;        // rotation axis under the run's polar convention
    double phi = 0.0;
    double kappa = 0.0;        // rotation angle about that axis, 0..180
};

using MatrixSet = std::vector<MatrixEntry>;

// The transformation an entry's use says: its own (FORWARD), its inverse
// (INVERTED; a rotation with a row of zeros ends the run, code 55), or the
// identity (UNUSED).
RigidTransform as_used(const MatrixEntry& m);

// theta, phi and kappa of the entry from its rot; number names the entry in
// the trace.
void set_polar_angles(MatrixEntry& m, PolarConvention polar, int number);

// The entry under "Matrix No. number": rotation, translation, polar angles.
void print_matrix(std::FILE* out, const MatrixEntry& m, int number);

}  // namespace talvex
