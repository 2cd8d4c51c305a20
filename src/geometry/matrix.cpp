#include "geometry/matrix.h"

#include <cmath>

#include "core/verbosity.h"
#include "geometry/polar.h"

namespace talvex {

namespace {


// Below this an element counts as zero: rotations about the pole of the
// polar convention are recognised only in matrices written exactly.
constexpr double POLE_EPS = 1e-10;

// Rounding of the input may push a cosine past +-1.
double clamp_unit(double c) { return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c); }

// Polar angles of the direction (x, y, z), of any length. Theta is the
// angle between the parts along and across the pole, which needs no
// normalisation. Dividing the part along the pole by 2 sin(kappa) instead
// puts an axis near the pole up to 0.08 degrees off when the matrix was read
// with six decimals and so is not quite orthonormal.
void direction_angles(PolarConvention polar, double x, double y, double z, double& theta, double& phi) {
    if (polar == PolarConvention::FROM_Y) {
        theta = std::atan2(std::sqrt(x * x + z * z), y) * RAD2DEG;
        phi = std::atan2(-z, x) * RAD2DEG;
    } else {
        theta = std::atan2(std::sqrt(y * y + z * z), x) * RAD2DEG;
        phi = std::atan2(z, y) * RAD2DEG;
    }
}

// Axis direction (not normalised, either sign) of a rotation by about 180
// degrees. Its symmetric part less c I, with c the cosine of the angle, is
// (1 - c) n n^T; of its columns, the multiples (1 - c) n_j n, the one with
// the largest diagonal element is least disturbed by rounding of the input.
// Reading the axis from one fixed row instead gives a wrong phi for an axis
// nearly perpendicular to that row's direction.
Vec3 twofold_axis(const double (&R)[3][3], double cos_kappa) {
    const double c = clamp_unit(cos_kappa);
    double S[3][3];
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) S[r][q] = (R[r][q] + R[q][r]) / 2.0 - (r == q ? c : 0.0);
    int j = 0;
    for (int q = 1; q < 3; ++q)
        if (S[q][q] > S[j][j]) j = q;
    return {S[0][j], S[1][j], S[2][j]};
}

void print_row(std::FILE* out, double a, double b, double c) {
    std::fprintf(out, "  %15.12f %15.12f %15.12f\n", a, b, c);
}

}  // namespace

RigidTransform as_used(const MatrixEntry& m) {
    if (m.use == MatrixUse::INVERTED) return m.transform.inverse();
    if (m.use == MatrixUse::FORWARD) return m.transform;
    return RigidTransform::identity();
}

void set_polar_angles(MatrixEntry& m, PolarConvention polar, int i) {
    const double (&R)[3][3] = m.transform.rot;

    // The rotation angle from the trace alone, acos((trace - 1) / 2), loses
    // half its digits near 180 degrees: a two-fold read with six decimals
    // comes out up to 0.06 degrees short. The antisymmetric part carries
    // 2 sin(kappa) times the axis; together with the trace the angle is
    // exact to the precision of the input at any angle.
    const double cos_kappa = (R[0][0] + R[1][1] + R[2][2] - 1.0) / 2.0;
    const double ax = R[2][1] - R[1][2];
    const double ay = R[0][2] - R[2][0];
    const double az = R[1][0] - R[0][1];
    const double sin_kappa = std::sqrt(ax * ax + ay * ay + az * az) / 2.0;
    const double kappa_rad = std::atan2(sin_kappa, cos_kappa);
    m.kappa = kappa_rad * RAD2DEG;

    if (tracing())
        std::printf("index %d 00: %16.12f 11 %16.12f 22 %16.12f\n"
                    " Cos(Kapa) %20.16f arcCos(Kapa) %16.12f Kapa %18.12f\n",
                    i, R[0][0], R[1][1], R[2][2], cos_kappa, kappa_rad, m.kappa);

    if (std::fabs(m.kappa) < POLE_EPS) {
        m.theta = 0.0;
        m.phi = 0.0;
    } else {
        // A rotation about the pole of the convention, written exactly.
        bool about_pole;
        if (polar == PolarConvention::FROM_Y) {
            about_pole = std::fabs(R[0][1]) < POLE_EPS && std::fabs(R[1][0]) < POLE_EPS &&
                         std::fabs(R[1][2]) < POLE_EPS && std::fabs(R[2][1]) < POLE_EPS;
        } else {
            about_pole = std::fabs(R[0][1]) < POLE_EPS && std::fabs(R[0][2]) < POLE_EPS &&
                         std::fabs(R[1][0]) < POLE_EPS && std::fabs(R[2][0]) < POLE_EPS;
        }
        const double pole_diagonal = polar == PolarConvention::FROM_Y ? R[1][1] : R[0][0];
        if (about_pole) {
            if (std::fabs(pole_diagonal - 1.0) < POLE_EPS) {
                m.theta = 0.0;
                m.phi = polar == PolarConvention::FROM_Y ? 270.0 : 90.0;
            } else if (std::fabs(pole_diagonal + 1.0) < POLE_EPS) {
                // A two-fold perpendicular to the pole; of its two
                // directions the one with phi in [0, 180).
                const Vec3 n = twofold_axis(R, cos_kappa);
                m.theta = 90.0;
                m.phi = (polar == PolarConvention::FROM_Y ? std::atan2(-n.z, n.x) : std::atan2(n.z, n.y)) * RAD2DEG;
                if (m.phi < 0.0) m.phi += 180.0;
                if (m.phi >= 180.0) m.phi -= 180.0;
            }
            // Anything else is no rotation; theta and phi stay as they were.
        } else if (std::fabs(m.kappa - 180.0) >= ANGLE_PRECISION) {
            direction_angles(polar, ax, ay, az, m.theta, m.phi);
        } else {
            // A two-fold, or a rotation read a little short of one: its
            // antisymmetric part is too small to carry the axis. Of the two
            // directions the one on the side of the pole.
            Vec3 n = twofold_axis(R, cos_kappa);
            if ((polar == PolarConvention::FROM_Y ? n.y : n.x) < 0.0) n = {-n.x, -n.y, -n.z};
            direction_angles(polar, n.x, n.y, n.z, m.theta, m.phi);
        }
        if (tracing()) {
            std::printf("Polar Angles Origin:\n");
            std::printf("%f %f %f\n", m.theta, m.phi, m.kappa);
        }
    }
    while (m.theta < 0.0) m.theta += 360.0;
    while (m.phi < 0.0) m.phi += 360.0;
    while (m.kappa < 0.0) m.kappa += 360.0;
}

void print_matrix(std::FILE* out, const MatrixEntry& m, int i) {
    std::fprintf(out, "Matrix No. %d\n", i);
    std::fprintf(out, "Rotation: \n");
    for (int r = 0; r < 3; ++r) print_row(out, m.transform.rot[r][0], m.transform.rot[r][1], m.transform.rot[r][2]);
    std::fprintf(out, "Translation: \n");
    print_row(out, m.transform.vec[0], m.transform.vec[1], m.transform.vec[2]);
    std::fprintf(out, "Polar angles (Theta, Phi, Kapa):\n");
    print_row(out, m.theta, m.phi, m.kappa);
}

}  // namespace talvex
