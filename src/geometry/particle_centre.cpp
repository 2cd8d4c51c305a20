#include "geometry/particle_centre.h"

#include <algorithm>
#include <cmath>

namespace talvex {

namespace {

// Below this fraction of the largest eigenvalue of sum (I - R)^T (I - R), a
// direction is one that every operator leaves alone: the operators turn
// about one common axis (or not at all) and fix a whole line. A group that
// turns about two axes gives at least a few per cent; six decimals of
// rounding leave about 1e-12.
constexpr double LINE_FRACTION = 1e-6;

using Mat3 = double[3][3];

// Eigenvalues (w) and eigenvectors (columns of v) of the symmetric a, by
// Jacobi rotations; a is destroyed.
void symmetric_eigen(Mat3& a, double (&w)[3], Mat3& v) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) v[r][c] = r == c ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (off == 0.0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    for (int k = 0; k < 3; ++k) w[k] = a[k][k];
}

bool in_use(const MatrixEntry& op) { return op.use == MatrixUse::FORWARD; }

}  // namespace

double displacement(const MatrixEntry& op, const Vec3& c) {
    const Vec3 p = op.transform.apply(c);
    return std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + (p.z - c.z) * (p.z - c.z));
}

double worst_displacement(const Matrices& m, const Vec3& c, int& worst_operator) {
    double worst = 0.0;
    worst_operator = 0;
    for (int q = 0; q < m.ncs_n; ++q) {
        const MatrixEntry& op = m.ncs_operator(q);
        if (!in_use(op)) continue;
        const double d = displacement(op, c);
        if (worst_operator == 0 || d > worst) {
            worst = d;
            worst_operator = q + 1;
        }
    }
    return worst;
}

FixedPoint common_fixed_point(const Matrices& m) {
    FixedPoint f;
    Mat3 a = {};
    double b[3] = {};
    for (int q = 0; q < m.ncs_n; ++q) {
        const MatrixEntry& op = m.ncs_operator(q);
        if (!in_use(op)) continue;
        ++f.operators;
        Mat3 d;  // I - R
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) d[r][c] = (r == c ? 1.0 : 0.0) - op.transform.rot[r][c];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) a[r][c] += d[k][r] * d[k][c];
            for (int k = 0; k < 3; ++k) b[r] += d[k][r] * op.transform.vec[k];
        }
    }
    if (f.operators == 0) return f;

    double w[3];
    Mat3 v;
    symmetric_eigen(a, w, v);
    const double largest = std::max({w[0], w[1], w[2]});
    const double smallest = std::min({w[0], w[1], w[2]});
    if (!(largest > 0.0) || smallest < LINE_FRACTION * largest) {
        f.kind = FixedPoint::NOT_ONE;
        return f;
    }
    // c = V diag(1/w) V^T b
    double c[3] = {};
    for (int k = 0; k < 3; ++k) {
        const double along = (v[0][k] * b[0] + v[1][k] * b[1] + v[2][k] * b[2]) / w[k];
        for (int r = 0; r < 3; ++r) c[r] += along * v[r][k];
    }
    f.c = {c[0], c[1], c[2]};
    f.worst = worst_displacement(m, f.c, f.worst_operator);
    f.kind = f.worst <= CENTRE_TOLERANCE ? FixedPoint::POINT : FixedPoint::NO_COMMON;
    return f;
}

void recentre_operators(Matrices& m, const Vec3& c) {
    for (int q = 0; q < m.ncs_n; ++q) {
        MatrixEntry& op = m.entries.at(static_cast<size_t>(m.operator_slot(q)));
        op.transform = op.transform.recentred(c);
    }
    if (m.skew_n == 1) m.entries.at(0).transform = m.entries.at(0).transform.rotation_only();
}

}  // namespace talvex
