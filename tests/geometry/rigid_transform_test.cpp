/*
 * Exercises a rigid transformation made of a 3x3 matrix `rot` and a translation `vec`: applying it
 * to points, rotating, inverting, composing, recentring, dropping the translation and classifying
 * the matrix as a rotation. Transforms built by hand are checked to 1e-12. Separate reference
 * routines (a pivoting LU decomposition with back-substitution, and written-out products) are
 * compared bit for bit with the type over 400 operators drawn from a seeded `Stream`. Singular
 * matrices are checked for the fatal exit code and message, or, when only rank-deficient, for
 * finite output.
 */
#include "geometry/rigid_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/verbosity.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::fatal_code;
using talvex_test::Stream;

namespace {

// Copies a literal matrix and translation into a transform; `rot[i][j]` is row i, column j of the
// brace-initialised rows.
RigidTransform with(const double (&rot)[3][3], Vec3 t) {
    RigidTransform m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.rot[i][j] = rot[i][j];
    m.vec[0] = t.x;
    m.vec[1] = t.y;
    m.vec[2] = t.z;
    return m;
}

// Absolute tolerance of 1e-12 per component; `what` labels which check failed.
void expect_near(const Vec3& a, const Vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.z, b.z, 1e-12) << what;
}

// Trace: `rot` takes (1,0,0) to (0,1,0), and adding (1,2,3) gives (1,3,3). The inverse matrix is
// the transpose, and its translation is -(R^T t) = -(2,-1,3) = (-2,1,-3).
TEST(RigidTransform, ForwardRotationAndInverse) {
    // 90 degrees about +Z, then a shift.
    const RigidTransform m = with({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {1, 2, 3});
    const RigidTransform inv = m.inverse();
    expect_near(m.apply({1, 0, 0}), {1, 3, 3}, "forward");
    expect_near(m.rotate({1, 0, 0}), {0, 1, 0}, "rotation");
    expect_near(inv.apply({1, 3, 3}), {1, 0, 0}, "inverse");
    expect_near(inv.rotate({0, 1, 0}), {1, 0, 0}, "inverse rotation");
    // rot^-1 and -rot^-1 vec.
    const double inverse[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv.rot[i][j], inverse[i][j], 1e-12);
    expect_near({inv.vec[0], inv.vec[1], inv.vec[2]}, {-2, 1, -3}, "inverse translation");
    expect_near(RigidTransform::identity().apply({4, -5, 6}), {4, -5, 6}, "identity");
}

// compose(a, b) moves a point as b and then a do; the translations go along.
TEST(RigidTransform, ComposeIsOneAfterTheOther) {
    // Both matrices hold only 0 and ±1 and the translations are integers, so every product and sum
    // below is exact and `EXPECT_EQ` can compare doubles.
    const RigidTransform about_z = with({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {5, 0, 0});
    const RigidTransform about_x = with({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {0, 0, -7});
    const RigidTransform zx = compose(about_z, about_x);
    // R_z times R_x worked out by row: row 0 of R_z picks minus row 1 of R_x, which is (0,0,1);
    // rows 1 and 2 pick rows 0 and 2 of R_x.
    const double z_times_x[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(zx.rot[i][j], z_times_x[i][j]) << i << j;
    for (const Vec3& p : {Vec3{1, 2, 3}, Vec3{-4, 0, 9}}) {
        // `zx` must match applying `about_x` first and then `about_z`, so `compose(a, b)` means a
        // after b.
        const Vec3 a = zx.apply(p), b = about_z.apply(about_x.apply(p));
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
    }
    // A transformation after its inverse is the identity.
    const RigidTransform back = compose(about_z.inverse(), about_z);
    expect_near(back.apply({3, -1, 8}), {3, -1, 8}, "inverse after");
}

// Reference routines written apart from the type: an LU decomposition on
// vectors of vectors, the products written out by hand. Every page depends
// on the transformation's results to the last bit, so these must agree bit
// for bit.
using SquareMatrix = std::vector<std::vector<double>>;

// In-place Crout LU decomposition with implicit scaling: `vv[i]` is 1 over the largest magnitude
// in row i, and pivots are chosen by the scaled magnitude. Whole rows are swapped, and `indx[j]`
// records which row was swapped into place j. Each row must hold a non-zero entry, or `big` stays
// 0.
void reference_ludcmp(SquareMatrix& a, std::vector<int>& indx) {
    const int n = static_cast<int>(a.size());
    std::vector<double> vv(n);
    indx.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) big = std::fabs(a[i][j]) > big ? std::fabs(a[i][j]) : big;
        vv[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        // Entries above the diagonal in column j, using the columns already reduced to the left.
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        // Diagonal and lower entries of column j. `>=` keeps the last of equally scaled
        // candidates, and the type must make the same choice to match bit for bit.
        for (int i = j; i < n; ++i) {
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
            // Only `vv[imax]` needs the value moved out of place j, because row j is finished
            // after this column.
            a[imax].swap(a[j]);
            vv[imax] = vv[j];
        }
        indx[j] = imax;
        // A zero pivot becomes 1e-10, so rank-deficient matrices still produce finite factors
        // instead of dividing by zero.
        if (a[j][j] == 0.0) a[j][j] = 1e-10;
        const double dum = 1.0 / a[j][j];
        // Divides the entries below the diagonal by the pivot, turning them into the multipliers
        // of L.
        for (int i = j + 1; i < n; ++i) a[i][j] *= dum;
    }
}

// Solves LU x = b in place. The forward pass applies the recorded row swaps in order, and `ii`
// skips the leading zeros of b until the first non-zero. The backward pass divides by U's
// diagonal.
void reference_lubksb(const SquareMatrix& lu, const std::vector<int>& indx, std::vector<double>& b) {
    const int n = static_cast<int>(lu.size());
    int ii = -1;
    for (int i = 0; i < n; ++i) {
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
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= lu[i][j] * b[j];
        b[i] = sum / lu[i][i];
    }
}

// q = R p + t, summed term by term left to right and then adding the translation; this order of
// additions is what the type must reproduce bit for bit.
void reference_move_point(const RigidTransform& m, double& x, double& y, double& z) {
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

// Builds the inverse column by column by solving against the unit vectors. The translation is
// -(R^-1 t), so the inverse undoes the transform exactly.
RigidTransform reference_inverse(const RigidTransform& m) {
    SquareMatrix a(3, std::vector<double>(3));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = m.rot[r][c];
    std::vector<int> indx;
    reference_ludcmp(a, indx);
    RigidTransform inv;
    for (int j = 0; j < 3; ++j) {
        std::vector<double> b(3, 0.0);
        b[j] = 1.0;
        reference_lubksb(a, indx, b);
        for (int r = 0; r < 3; ++r) inv.rot[r][j] = b[r];
    }
    double t[3];
    for (int r = 0; r < 3; ++r) t[r] = inv.rot[r][0] * m.vec[0] + inv.rot[r][1] * m.vec[1] + inv.rot[r][2] * m.vec[2];
    for (int r = 0; r < 3; ++r) inv.vec[r] = -t[r];
    return inv;
}

// rot = map.rot × ncs.rot and vec = map.rot × ncs.vec + map.vec, so the result applies `ncs` first
// and then `map`.
RigidTransform reference_composition(const RigidTransform& map, const RigidTransform& ncs) {
    RigidTransform c;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            c.rot[r][k] = map.rot[r][0] * ncs.rot[0][k] + map.rot[r][1] * ncs.rot[1][k] + map.rot[r][2] * ncs.rot[2][k];
        c.vec[r] = map.rot[r][0] * ncs.vec[0] + map.rot[r][1] * ncs.vec[1] + map.rot[r][2] * ncs.vec[2] + map.vec[r];
    }
    return c;
}

// A rotation about a random axis read with six decimals, or (odd k) any
// matrix with some elements zero, so that the pivoting is exercised; a
// translation of a particle's size.
RigidTransform random_operator(Stream& s, int k) {
    RigidTransform m;
    if (k % 2 == 0) {
        // Axis from polar angles `theta` and `phi`, turned by `kappa` using the axis–angle matrix.
        // Rounding to six decimals leaves the result slightly non-orthogonal, as read-in matrices
        // are.
        const double theta = s.next(0, 180) * DEG2RAD, phi = s.next(0, 360) * DEG2RAD, kappa = s.next(0, 360) * DEG2RAD;
        const double x = std::cos(theta), y = std::sin(theta) * std::cos(phi), z = std::sin(theta) * std::sin(phi);
        const double c = std::cos(kappa), n = std::sin(kappa), t = 1 - c;
        const double r[3][3] = {{c + t * x * x, t * x * y - n * z, t * x * z + n * y},
                                {t * x * y + n * z, c + t * y * y, t * y * z - n * x},
                                {t * x * z - n * y, t * y * z + n * x, c + t * z * z}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m.rot[i][j] = std::round(r[i][j] * 1e6) / 1e6;
    } else {
        for (auto& row : m.rot)
            for (double& v : row) v = s.next(0, 1) < 0.3 ? 0.0 : s.next(-2, 2);
        // Over i, the columns (i + k) % 3 form a permutation, so each row and each column receives
        // one 0.5.
        for (int i = 0; i < 3; ++i) m.rot[i][(i + k) % 3] += 0.5;  // no row of zeros
    }
    // Translations from `s.next(-200, 200)`; `m` has no other initialiser shown, so each element
    // is set here.
    for (double& v : m.vec) v = s.next(-200, 200);
    return m;
}

// Exact double equality; a failure names the row and column.
void expect_same_bits(const RigidTransform& a, const RigidTransform& b, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(a.rot[i][j], b.rot[i][j]) << what << " rot " << i << j;
        EXPECT_EQ(a.vec[i], b.vec[i]) << what << " vec " << i;
    }
}

TEST(RigidTransform, SameBitsAsTheReferenceRoutinesOnRandomOperators) {
    // Fixed seed 23, so every run draws the same operators and points. The draw order below is
    // part of the test: reordering the calls changes every later value.
    Stream s{23};
    for (int k = 0; k < 400; ++k) {
        // `k` and `k + 1` have opposite parity, so each pair mixes one rounded rotation with one
        // general pivoting matrix.
        const RigidTransform a = random_operator(s, k), b = random_operator(s, k + 1);
        const std::string what = "operator " + std::to_string(k);
        expect_same_bits(a.inverse(), reference_inverse(a), what + " inverse");
        expect_same_bits(compose(a, b), reference_composition(a, b), what + " composed");
        expect_same_bits(compose(a, b.inverse()), reference_composition(a, reference_inverse(b)), what + " with inverse");
        double x = s.next(-300, 300), y = s.next(-300, 300), z = s.next(-300, 300);
        const Vec3 moved = a.apply({x, y, z});
        // The reference overwrites `x`, `y` and `z`, so `moved` was computed from them beforehand.
        reference_move_point(a, x, y, z);
        EXPECT_EQ(moved.x, x) << what;
        EXPECT_EQ(moved.y, y) << what;
        EXPECT_EQ(moved.z, z) << what;
        // Re-centred on c: t + (R c - c), as the frame of --center had it.
        const Vec3 c{s.next(-200, 200), s.next(-200, 200), s.next(-200, 200)};
        RigidTransform recentred = a;
        const double p[3] = {c.x, c.y, c.z};
        // vec += R c − c, with the terms added in this order. For the transform checked at 259
        // this gives (10,-10,0) + (0,10,0) − (10,0,0) = (0,0,0).
        for (int r = 0; r < 3; ++r)
            recentred.vec[r] += a.rot[r][0] * p[0] + a.rot[r][1] * p[1] + a.rot[r][2] * p[2] - p[r];
        expect_same_bits(a.recentred(c), recentred, what + " recentred");
    }
}

TEST(RigidTransform, PivotingInverseAndSingularMatrices) {
    // The first pivot is zero: rows must be exchanged.
    const RigidTransform pivoting = with({{0, 2, 1}, {1, 0, 0}, {0, 0, 4}}, {0, 0, 0});
    const RigidTransform product = compose(pivoting, pivoting.inverse());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(product.rot[i][j], i == j ? 1.0 : 0.0, 1e-12) << i << j;

    // Holds QUIET verbosity for the rest of the test. The fatal message is still expected in
    // `out`, so it must appear even at that level.
    ScopedVerbosity quiet(QUIET);
    std::string out;
    const RigidTransform zero_row = with({{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}, {1, 1, 1});
    EXPECT_FALSE(zero_row.invertible());
    // A default-constructed transform must also report that it cannot be inverted.
    EXPECT_FALSE(RigidTransform{}.invertible());
    // `fatal_code` runs the lambda and returns the exit code, with the printed text in `out`; the
    // zero row stops the inverse with code 55.
    EXPECT_EQ(fatal_code([&] { zero_row.inverse(); }, &out), 55);
    EXPECT_EQ(out, "Singular matrix in routine ludcmp\nerror code 55\n");

    // Any other singular matrix goes through with a tiny pivot.
    const RigidTransform rank_two = with({{1, 2, 3}, {2, 4, 6}, {1, 1, 1}}, {0, 0, 0});
    EXPECT_TRUE(rank_two.invertible());
    RigidTransform inv;
    EXPECT_EQ(fatal_code([&] { inv = rank_two.inverse(); }, &out), 0);
    EXPECT_EQ(out, "");
    for (const auto& row : inv.rot)
        for (double v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST(RigidTransform, RotationOnlyAndRecentredOnAFixedPoint) {
    // 90 degrees about an axis through c = (10, 0, 0): it fixes c.
    const RigidTransform about_c = with({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {10, -10, 0});
    expect_near(about_c.apply({10, 0, 0}), {10, 0, 0}, "fixes c");
    const RigidTransform centred = about_c.recentred({10, 0, 0});
    expect_near(centred.apply({0, 0, 0}), {0, 0, 0}, "fixes the origin");
    // far = R(11,0,0) + t = (0,11,0) + (10,-10,0) = (10,1,0). The recentred transform must move
    // (1,0,0) to far − c = (0,1,0).
    const Vec3 far = about_c.apply({11, 0, 0});
    expect_near(centred.apply({1, 0, 0}), {far.x - 10, far.y, far.z}, "the same turn");
    // Keeps `rot` and leaves a zero translation.
    const RigidTransform turn = about_c.rotation_only();
    expect_near({turn.vec[0], turn.vec[1], turn.vec[2]}, {0, 0, 0}, "no translation");
    EXPECT_EQ(turn.rot[0][1], -1);
}

TEST(RigidTransform, ProperRotationsPassOthersAreNamed) {
    // 72 degrees about (0, 0.526, 0.851), as a file with six decimals has it.
    const double r[3][3] = {{0.309017, -0.809017, 0.5}, {0.809017, 0.5, 0.309017}, {-0.5, 0.309017, 0.809017}};
    struct Case {
        const char* what;
        double scale;      // times r
        int mirror_row;    // a row negated (-1 for none)
        double nudge;      // added to r[0][1]
        bool repeat_row;   // row 2 made row 1
        RotationFault fault;
    } cases[] = {
        {"six decimals", 1.0, -1, 0.0, false, RotationFault::NONE},
        {"rounding within 1e-3", 1.0, -1, 3e-4, false, RotationFault::NONE},
        {"scaled by 1.2", 1.2, -1, 0.0, false, RotationFault::SCALED},
        {"scaled by 0.99", 0.99, -1, 0.0, false, RotationFault::SCALED},
        {"all zero", 0.0, -1, 0.0, false, RotationFault::ZERO},
        {"mirror", 1.0, 2, 0.0, false, RotationFault::MIRROR},
        {"scaled mirror", 1.2, 0, 0.0, false, RotationFault::MIRROR},
        {"two equal rows", 1.0, -1, 0.0, true, RotationFault::SINGULAR},
        {"sheared", 1.0, -1, 0.05, false, RotationFault::DISTORTED},
    };
    for (const Case& c : cases) {
        RigidTransform m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m.rot[i][j] = c.scale * r[i][j] * (i == c.mirror_row ? -1.0 : 1.0);
        // A nudge of 3e-4 must still pass as a rotation, while one of 0.05 must count as
        // distorted.
        m.rot[0][1] += c.nudge;
        // Copying row 1 over row 2 makes the determinant zero, which is expected to be reported as
        // SINGULAR.
        if (c.repeat_row)
            for (int j = 0; j < 3; ++j) m.rot[2][j] = m.rot[1][j];
        const RotationCheck check = m.rotation_check();
        EXPECT_EQ(check.fault, c.fault) << c.what;
        // The scale is only checked for scaled and mirror faults. The scaled mirror expects +1.2,
        // so the reported scale carries no sign.
        if (c.fault == RotationFault::SCALED || c.fault == RotationFault::MIRROR) {
            EXPECT_NEAR(check.scale, c.scale, 1e-5) << c.what;
        }
    }
}

}  // namespace
