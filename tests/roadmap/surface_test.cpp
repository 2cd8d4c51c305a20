#include "roadmap/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/verbosity.h"
#include "core/ranges.h"
#include "core/roadmap.h"
#include "core/polar_grid.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "geometry/polar.h"
#include "roadmap/roadmap_fixtures.h"
#include "roadmap/surface_search.h"
#include "support/test_support.h"

using namespace talvex;

namespace {

constexpr SurfaceMode OUTER = SurfaceMode::OUTERMOST;
constexpr SurfaceMode INNER = SurfaceMode::INNERMOST;
constexpr SurfaceMode NEAREST = SurfaceMode::NEAREST;

std::string mode_name(SurfaceMode mode) { return "mode " + std::to_string(static_cast<int>(mode)); }

// Grid points whose ray from the centre meets the sphere in front of it.
std::set<size_t> hit_by_brute_force(const PolarGrid& grid, const RunOptions& p, Vec3 c, double r) {
    std::set<size_t> hits;
    for (size_t g = 0; g < grid.size(); ++g) {
        const Vec3 n = polar2cart(p.polar, grid[g].theta, grid[g].phi);
        double x1, x2;
        const int roots = quadratic_equation(n.x * n.x + n.y * n.y + n.z * n.z,
                                             -2.0 * (c.x * n.x + c.y * n.y + c.z * n.z),
                                             c.x * c.x + c.y * c.y + c.z * c.z - r * r, x1, x2);
        if (roots > 0 && x1 > 0.0) hits.insert(g);
    }
    return hits;
}

std::set<size_t> taken(const Roadmap& map) {
    std::set<size_t> s;
    for (size_t g = 0; g < map.size(); ++g)
        if (map.found(g)) s.insert(g);
    return s;
}

TEST(SurfaceAtoms, TangentRayCountsAsHit) {
    // The ray along +X grazes a sphere of radius r centred at (X, r, 0): the
    // discriminant is exactly 0 and both roots are X. In mode 3 the
    // perpendicular distance comes out as r up to rounding, and rounding
    // (above r for the smaller spheres) must not stop the run.
    struct Case {
        SurfaceMode mode;
        double X, r, radius;
    };
    const Case cases[] = {{OUTER, 10, 2, 10},
                          {INNER, 10, 2, 10},
                          {NEAREST, 10, 2, 2},
                          {NEAREST, 1, 0.05, 0.05},
                          {NEAREST, 0.75, 0.25, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(mode_name(c.mode) + " " + std::to_string(c.r));
        const RunOptions p = region(0, 20, 0, 10, 1, c.mode);
        PolarGrid grid = grid_for(p);
        Roadmap map = roadmap_for(grid, p);
        ASSERT_EQ(polar_res_assign(grid, map, 0, 0, c.X, c.r, 0, p, c.r), 1);
        const Found g = found_at(map, grid, p, 0, 0);
        EXPECT_EQ(g.atom, 0);
        EXPECT_NEAR(g.radius, c.radius, 1e-12);
    }
}

TEST(SurfaceAtoms, EqualCandidatesStayWithTheFirstMet) {
    // Two atoms at the same place, and one atom under two identical
    // operators: the lower atom index, then the lower operator number, keeps
    // every grid point in all three modes.
    for (SurfaceMode mode : {OUTER, INNER, NEAREST}) {
        SCOPED_TRACE(mode_name(mode));
        RunOptions p = region(30, 50, 30, 50, 1, mode);
        const Vec3 c = toward(40, 40, 100);
        {
            const PolarGrid grid = grid_for(p);
            const Matrices none;
            const Roadmap map = find_surface_atoms(grid, {atom_at(c, 2.0), atom_at(c, 2.0)}, none, p);
            ASSERT_EQ(map.placed, 2);
            ASSERT_FALSE(taken(map).empty());
            for (size_t g : taken(map)) EXPECT_EQ(map.atom[g], 0);
        }
        {
            const PolarGrid grid = grid_for(p);
            p.matrix_given = true;
            const Matrices twice =
                matrices_of({operator_entry(IDENTITY, {0, 0, 0}), operator_entry(IDENTITY, {0, 0, 0})}, 0, 2);
            const Roadmap map = find_surface_atoms(grid, {atom_at(c, 2.0)}, twice, p);
            ASSERT_EQ(map.placed, 2);
            ASSERT_FALSE(taken(map).empty());
            for (size_t g : taken(map)) EXPECT_EQ(map.copy[g], 1);
        }
    }
}

TEST(SurfaceAtoms, ModesChooseOuterInnerAndNearest) {
    // Three atoms of radius 2 around the direction (45, 45): A far out and
    // 0.3 degrees off it, B further in and 0.3 degrees off on the other side,
    // C between them and only 0.05 degrees off.
    struct Placed {
        double R, offset;
    };
    const Placed atoms[3] = {{100, 0.3}, {90, -0.3}, {95, 0.05}};
    const double r = 2.0;
    auto alpha = [](const Placed& a) { return a.offset * PI / 180.0; };
    auto outer = [&](const Placed& a) {
        return a.R * std::cos(alpha(a)) + std::sqrt(r * r - std::pow(a.R * std::sin(alpha(a)), 2));
    };
    auto inner = [&](const Placed& a) {
        return a.R * std::cos(alpha(a)) - std::sqrt(r * r - std::pow(a.R * std::sin(alpha(a)), 2));
    };
    auto nearest = [&](const Placed& a) { return a.R * std::sin(std::fabs(alpha(a))); };
    struct Case {
        SurfaceMode mode;
        int winner;
        double radius;
    };
    const Case cases[] = {{OUTER, 0, outer(atoms[0])}, {INNER, 1, inner(atoms[1])}, {NEAREST, 2, nearest(atoms[2])}};
    for (const Case& c : cases) {
        SCOPED_TRACE(mode_name(c.mode));
        const RunOptions p = region(40, 50, 40, 50, 1, c.mode);
        PolarGrid grid = grid_for(p);
        Roadmap map = roadmap_for(grid, p);
        for (int k = 0; k < 3; ++k) {
            const Vec3 v = toward(45 + atoms[k].offset, 45, atoms[k].R);
            ASSERT_EQ(polar_res_assign(grid, map, k, 0, v.x, v.y, v.z, p, r), 1);
        }
        const Found g = found_at(map, grid, p, 45, 45);
        EXPECT_EQ(g.atom, c.winner);
        EXPECT_NEAR(g.radius, c.radius, 1e-9);
    }
}

TEST(SurfaceAtoms, NearestDistanceAgreesWithAngleBetweenDirections) {
    // Mode 3 takes the sine of the angle from the cosine of the two
    // directions; the value must be that of R sin(angle) with the angle
    // measured between the two directions.
    for (double offset : {0.0007, 0.01, 0.3, 1.0}) {
        for (double phi_off : {0.0, 0.4}) {
            SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(phi_off));
            const RunOptions p = region(40, 50, 40, 50, 1, NEAREST);
            PolarGrid grid = grid_for(p);
            Roadmap map = roadmap_for(grid, p);
            const double theta_a = 45 + offset, phi_a = 45 + phi_off;
            const Vec3 v = toward(theta_a, phi_a, 100);
            ASSERT_EQ(polar_res_assign(grid, map, 0, 0, v.x, v.y, v.z, p, 2.0), 1);
            const Found g = found_at(map, grid, p, 45, 45);
            ASSERT_EQ(g.atom, 0);
            const Polar a = cart2polar(PolarConvention::FROM_X, v.x, v.y, v.z);
            const double expected =
                std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) *
                std::sin(angle_between(PolarConvention::FROM_X, 45, 45, a.theta, a.phi) * PI / 180.0);
            EXPECT_NEAR(g.radius, expected, 1e-12 * expected);
        }
    }
}

