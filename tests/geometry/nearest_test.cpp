/*
 * Checks NearestPoints against a brute-force scan and on hand-built edge cases. The scan gives the
 * reference answer: the lowest index among points whose distance lies strictly between the two
 * bounds, or index -1 if none does. The random test uses a shell of radius 90 to 110 holding
 * duplicated positions, queried with five windows.
 */
#include "geometry/nearest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/test_support.h"

using namespace talvex;
using talvex_test::Stream;

namespace {

const double INF = std::numeric_limits<double>::infinity();

// The answer by definition: every point in order, the first of the least.
NearestHit scan(const std::vector<Vec3>& points, const Vec3& q, double above, double below) {
    NearestHit best;
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
        const double d = point_distance(points[static_cast<size_t>(k)], q);
        // Strict `<` keeps the earlier index on equal distances. If a distance is NaN, it fails
        // both bound tests.
        if (d > above && d < below && (best.index < 0 || d < best.distance)) best = {k, d};
    }
    return best;
}

TEST(NearestPoints, AgreesWithAScanOfEveryPoint) {
    // A capsid-like shell of atoms with repeated positions (ties), queried from
    // inside, on and far outside the shell, with and without a window.
    Stream r{42};
    std::vector<Vec3> points;
    for (int k = 0; k < 3000; ++k) {
        const double th = r.next(0, 3.14159), ph = r.next(0, 6.28318), R = r.next(90, 110);
        points.push_back({R * std::sin(th) * std::cos(ph), R * std::sin(th) * std::sin(ph), R * std::cos(th)});
    }
    // Appends copies of points 0, 7, …, 1393, so exact ties arise, which the tree must resolve to
    // the lower original index.
    for (int k = 0; k < 200; ++k) points.push_back(points[static_cast<size_t>(k * 7)]);
    const NearestPoints tree(points);
    struct Window {
        double above, below;
    } windows[] = {{-INF, INF}, {2.0, 8.0}, {5.0, INF}, {-INF, 0.5}, {30.0, 31.0}};
    for (int k = 0; k < 2000; ++k) {
        // Every third query is scaled to reach 360 out, far beyond the shell.
        const double scale = k % 3 == 0 ? 3.0 : 1.0;
        const Vec3 q{r.next(-120, 120) * scale, r.next(-120, 120) * scale, r.next(-120, 120) * scale};
        // Every fifth query sits exactly on point k, giving distance 0. Only the window {-INF,
        // 0.5} can find it.
        const Vec3& q_on = k % 5 == 0 ? points[static_cast<size_t>(k)] : q;
        for (const Window& w : windows) {
            const NearestHit want = scan(points, q_on, w.above, w.below);
            const NearestHit got = tree.nearest(q_on, w.above, w.below);
            ASSERT_EQ(got.index, want.index) << k << " window " << w.above << " " << w.below;
            if (want.index >= 0) {
                // Distances are compared exactly, and only when a hit exists.
                ASSERT_EQ(got.distance, want.distance);
            }
        }
    }
}

TEST(NearestPoints, TiesBrokenByIndexAndBrokenPointsNeverFound) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Vec3> points{{nan, 0, 0}, {0, 0, 5}, {0, 5, 0}, {5, 0, 0}, {INF, 0, 0}};
    const NearestPoints tree(points);
    const NearestHit hit = tree.nearest({0, 0, 0}, -INF, INF);
    // Points 1, 2 and 3 all lie at 5; index 1 wins. The NaN and INF points are never returned.
    EXPECT_EQ(hit.index, 1);
    EXPECT_EQ(hit.distance, 5.0);
    EXPECT_EQ(tree.nearest({0, 0, 0}, 5.0, INF).index, -1);  // both bounds strict
    EXPECT_EQ(tree.nearest({0, 0, 0}, -INF, 5.0).index, -1);
    EXPECT_EQ(tree.nearest({nan, 0, 0}, -INF, INF).index, -1);
    EXPECT_EQ(NearestPoints({}).nearest({0, 0, 0}, -INF, INF).index, -1);
}

}  // namespace
