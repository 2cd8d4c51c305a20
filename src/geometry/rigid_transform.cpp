#include "geometry/rigid_transform.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"

namespace talvex {

namespace {

// A pivot that is exactly zero is replaced by this, so that a singular
// matrix still gives a (huge but finite) result.
constexpr double TINY_PIVOT = 1e-10;

using Mat3 = double[3][3];

// LU decomposition of a in place (Crout, implicit partial pivoting): indx
// gets the row permutation. The caller has made sure no row is all zeros.
void lu_decompose(Mat3& a, int (&indx)[3]) {
    double vv[3];
    for (int i = 0; i < 3; ++i) {
        double big = 0.0;
        for (int j = 0; j < 3; ++j) big = std::fabs(a[i][j]) > big ? std::fabs(a[i][j]) : big;
        vv[i] = 1.0 / big;
    }
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < 3; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double dum = vv[i] * std::fabs(sum);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < 3; ++k) {
                const double t = a[imax][k];
                a[imax][k] = a[j][k];
                a[j][k] = t;
            }
            vv[imax] = vv[j];
        }
        indx[j] = imax;
        if (a[j][j] == 0.0) a[j][j] = TINY_PIVOT;
        const double dum = 1.0 / a[j][j];
        for (int i = j + 1; i < 3; ++i) a[i][j] *= dum;
    }
}

// Solves A x = b with the decomposition of lu_decompose; b becomes x.
void lu_solve(const Mat3& lu, const int (&indx)[3], double (&b)[3]) {
    int ii = -1;  // first non-zero element of b: the leading zeros need no work
    for (int i = 0; i < 3; ++i) {
        const int ip = indx[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (ii >= 0) {
            for (int j = ii; j < i; ++j) sum -= lu[i][j] * b[j];
        } else if (sum != 0.0) {
            ii = i;
        }
        b[i] = sum;
    }
    for (int i = 2; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < 3; ++j) sum -= lu[i][j] * b[j];
        b[i] = sum / lu[i][i];
    }
}

}  // namespace

void refuse_singular_matrix() {
    print_refusal("Singular matrix in routine ludcmp\n");
    error_exit(55);
}

bool RigidTransform::invertible() const {
    for (const auto& row : rot) {
        double big = 0.0;
        for (double v : row) big = std::fabs(v) > big ? std::fabs(v) : big;
        if (big == 0.0) return false;
    }
    return true;
}

RigidTransform RigidTransform::inverse() const {
    if (!invertible()) refuse_singular_matrix();
    Mat3 lu;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) lu[r][c] = rot[r][c];
    int indx[3];
    lu_decompose(lu, indx);
    RigidTransform inv;
    for (int j = 0; j < 3; ++j) {
        double b[3] = {0.0, 0.0, 0.0};
        b[j] = 1.0;
        lu_solve(lu, indx, b);
        for (int r = 0; r < 3; ++r) inv.rot[r][j] = b[r];
    }
    const Vec3 t = inv.rotate({vec[0], vec[1], vec[2]});
    inv.vec[0] = -t.x;
    inv.vec[1] = -t.y;
    inv.vec[2] = -t.z;
    return inv;
}

RigidTransform RigidTransform::rotation_only() const {
    RigidTransform r = *this;
    for (double& t : r.vec) t = 0.0;
    return r;
}

RigidTransform RigidTransform::recentred(const Vec3& c) const {
    RigidTransform moved = *this;
    const Vec3 turned = rotate(c);
    moved.vec[0] += turned.x - c.x;
    moved.vec[1] += turned.y - c.y;
    moved.vec[2] += turned.z - c.z;
    return moved;
}

RotationCheck RigidTransform::rotation_check() const {
    RotationCheck check;
    const double(&r)[3][3] = rot;
    check.det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    Mat3 g;  // R^T R
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g[i][j] = r[0][i] * r[0][j] + r[1][i] * r[1][j] + r[2][i] * r[2][j];
    const double mean_square = (g[0][0] + g[1][1] + g[2][2]) / 3.0;
    check.scale = std::sqrt(mean_square);
    if (mean_square == 0.0) {
        check.fault = RotationFault::ZERO;
        return check;
    }
    if (!std::isfinite(mean_square) || !std::isfinite(check.det)) {
        check.fault = RotationFault::DISTORTED;
        return check;
    }
    // How far R^T R is from s^2 I (relative) and from I.
    double off_scaled = 0.0, off_unit = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double unit = i == j ? 1.0 : 0.0;
            off_scaled = std::max(off_scaled, std::fabs(g[i][j] / mean_square - unit));
            off_unit = std::max(off_unit, std::fabs(g[i][j] - unit));
        }
    }
    if (std::fabs(check.det) < ROTATION_TOLERANCE * mean_square * check.scale)
        check.fault = RotationFault::SINGULAR;
    else if (off_scaled > ROTATION_TOLERANCE)
        check.fault = RotationFault::DISTORTED;
    else if (check.det < 0.0)
        check.fault = RotationFault::MIRROR;
    else if (off_unit > ROTATION_TOLERANCE || std::fabs(check.det - 1.0) > ROTATION_TOLERANCE)
        check.fault = RotationFault::SCALED;
    return check;
}

RigidTransform compose(const RigidTransform& after, const RigidTransform& first) {
    RigidTransform c;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            c.rot[r][k] = after.rot[r][0] * first.rot[0][k] + after.rot[r][1] * first.rot[1][k] +
                          after.rot[r][2] * first.rot[2][k];
    c.vec[0] = first.vec[0];
    c.vec[1] = first.vec[1];
    c.vec[2] = first.vec[2];
    after.apply(c.vec[0], c.vec[1], c.vec[2]);
    return c;
}

}  // namespace talvex