TEST(SurfaceAtoms, NonPositiveOuterRadiusNeverWins) {
    // With 45 degree steps the window of an atom at (90, 0) reaches the
    // opposite direction (90, 180), where the line through the centre meets
    // the sphere behind the viewer at -7 and -13.
    const RunOptions p = region(0, 180, 0, 180, 45, OUTER);
    PolarGrid grid = grid_for(p);
    Roadmap map = roadmap_for(grid, p);
    ASSERT_EQ(polar_res_assign(grid, map, 0, 0, 0, 10, 0, p, 3.0), 1);
    EXPECT_EQ(found_at(map, grid, p, 90, 0).atom, 0);
    EXPECT_NEAR(found_at(map, grid, p, 90, 0).radius, 13.0, 1e-12);
    EXPECT_EQ(found_at(map, grid, p, 90, 180).atom, -1);
    EXPECT_EQ(found_at(map, grid, p, 90, 180).radius, 0.0);
}

TEST(SurfaceAtoms, EveryGridPointUnderAnAtomNearThePoleIsAssigned) {
    // Near the pole an atom spans many more phi steps than theta steps; a
    // sphere reaching over the pole covers every phi.
    struct Case {
        double theta, phi, step;
        bool wider_than_square;  // footprint spans more phi rows than a square window
    };
    const Case cases[] = {
        {5, 90, 1, true},
        {2.5, 60, 0.25, true},
        {0.5, 40, 1, true},
        {175, 120, 1, true},
        {60, 90, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.theta) + " " + std::to_string(c.step));
        const double theta0 = c.theta < 30 ? 0 : (c.theta > 150 ? 150 : c.theta - 15);
        const RunOptions p = region(theta0, theta0 + 30, 0, 180, c.step, OUTER);
        PolarGrid grid = grid_for(p);
        Roadmap map = roadmap_for(grid, p);
        const Vec3 v = toward(c.theta, c.phi, 100);
        ASSERT_EQ(polar_res_assign(grid, map, 0, 0, v.x, v.y, v.z, p, 2.0), 1);

        const std::set<size_t> expected = hit_by_brute_force(grid, p, v, 2.0);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(taken(map), expected);

        std::set<int> rows;
        for (size_t g : expected) rows.insert(static_cast<int>(g) / grid.num_theta());
        const double a = std::atan(2.0 / 100) * 180 / PI;
        const int square = static_cast<int>(2 * a / c.step) + 5;
        EXPECT_EQ(static_cast<int>(rows.size()) > square, c.wider_than_square);
    }
}

