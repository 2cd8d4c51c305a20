// The particle centre the NCS operators imply, and the operators moved so
// that they turn about the origin. Every operator of a particle fixes its
// centre c (R c + t = c); a model deposited in a map's frame has its centre
// at the box's middle, one from a standardised database at the origin.
// Moving the model by -c brings either to the origin, where the radial
// sampling starts; the operators then become (R, t + R c - c).
#pragma once

#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "geometry/polar.h"

namespace talvex {

// The operators must fix one point to within this (A) for it to be taken
// for the particle's centre.
constexpr double CENTRE_TOLERANCE = 0.5;

// What the operators in use say about the centre.
struct FixedPoint {
    enum Kind {
        NO_OPERATOR,  // no operator in use
        NOT_ONE,      // they turn about one axis at most: a line (or all space) is fixed, not one point
        POINT,        // c, which every operator moves by at most CENTRE_TOLERANCE
        NO_COMMON,    // the least-squares point, which operator `worst_operator` moves too far
    } kind = NO_OPERATOR;
    Vec3 c{0.0, 0.0, 0.0};
    double worst = 0.0;       // the largest |R c + t - c| over the operators in use, A
    int worst_operator = 0;   // its number, from 1 in the order of the file
    int operators = 0;        // operators in use
};

// The point the operators in use fix, by least squares over all of them:
// the c that minimises the sum of |R c + t - c|^2, the solution of
// sum (I - R)^T (I - R) c = sum (I - R)^T t. Operators not in use are left
// out.
FixedPoint common_fixed_point(const Matrices& m);

// How far an operator moves the point: |R c + t - c|, A.
double displacement(const MatrixEntry& op, const Vec3& c);

// The largest displacement of c by the operators in use, and the number
// (from 1) of the operator that gives it (0 when none is in use).
double worst_displacement(const Matrices& m, const Vec3& c, int& worst_operator);

// The operators (all, in use or not) for a model moved by -c: each
// translation becomes t + R c - c, the rotations and their angles stay. The
// skew matrix, applied after the operators, keeps its rotation and loses its
// translation: the particle's centre stays at the origin. Map matrices are
// left as they are.
void recentre_operators(Matrices& m, const Vec3& c);

}  // namespace talvex
