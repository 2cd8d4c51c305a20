#include "geometry/particle_centre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/verbosity.h"

using namespace talvex;

namespace {

const std::string DATA = TALVEX_TEST_DATA;

Matrices read_def(const std::string& name) {
    RunOptions options = run_options_template();
    options.matrix_file = "ncs.def";
    std::FILE* f = std::fopen((DATA + "/" + name).c_str(), "r");
    EXPECT_NE(f, nullptr) << name;
    ScopedVerbosity quiet(QUIET);
    Matrices m = read_matrices(f, options);
    std::fclose(f);
    return m;
}

// The operators of a particle centred at the origin, for the same particle
// with its centre at c: x -> R (x - c) + t + c.
void move_particle(Matrices& m, const Vec3& c) {
    const double p[3] = {c.x, c.y, c.z};
    for (int q = 0; q < m.ncs_n; ++q) {
        MatrixEntry& op = m.entries[static_cast<size_t>(m.operator_slot(q))];
        for (int r = 0; r < 3; ++r)
            op.transform.vec[r] += p[r] - (op.transform.rot[r][0] * p[0] + op.transform.rot[r][1] * p[1] + op.transform.rot[r][2] * p[2]);
    }
}

// As a PDB file writes them: rotations with six decimals, translations with five.
void round_as_biomt(Matrices& m) {
    for (int q = 0; q < m.ncs_n; ++q) {
        MatrixEntry& op = m.entries[static_cast<size_t>(m.operator_slot(q))];
        for (auto& row : op.transform.rot)
            for (double& v : row) v = std::round(v * 1e6) / 1e6;
        for (double& v : op.transform.vec) v = std::round(v * 1e5) / 1e5;
    }
}

// The exact icosahedral operators, turning about the origin itself (the
// file's translations, below 1e-5 A, put 3R0R's centre 0.004 A off it).
Matrices exact_about_origin() {
    Matrices m = read_def("3r0r_ncs_ideal.def");
    for (int q = 0; q < m.ncs_n; ++q)
        for (double& v : m.entries[static_cast<size_t>(m.operator_slot(q))].transform.vec) v = 0.0;
    return m;
}

const Vec3 BOX_CENTRE{177.3, 166.8, 196.1};

void expect_near(const Vec3& a, const Vec3& b, double within) {
    EXPECT_NEAR(a.x, b.x, within);
    EXPECT_NEAR(a.y, b.y, within);
    EXPECT_NEAR(a.z, b.z, within);
}

TEST(FixedPoint, ExactOperatorsGiveTheCentreTheyTurnAbout) {
    Matrices m = exact_about_origin();
    ASSERT_EQ(m.ncs_n, 60);
    FixedPoint at_origin = common_fixed_point(m);
    EXPECT_EQ(at_origin.kind, FixedPoint::POINT);
    EXPECT_EQ(at_origin.operators, 60);
    expect_near(at_origin.c, {0.0, 0.0, 0.0}, 1e-9);
    move_particle(m, BOX_CENTRE);
    const FixedPoint f = common_fixed_point(m);
    ASSERT_EQ(f.kind, FixedPoint::POINT);
    expect_near(f.c, BOX_CENTRE, 1e-6);
    EXPECT_LT(f.worst, 1e-6);
}

// Six decimals of rotation against translations of a few hundred A: each
// operator is off by about 1e-4 A, the least-squares point by less.
TEST(FixedPoint, RoundedOperatorsOfDepositedEntries) {
    Matrices moved = read_def("3r0r_ncs.def");
    move_particle(moved, BOX_CENTRE);
    round_as_biomt(moved);
    const FixedPoint f = common_fixed_point(moved);
    ASSERT_EQ(f.kind, FixedPoint::POINT);
    expect_near(f.c, BOX_CENTRE, 0.01);
    EXPECT_LT(f.worst, 0.01);

    // 1F2N's BIOMT records, in the crystal frame.
    const FixedPoint crystal = common_fixed_point(read_def("1f2n_ncs.def"));
    ASSERT_EQ(crystal.kind, FixedPoint::POINT);
    expect_near(crystal.c, {72.208, -0.023, 72.592}, 0.002);
    EXPECT_LT(crystal.worst, 0.01);
}

TEST(FixedPoint, OperatorsWithoutOneCommonPoint) {
    // One operator of the 60 moved 2 A along x: the others still agree, and
    // that one is named.
    Matrices m = read_def("3r0r_ncs_ideal.def");
    m.entries[static_cast<size_t>(m.operator_slot(6))].transform.vec[0] += 2.0;
    const FixedPoint off = common_fixed_point(m);
    EXPECT_EQ(off.kind, FixedPoint::NO_COMMON);
    EXPECT_EQ(off.worst_operator, 7);
    EXPECT_GT(off.worst, CENTRE_TOLERANCE);

    // An operator not in use is left out, however far it moves the centre.
    m.entries[static_cast<size_t>(m.operator_slot(6))].use = MatrixUse::UNUSED;
    const FixedPoint without = common_fixed_point(m);
    EXPECT_EQ(without.kind, FixedPoint::POINT);
    EXPECT_EQ(without.operators, 59);

    // Operators about one axis fix the whole axis: no one point. The first
    // five of 3R0R are the identity and four turns about one five-fold.
    Matrices five = read_def("3r0r_five_ops.def");
    ASSERT_EQ(five.ncs_n, 5);
    EXPECT_EQ(common_fixed_point(five).kind, FixedPoint::NOT_ONE);
    five.ncs_n = 1;  // the identity alone fixes every point
    EXPECT_EQ(common_fixed_point(five).kind, FixedPoint::NOT_ONE);
    five.ncs_n = 0;
    EXPECT_EQ(common_fixed_point(five).kind, FixedPoint::NO_OPERATOR);
}

// Re-centred, the operators make the copies of the moved model that the
// first ones made of the model, moved; the skew keeps its rotation.
TEST(FixedPoint, RecentredOperatorsActAboutTheOrigin) {
    Matrices m = exact_about_origin();
    move_particle(m, BOX_CENTRE);
    m.skew_n = 1;
    m.entries.insert(m.entries.begin(), MatrixEntry{});
    MatrixEntry& skew = m.entries[0];
    skew.use = MatrixUse::FORWARD;
    skew.transform.rot[0][1] = -1.0;
    skew.transform.rot[1][0] = 1.0;
    skew.transform.rot[2][2] = 1.0;
    skew.transform.vec[0] = 12.0;
    const Matrices before = m;
    recentre_operators(m, BOX_CENTRE);
    const FixedPoint f = common_fixed_point(m);
    ASSERT_EQ(f.kind, FixedPoint::POINT);
    expect_near(f.c, {0.0, 0.0, 0.0}, 1e-6);
    for (int q = 0; q < m.ncs_n; ++q) {
        double x = 150.0, y = 170.0, z = 250.0;
        before.ncs_operator(q).transform.apply(x, y, z);
        double u = 150.0 - BOX_CENTRE.x, v = 170.0 - BOX_CENTRE.y, w = 250.0 - BOX_CENTRE.z;
        m.ncs_operator(q).transform.apply(u, v, w);
        EXPECT_NEAR(u, x - BOX_CENTRE.x, 1e-9) << q;
        EXPECT_NEAR(v, y - BOX_CENTRE.y, 1e-9) << q;
        EXPECT_NEAR(w, z - BOX_CENTRE.z, 1e-9) << q;
        EXPECT_EQ(m.ncs_operator(q).kappa, before.ncs_operator(q).kappa);
    }
    EXPECT_EQ(m.entries[0].transform.rot[0][1], -1.0);
    EXPECT_EQ(m.entries[0].transform.vec[0], 0.0);
}

}  // namespace
