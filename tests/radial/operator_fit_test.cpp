#include "radial/operator_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "mapio/huge_buffer.h"

using namespace talvex;

namespace {

using Field = std::function<double(double, double, double)>;

// A cube of 41^3 voxels of 1 A from index -20, holding f, sampled over the
// shell 5-15 A: the origin at its middle, or `offset` A along x off it (a
// map matrix then places it).
MapData cube(const Field& f, double offset = 0.0) {
    MapData d;
    d.header.start = {-20, -20, -20};
    d.header.actual = {41, 41, 41};
    d.header.voxel_size = 1.0;
    d.header.shift = {offset, 0.0, 0.0};
    d.settings.begR = 5.0;
    d.settings.endR = 15.0;
    std::vector<float> v;
    for (int k = -20; k <= 20; ++k)
        for (int j = -20; j <= 20; ++j)
            for (int i = -20; i <= 20; ++i) v.push_back(static_cast<float>(f(i, j, k)));
    HugeArray<float> values = huge_alloc<float>(v.size());
    std::copy(v.begin(), v.end(), values.get());
    d.density = MapValues(std::move(values), v.size());
    return d;
}

MatrixEntry turn(int axis, double tx = 0.0) {
    MatrixEntry e;
    e.use = MatrixUse::FORWARD;
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    e.transform.rot[axis][axis] = 1.0;
    e.transform.rot[a][b] = -1.0;  // a quarter turn about the axis
    e.transform.rot[b][a] = 1.0;
    e.transform.vec[0] = tx;
    return e;
}

// The identity, quarter turns about z and about x, a quarter turn about z
// moved 30 A off the map, and one more not in use.
Matrices operators() {
    Matrices m;
    MatrixEntry identity;
    identity.use = MatrixUse::FORWARD;
    for (int r = 0; r < 3; ++r) identity.transform.rot[r][r] = 1.0;
    MatrixEntry unused = turn(2);
    unused.use = MatrixUse::UNUSED;
    m.entries = {identity, turn(2), turn(0), turn(2, 30.0), unused};
    m.ncs_n = 5;
    return m;
}

// Four-fold about z and not about x.
double four_fold_about_z(double x, double y, double z) {
    return std::cos(x / 3.0) + std::cos(y / 3.0) + 0.3 * z;
}

TEST(OperatorFit, TheMapBearsOutItsSymmetryAndNothingElse) {
    const Matrices m = operators();
    const OperatorFitCheck check = check_operators_on_map(cube(four_fold_about_z), nullptr, m, 1);
    ASSERT_TRUE(check.done);
    EXPECT_GE(check.points, 500);
    EXPECT_EQ(check.inside, check.points);
    ASSERT_EQ(check.operators.size(), 4u);
    const OperatorFit::Verdict want[] = {OperatorFit::FITS, OperatorFit::FITS, OperatorFit::OFF_DENSITY,
                                         OperatorFit::OUTSIDE};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(check.operators[q].number, q + 1);
        EXPECT_EQ(check.operators[q].verdict, want[q]) << q + 1 << ": " << check.operators[q].correlation;
    }
    EXPECT_GT(check.operators[1].correlation, 0.99);
    EXPECT_LT(check.operators[2].correlation, FIT_CORRELATION);

    // On three threads: the same findings, bit for bit.
    const OperatorFitCheck threads = check_operators_on_map(cube(four_fold_about_z), nullptr, m, 3);
    ASSERT_EQ(threads.operators.size(), 4u);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(threads.operators[q].correlation, check.operators[q].correlation) << q + 1;

    // The box stored 3 A along x, placed by the map matrix: the same findings.
    MatrixEntry placing;
    placing.use = MatrixUse::FORWARD;
    for (int r = 0; r < 3; ++r) placing.transform.rot[r][r] = 1.0;
    placing.transform.vec[0] = 3.0;
    const OperatorFitCheck moved = check_operators_on_map(cube(four_fold_about_z, 3.0), &placing, m, 3);
    ASSERT_EQ(moved.operators.size(), 4u);
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(moved.operators[q].verdict, want[q]) << q + 1;
        EXPECT_NEAR(moved.operators[q].correlation, check.operators[q].correlation, 1e-9) << q + 1;
    }
}

// A density the same at every point of each sphere fits any rotation:
// nothing to judge by. So does a shell the map does not reach.
TEST(OperatorFit, NoVerdictWithoutSomethingToJudgeBy) {
    const Matrices m = operators();
    const OperatorFitCheck ball =
        check_operators_on_map(cube([](double x, double y, double z) { return x * x + y * y + z * z; }), nullptr, m, 1);
    ASSERT_TRUE(ball.done);
    for (int q = 0; q < 3; ++q) EXPECT_EQ(ball.operators[q].verdict, OperatorFit::UNJUDGED) << q + 1;
    MapData far = cube(four_fold_about_z);
    far.settings.begR = 40.0;
    far.settings.endR = 50.0;
    const OperatorFitCheck outside = check_operators_on_map(far, nullptr, m, 1);
    EXPECT_EQ(outside.inside, 0);
    for (const OperatorFit& fit : outside.operators) EXPECT_EQ(fit.verdict, OperatorFit::UNJUDGED) << fit.number;
}

}  // namespace
