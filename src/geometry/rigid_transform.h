// A rigid transformation p -> R p + t: the skew matrix, the NCS operators
// and the map matrices are each one, and so is what the sampling applies to
// every point on its way into a map. R is a rotation as far as the file that
// gave it holds one (check_rotation says how far); distances in Angstrom.
#pragma once

#include "geometry/polar.h"

namespace talvex {

// A rotation read with six decimals is orthonormal to a few 1e-6; this
// leaves room for rounding and none for a scale or a shear.
constexpr double ROTATION_TOLERANCE = 1e-3;

// Why a matrix is not a proper rotation (R^T R = I, det R = +1, each to
// within ROTATION_TOLERANCE).
enum class RotationFault {
    NONE,
    ZERO,        // every element 0
    SINGULAR,    // det R (nearly) 0: it flattens space
    SCALED,      // s times a rotation, s not 1
    MIRROR,      // det R negative: a reflection, possibly scaled
    DISTORTED,   // none of these: its rows are not of one length or not at right angles
};

struct RotationCheck {
    RotationFault fault = RotationFault::NONE;
    double det = 0.0;
    double scale = 0.0;  // sqrt of the mean of the diagonal of R^T R
};

// Every product and sum below is written out in one order, the one every
// page is computed in: the same point comes out with the same bits
// whichever caller moves it.
struct RigidTransform {
    // All zero as made, as a matrix file's rows are before they are read;
    // identity() leaves every point where it is.
    double rot[3][3] = {};  // rot[row][column]
    double vec[3] = {};     // translation, Angstrom

    static RigidTransform identity() {
        RigidTransform t;
        for (int r = 0; r < 3; ++r) t.rot[r][r] = 1.0;
        return t;
    }

    // R p + t, in place: each row's three products summed left to right,
    // then the translation added.
    void apply(double& x, double& y, double& z) const {
        const double q0 = rot[0][0] * x + rot[0][1] * y + rot[0][2] * z + vec[0];
        const double q1 = rot[1][0] * x + rot[1][1] * y + rot[1][2] * z + vec[1];
        const double q2 = rot[2][0] * x + rot[2][1] * y + rot[2][2] * z + vec[2];
        x = q0;
        y = q1;
        z = q2;
    }
    Vec3 apply(const Vec3& p) const {
        Vec3 q = p;
        apply(q.x, q.y, q.z);
        return q;
    }

    // R p: the translation left out.
    Vec3 rotate(const Vec3& p) const {
        return {rot[0][0] * p.x + rot[0][1] * p.y + rot[0][2] * p.z,
                rot[1][0] * p.x + rot[1][1] * p.y + rot[1][2] * p.z,
                rot[2][0] * p.x + rot[2][1] * p.y + rot[2][2] * p.z};
    }

    // False when a row of R is all zeros: the one matrix the inversion
    // refuses (any other singular matrix goes through with a tiny pivot).
    bool invertible() const;

    // R^-1 and -R^-1 t, R^-1 by LU decomposition with implicit partial
    // pivoting. A matrix that is not invertible() ends the run (code 55).
    RigidTransform inverse() const;

    // The rotation alone, the translation 0.
    RigidTransform rotation_only() const;

    // The same turn for points moved by -c: R, and t + (R c - c). A
    // transformation that fixes c fixes the origin after.
    RigidTransform recentred(const Vec3& c) const;

    // How far R is from a proper rotation.
    RotationCheck rotation_check() const;
};

// p -> after(first(p)): R_after R_first, and R_after t_first + t_after.
RigidTransform compose(const RigidTransform& after, const RigidTransform& first);

// The refusal of a matrix that has no inverse (code 55).
[[noreturn]] void refuse_singular_matrix();

}  // namespace talvex