TEST(SurfaceAtoms, RegionAndBoxDecideWhichCopiesArePlaced) {
    struct Case {
        const char* what;
        RunOptions options;
        Vec3 centre;
        int placed;
    };
    RunOptions negative_phi = region(80, 100, -10, 10, 1);
    RunOptions box = region(0, 180, 0, 180, 1);
    box.region_x_min = 5;
    const Case cases[] = {
        // cart2polar gives 359.9, not -0.1: outside a region from -10 to 10.
        {"phi just below 360", negative_phi, toward(90, -0.1, 50), 0},
        {"phi just above 0", negative_phi, toward(90, 0.1, 50), 1},
        {"less than half a step before the first theta", region(10, 20, 0, 10, 1), toward(9.6, 5, 50), 1},
        {"more than half a step before it", region(10, 20, 0, 10, 1), toward(9.4, 5, 50), 0},
        {"on the box bound", box, {5, 30, 20}, 1},
        {"beyond the box bound", box, {4.999, 30, 20}, 0},
        {"at the particle centre", region(0, 180, 0, 180, 1), {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PolarGrid grid = grid_for(c.options);
        Roadmap map = roadmap_for(grid, c.options);
        const AtomRanges before = map.ranges;
        EXPECT_EQ(polar_res_assign(grid, map, 0, 0, c.centre.x, c.centre.y, c.centre.z, c.options, 1.7),
                  c.placed);
        if (c.placed == 0) {
            EXPECT_TRUE(taken(map).empty());
            EXPECT_EQ(map.ranges.R_high, before.R_high);
            EXPECT_EQ(map.ranges.x_low, before.x_low);
        } else {
            const double R = std::sqrt(c.centre.x * c.centre.x + c.centre.y * c.centre.y + c.centre.z * c.centre.z);
            EXPECT_DOUBLE_EQ(map.ranges.R_low, R);
            EXPECT_DOUBLE_EQ(map.ranges.R_high, R);
            EXPECT_EQ(map.ranges.radius_low, 1.7);
            EXPECT_EQ(map.ranges.x_low, c.centre.x);
        }
    }
}

TEST(SurfaceAtoms, CopyJustOutsideTheRegionWinsBorderPoints) {
    const RunOptions p = region(10, 20, 0, 10, 1);
    PolarGrid grid = grid_for(p);
    Roadmap map = roadmap_for(grid, p);
    const Vec3 v = toward(9.6, 5, 50);
    ASSERT_EQ(polar_res_assign(grid, map, 0, 0, v.x, v.y, v.z, p, 1.7), 1);
    EXPECT_EQ(found_at(map, grid, p, 10, 5).atom, 0);
    EXPECT_EQ(map.ranges.theta_low, map.ranges.theta_high);
    EXPECT_NEAR(map.ranges.theta_low, 9.6, 1e-9);
}

TEST(SurfaceAtoms, DegenerateSizesPlaceWithoutFault) {
    // Radii and steps far outside anything physical keep the window indices
    // inside the grid.
    struct Case {
        double step, radius;
    };
    for (const Case& c : {Case{1e-300, 1.7}, Case{1, 1e300}, Case{1e-300, 1e300}, Case{1, 1e-300}}) {
        SCOPED_TRACE(std::to_string(c.step) + " " + std::to_string(c.radius));
        RunOptions p = region(40, 50, 40, 50, 1, OUTER);
        p.delta_angle = c.step;  // grid stays 11 x 11
        PolarGrid grid = grid_for(region(40, 50, 40, 50, 1, OUTER));
        Roadmap map = roadmap_for(grid, p);
        const Vec3 v = toward(45, 45, 100);
        EXPECT_EQ(polar_res_assign(grid, map, 0, 0, v.x, v.y, v.z, p, c.radius), 1);
        for (const double radius : map.radius) EXPECT_FALSE(std::isnan(radius));
    }
}

TEST(FindSurfaceAtoms, OperatorsDecideCopiesAndTheirNumbers) {
    // One atom of chain A in direction (45, 45). The rotation about X by 90
    // degrees moves phi to 135, outside the region from 30 to 60.
    const Vec3 c = toward(45, 45, 100);
    struct Case {
        const char* what;
        bool matrix_given;
        std::vector<MatrixEntry> set;
        int ncs_n;
        int placed;
        int symm;  // of the point in direction (45, 45), -1 when none is placed
    };
    const Case cases[] = {
        {"no matrix file", false, {operator_entry(ABOUT_X_90, {0, 0, 0})}, 1, 1, 0},
        {"matrix file without operators", true, {}, 0, 0, -1},
        {"operator that moves the atom away", true, {operator_entry(ABOUT_X_90, {0, 0, 0})}, 1, 0, -1},
        {"unused operator keeps the atom where it is", true,
         {operator_entry(ABOUT_X_90, {0, 0, 0}), operator_entry(ABOUT_X_90, {0, 0, 0}, MatrixUse::UNUSED)}, 2, 1, 2},
        {"operator marked for inversion keeps it too", true,
         {operator_entry(ABOUT_X_90, {0, 0, 0}, MatrixUse::INVERTED)}, 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RunOptions p = region(30, 60, 30, 60, 1);
        p.matrix_given = k.matrix_given;
        const PolarGrid grid = grid_for(p);
        const Matrices matrices = matrices_of(k.set, 0, k.ncs_n);
        const Roadmap map = find_surface_atoms(grid, {atom_at(c, 1.7)}, matrices, p);
        EXPECT_EQ(map.placed, k.placed);
        const Found g = found_at(map, grid, p, 45, 45);
        if (k.symm < 0) {
            EXPECT_TRUE(taken(map).empty());
        } else {
            EXPECT_EQ(g.atom, 0);
            EXPECT_EQ(g.copy, k.symm);
        }
    }
}

TEST(FindSurfaceAtoms, SkewMatrixFollowsTheOperator) {
    // Operator: shift by +10 in Y; skew: rotation about X by 90 degrees,
    // (x, y, z) -> (x, -z, y). The operator first takes (1, 2, 3) to
    // (1, 12, 3) and the skew then to (1, -3, 12); the other order would
    // give (1, 7, 2).
    RunOptions p = region(0, 180, 0, 360, 1);
    p.matrix_given = true;
    const Matrices matrices =
        matrices_of({operator_entry(ABOUT_X_90, {0, 0, 0}), operator_entry(IDENTITY, {0, 10, 0})}, 1, 1);
    const PolarGrid grid = grid_for(p);
    const Roadmap map = find_surface_atoms(grid, {atom_at({1, 2, 3}, 1.7)}, matrices, p);
    ASSERT_EQ(map.placed, 1);
    EXPECT_EQ(map.ranges.x_low, 1.0);
    EXPECT_EQ(map.ranges.y_low, -3.0);
    EXPECT_EQ(map.ranges.z_low, 12.0);
}

TEST(FindSurfaceAtoms, SameGridAsPlacingEachTransformedCopy) {
    // The whole-run path (directions worked out once) gives bit for bit the
    // grid of placing every copy, moved by its operator's slot and then the
    // skew matrix, one at a time.
    const double c = std::cos(0.7), s = std::sin(0.7);
    const double tilted[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    const double skew[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
    for (SurfaceMode mode : {OUTER, INNER, NEAREST}) {
        SCOPED_TRACE(mode_name(mode));
        RunOptions p = region(0, 180, 0, 180, 2, mode);
        p.matrix_given = true;
        const int ncs_n = 3;
        const MatrixSet set{operator_entry(skew, {0.5, -1, 2}), operator_entry(IDENTITY, {0, 0, 0}),
                            operator_entry(tilted, {1, 2, 3}),
                            operator_entry(ABOUT_X_90, {0, 0, 0}, MatrixUse::UNUSED)};
        std::vector<PdbAtom> atoms;
        for (int k = 0; k < 40; ++k)
            atoms.push_back(atom_at(toward(5 + 4.3 * k, 11.0 * k, 80 + (k % 7) * 3.1), 1.5 + 0.1 * (k % 5)));

        const PolarGrid grid = grid_for(p);
        const Roadmap whole = find_surface_atoms(grid, atoms, matrices_of(set, 1, ncs_n), p);
        const int placed = whole.placed;

        Roadmap single = roadmap_for(grid, p);
        int single_placed = 0;
        for (size_t k = 0; k < atoms.size(); ++k) {
            for (int q = 0; q < ncs_n; ++q) {
                double x = atoms[k].x, y = atoms[k].y, z = atoms[k].z;
                const MatrixEntry& op = set[static_cast<size_t>(1 + q)];
                if (op.use == MatrixUse::FORWARD) {
                    op.transform.apply(x, y, z);
                    set[0].transform.apply(x, y, z);
                }
                single_placed += polar_res_assign(grid, single, static_cast<int>(k), q + 1, x, y, z, p,
                                                  atoms[k].radius);
            }
        }
        EXPECT_EQ(placed, single_placed);
        EXPECT_GT(placed, 0);
        ASSERT_EQ(whole.size(), single.size());
        for (size_t g = 0; g < whole.size(); ++g) {
            ASSERT_EQ(whole.atom[g], single.atom[g]) << g;
            ASSERT_EQ(whole.copy[g], single.copy[g]) << g;
            ASSERT_EQ(whole.radius[g], single.radius[g]) << g;
        }
    }
}

// A copy whose azimuth is a hair below 360 degrees has it come out as 0:
// inside a region that starts at 0, outside one that ends before 360.
TEST(FindSurfaceAtoms, AzimuthJustBelowAFullTurnIsZero) {
    const Matrices none;
    for (PolarConvention polar : {PolarConvention::FROM_X, PolarConvention::FROM_Y}) {
        const bool from_y = polar == PolarConvention::FROM_Y;
        // phi = atan2(z, y) (or atan2(-z, x)) of about -1e-20 degrees.
        const Vec3 c = from_y ? Vec3{100, 30, 1e-20} : Vec3{30, 100, -1e-20};
        for (const auto& [p0, p1, placed] : {std::tuple<double, double, int>{0, 180, 1}, {90, 300, 0}}) {
            RunOptions p = region(0, 180, p0, p1, 1);
            p.polar = polar;
            const PolarGrid grid = grid_for(p);
            const Roadmap map = find_surface_atoms(grid, {atom_at(c, 2.0)}, none, p);
            EXPECT_EQ(map.placed, placed) << p0 << " " << from_y;
            if (placed == 1) {
                EXPECT_EQ(map.ranges.phi_low, 0.0);
            }
        }
    }
}

// The search on any number of threads, with the windows narrowed to the
// rays that can meet each sphere, against the walk that places one copy
// after another in their order: the same roadmap, ranges, count and output,
// over scenes that test the narrowing's edges (poles, spheres seen wide,
// tiny and negative radii, copies on grid directions and ties, regions past
// the poles, coarse steps, both conventions, every mode) and, at -v 2, the
// same copy steps printed up to the copy that ends the run.
TEST(FindSurfaceAtoms, AnyThreadsGiveTheWalksResult) {
    talvex_test::Stream rnd{20240611};
    struct Scene {
        double t0, t1, p0, p1, step;
        PolarConvention polar;
    };
    const Scene scenes[] = {{0, 180, 0, 180, 1, PolarConvention::FROM_X},
                            {10, 170, 100, 300, 0.5, PolarConvention::FROM_Y},
                            {-20, 200, 0, 360, 3, PolarConvention::FROM_X},
                            {0, 180, 0, 360, 7, PolarConvention::FROM_X},
                            {30, 150, 200, 250, 2, PolarConvention::FROM_Y}};
    const double c = std::cos(0.4), s = std::sin(0.4);
    const double tilted[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    const MatrixSet set{operator_entry(ABOUT_X_90, {0.5, -1, 2}), operator_entry(IDENTITY, {0, 0, 0}),
                        operator_entry(tilted, {1, 2, 3}), operator_entry(tilted, {0, 0, 0}, MatrixUse::UNUSED)};
    for (const Scene& scene : scenes) {
        std::vector<PdbAtom> atoms;
        for (int k = 0; k < 300; ++k) {
            const double kind = rnd.next(0, 10);
            double theta = std::acos(rnd.next(-1, 1)) * 180.0 / PI, phi = rnd.next(0, 360);
            double R = rnd.next(40, 150), r = rnd.next(0.5, 3.0);
            if (kind < 1) theta = rnd.next(0, 3);              // at a pole
            else if (kind < 2) theta = rnd.next(177, 180);
            else if (kind < 3) r = R * rnd.next(0.3, 0.95);    // seen wide
            else if (kind < 3.5) r = R * 1e-7;                 // tiny: mode 3 may end the run at it
            else if (kind < 4) r = -rnd.next(0.5, 2.0);        // -b took more than the radius
            else if (kind < 5) {                               // on a grid direction
                theta = scene.t0 + scene.step * std::floor(rnd.next(0, (scene.t1 - scene.t0) / scene.step));
                phi = scene.p0 + scene.step * std::floor(rnd.next(0, (scene.p1 - scene.p0) / scene.step));
            } else if (kind < 5.5) {                           // at an edge of the region's azimuths
                const double edge = rnd.next(0, 1) < 0.5 ? scene.p0 - scene.step / 2 : scene.p1 + scene.step / 2;
                phi = edge + rnd.next(-1, 1) * std::pow(10.0, rnd.next(-12, -1));
            } else if (kind < 6) {                             // at an edge of an eighth of the circle
                phi = 22.5 * std::floor(rnd.next(0, 16)) + rnd.next(-1, 1) * std::pow(10.0, rnd.next(-17, -1));
            }
            const Vec3 u = polar2cart(scene.polar, theta, phi);
            atoms.push_back(atom_at({u.x * R, u.y * R, u.z * R}, r));
            if (kind >= 9.5) atoms.push_back(atoms.back());    // a tie
        }
        std::vector<PdbAtom> measurable;  // without tiny or negative radii: mode 3 runs to its end
        for (const PdbAtom& a : atoms)
            if (a.radius > 1e-3) measurable.push_back(a);
        const struct {
            SurfaceMode mode;
            const std::vector<PdbAtom>* atoms;
        } runs[] = {{OUTER, &atoms}, {INNER, &atoms}, {NEAREST, &atoms}, {NEAREST, &measurable}};
        for (const auto& run : runs) {
            const SurfaceMode mode = run.mode;
            const std::vector<PdbAtom>& copies_of = *run.atoms;
            for (bool with_matrices : {false, true}) {
                for (int level : {QUIET, TABLES}) {
                    if (level == TABLES && !with_matrices) continue;  // nothing more to print
                    RunOptions p = region(scene.t0, scene.t1, scene.p0, scene.p1, scene.step, mode);
                    p.polar = scene.polar;
                    p.matrix_given = with_matrices;
                    const Matrices m = with_matrices ? matrices_of(set, 1, 3) : Matrices{};
                    const std::string what = "scene " + std::to_string(&scene - scenes) + " " + mode_name(mode) +
                                             (run.atoms == &measurable ? " measurable" : "") +
                                             (with_matrices ? " operators" : "") + " -v " + std::to_string(level);
                    ScopedVerbosity v(level);
                    const PolarGrid grid = grid_for(p);
                    Roadmap walked = roadmap_for(grid, p);
                    int walked_placed = 0;
                    std::string walked_out;
                    const int walked_code = talvex_test::fatal_code(
                        [&] {
                            walked_placed = for_each_copy(copies_of, m, p, [&](int k, int symm, double x, double y,
                                                                           double z, double r) {
                                return polar_res_assign(grid, walked, k, symm, x, y, z, p, r);
                            });
                        },
                        &walked_out);
                    for (int threads : {1, 2, 5}) {
                        p.threads = threads;
                        Roadmap found;
                        std::string out;
                        const int code = talvex_test::fatal_code(
                            [&] { found = find_surface_atoms(grid, copies_of, m, p); }, &out);
                        const std::string with = what + ", " + std::to_string(threads) + " threads";
                        ASSERT_EQ(code, walked_code) << with;
                        ASSERT_EQ(out, walked_out) << with;
                        if (code != 0) continue;
                        EXPECT_EQ(found.placed, walked_placed) << with;
                        EXPECT_EQ(std::memcmp(&found.ranges, &walked.ranges, sizeof found.ranges), 0) << with;
                        for (size_t g = 0; g < grid.size(); ++g) {
                            ASSERT_EQ(found.atom[g], walked.atom[g]) << with << " grid " << g;
                            ASSERT_EQ(found.copy[g], walked.copy[g]) << with << " grid " << g;
                            ASSERT_EQ(found.radius[g], walked.radius[g]) << with << " grid " << g;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
