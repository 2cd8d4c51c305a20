#include "roadmap/distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/polar_grid.h"
#include "core/ranges.h"
#include "core/roadmap.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"
#include "geometry/nearest.h"
#include "roadmap/roadmap_fixtures.h"
#include "roadmap/surface.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::Stream;
using talvex_test::fatal_code;

namespace {

TEST(AtomDistance, NearestAgainstCentreAsRead) {
    // 3-4-5 and 5-12-13 triangles; the second roadmap atom sits on an
    // against atom. No operator and no window apply.
    const std::vector<PdbAtom> atoms{atom_at({0, 0, 0}, 1.8), atom_at({10, 0, 0}, 1.8), atom_at({50, 50, 50}, 1.8)};
    const std::vector<PdbAtom> against{atom_at({3, 4, 0}, 1.5), atom_at({10, 0, 0}, 1.5), atom_at({55, 62, 50}, 1.5)};
    EXPECT_EQ(measure_atom_distances(atoms, against), (std::vector<double>{5.0, 0.0, 13.0}));

    // No against atom: nothing is measured.
    EXPECT_EQ(measure_atom_distances({atom_at({0, 0, 0}, 1.8)}, {}), std::vector<double>{UNSET});
    EXPECT_TRUE(measure_atom_distances({}, against).empty());
}

TEST(AtomDistance, SameBitsAsEveryPairMeasured) {
    Stream r{7};
    std::vector<PdbAtom> atoms, against;
    for (int k = 0; k < 1500; ++k) atoms.push_back(atom_at({r.next(-90, 90), r.next(-90, 90), r.next(-90, 90)}, 1.8));
    for (int k = 0; k < 400; ++k) against.push_back(atom_at({r.next(-40, 60), r.next(20, 90), r.next(-30, 30)}, 1.8));
    std::vector<double> want(atoms.size(), UNSET);
    for (size_t k = 0; k < atoms.size(); ++k) {
        const PdbAtom& a = atoms[k];
        for (const PdbAtom& b : against) want[k] = std::min(want[k], point_distance({a.x, a.y, a.z}, {b.x, b.y, b.z}));
    }
    const std::vector<double> got = measure_atom_distances(atoms, against);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < atoms.size(); ++k) ASSERT_EQ(got[k], want[k]) << k;
}

// One grid direction, along +Y, whose roadmap surface lies at radius 100.
struct OnePoint {
    RunOptions options = region(90, 90, 0, 0, 1.0);
    PolarGrid grid = grid_for(options);
    Roadmap roadmap = roadmap_for(grid, options);
    OnePoint(int symm = 0) {
        roadmap.atom[0] = 0;
        roadmap.copy[0] = symm;
        roadmap.radius[0] = 100.0;
        options.color_method = ColorMethod::SURFACE_TO_ATOM;
    }
};

TEST(SurfaceToAtomDistance, OpenWindowAndTheRoadmapAtomsUnit) {
    struct Case {
        const char* what;
        double d_min, d_max;
        bool matrix_given;
        int symm;
        std::vector<Vec3> against;
        double want;  // UNSET: no distance
    } cases[] = {
        {"nearest centre", -UNSET, UNSET, false, 0, {{0, 110, 0}, {0, 103, 4}}, 5.0},
        {"d_max itself is outside", -UNSET, 5.0, false, 0, {{0, 105, 0}}, UNSET},
        {"just inside d_max", -UNSET, 5.0001, false, 0, {{0, 105, 0}}, 5.0},
        {"an atom at d_min is passed over", 1.0, UNSET, false, 0, {{0, 101, 0}, {0, 103, 0}}, 3.0},
        // The operator of the roadmap atom found here (about X, 90 degrees)
        // carries (0, 0, -103) to (0, 103, 0).
        {"against placed by the operator", -UNSET, UNSET, true, 1, {{0, 0, -103}}, 3.0},
        {"operator not in use leaves it as read", -UNSET, UNSET, true, 2, {{0, 103, 0}}, 3.0},
        {"no operator with a matrix file: no distance", -UNSET, UNSET, true, 0, {{0, 103, 0}}, UNSET},
        {"operator number beyond those read", -UNSET, UNSET, true, 3, {{0, 103, 0}}, UNSET},
    };
    for (const Case& c : cases) {
        OnePoint scene(c.symm);
        scene.options.d_min = c.d_min;
        scene.options.d_max = c.d_max;
        scene.options.matrix_given = c.matrix_given;
        const Matrices matrices = matrices_of(
            {operator_entry(ABOUT_X_90, {0, 0, 0}), operator_entry(ABOUT_X_90, {0, 0, 0}, MatrixUse::UNUSED)}, 0, 2);
        std::vector<PdbAtom> against;
        for (const Vec3& v : c.against) against.push_back(atom_at(v, 1.5));
        const SurfaceDistances d = measure_surface_distances(scene.grid, &scene.roadmap, against, matrices, scene.options);
        EXPECT_NEAR(d.value[0], c.want, 1e-9) << c.what;
        EXPECT_EQ(d.found, c.want == UNSET ? 0 : 1) << c.what;
        if (d.found == 1) {
            EXPECT_NEAR(d.range.low, c.want, 1e-9) << c.what;
        }
    }
    // A direction with no roadmap atom has no surface point, nor one of a
    // run without a roadmap.
    OnePoint empty;
    empty.roadmap.atom[0] = -1;
    const Matrices none;
    const Roadmap* none_found[] = {&empty.roadmap, nullptr};
    for (const Roadmap* roadmap : none_found) {
        const SurfaceDistances d =
            measure_surface_distances(empty.grid, roadmap, {atom_at({0, 1, 0}, 1.5)}, none, empty.options);
        EXPECT_EQ(d.found, 0);
        EXPECT_EQ(d.value[0], UNSET);
    }
}

TEST(SurfaceToAtomDistance, SameValuesAsEveryAtomMovedForEveryDirection) {
    // A roadmap of three operator copies (a skew matrix after each) and an
    // against structure over it; the reference moves every against atom
    // into the unit of every direction, one after the other.
    Stream r{11};
    RunOptions p = region(40, 140, -30, 60, 2.0);
    p.matrix_given = true;
    p.color_method = ColorMethod::SURFACE_TO_ATOM_REVERSED;
    p.d_min = 10.0;  // a window that passes over the nearest atom of many directions
    p.d_max = 80.0;
    const double about_z_120[3][3] = {{-0.5, -0.8660254037844386, 0}, {0.8660254037844386, -0.5, 0}, {0, 0, 1}};
    const double skew[3][3] = {{0.36, 0.48, -0.8}, {-0.8, 0.6, 0}, {0.48, 0.64, 0.6}};
    const Matrices matrices = matrices_of({operator_entry(skew, {0.3, -0.2, 0.1}), operator_entry(IDENTITY, {0, 0, 0}),
                                           operator_entry(about_z_120, {0, 0, 0}),
                                           operator_entry(about_z_120, {0.5, 0, 0})},
                                          1, 3);
    std::vector<PdbAtom> atoms, against;
    for (int k = 0; k < 300; ++k) atoms.push_back(atom_at({r.next(-80, 80), r.next(-80, 80), r.next(-80, 80)}, 1.8));
    for (int k = 0; k < 120; ++k) against.push_back(atom_at({r.next(-60, 60), r.next(-60, 60), r.next(60, 110)}, 1.8));
    const PolarGrid grid = grid_for(p);
    const Roadmap roadmap = find_surface_atoms(grid, atoms, matrices, p);

    std::vector<double> want(grid.size(), UNSET);
    int want_n = 0;
    for (size_t g = 0; g < grid.size(); ++g) {
        if (!roadmap.found(g)) continue;
        const Vec3 n = polar2cart(p.polar, grid[g].theta, grid[g].phi);
        const double radius = roadmap.radius[g];
        const Vec3 S{radius * n.x, radius * n.y, radius * n.z};
        for (const PdbAtom& b : against) {
            double x = b.x, y = b.y, z = b.z;
            matrices.ncs_operator(roadmap.copy[g] - 1).transform.apply(x, y, z);
            matrices.skew()->transform.apply(x, y, z);
            const double d = point_distance({x, y, z}, S);
            if (p.d_min < d && d < p.d_max && d < want[g]) want[g] = d;
        }
        if (want[g] != UNSET) ++want_n;
    }
    ASSERT_GT(want_n, 100);
    ASSERT_LT(want_n, static_cast<int>(grid.size()));
    const SurfaceDistances d = measure_surface_distances(grid, &roadmap, against, matrices, p);
    EXPECT_EQ(d.found, want_n);
    for (size_t g = 0; g < grid.size(); ++g) ASSERT_EQ(d.value[g], want[g]) << g;
}

// A roadmap atom whose outer surface along +Y (theta 90, phi 0) lies at 102,
// and against atoms along the same direction.
struct GapScene {
    RunOptions options = region(85, 95, -5, 5, 1.0);
    PolarGrid grid = grid_for(options);
    Matrices none;
    Roadmap roadmap;

    explicit GapScene(SurfaceMode surface_mode) {
        options.surface_mode = surface_mode;
        options.color_method = ColorMethod::SURFACE_GAP;
        roadmap = find_surface_atoms(grid, {atom_at(toward(90, 0, 100), 2.0)}, none, options);
    }

    SurfaceDistances measure(const std::vector<PdbAtom>& against) {
        return measure_surface_distances(grid, &roadmap, against, none, options);
    }
    double at(const SurfaceDistances& d, double theta, double phi) const {
        return d.value[index_at(grid, options, theta, phi)];
    }
};

TEST(SurfaceToSurfaceDistance, NearerCrossingOfTheDeepestAtom) {
    // Outer surface: a sphere reaching 0.5 A inside the surface (crossings at
    // 101.5 and 105.5) gives -0.5; one 6 A beyond gives 6; the least wins,
    // whatever the order.
    GapScene outer(SurfaceMode::OUTERMOST);
    const SurfaceDistances d = outer.measure({atom_at(toward(90, 0, 110), 2.0), atom_at(toward(90, 0, 103.5), 2.0)});
    EXPECT_EQ(d.found, 2);
    EXPECT_NEAR(outer.at(d, 90, 0), -0.5, 1e-9);
    EXPECT_NEAR(d.range.low, -0.5, 1e-9);
    // The range is that of the distances the directions keep; 6 is kept nowhere.
    EXPECT_LT(d.range.high, 6.0);
    EXPECT_EQ(d.ranges.R_high, 110.0);
    // The roadmap it measured from is left as it was.
    EXPECT_EQ(outer.roadmap.atom, GapScene(SurfaceMode::OUTERMOST).roadmap.atom);

    // A small atom off to one side leaves the far directions without a gap.
    GapScene side(SurfaceMode::OUTERMOST);
    const SurfaceDistances s = side.measure({atom_at(toward(90, 0, 103.5), 0.5)});
    EXPECT_NEAR(side.at(s, 90, 0), 1.0, 1e-9);
    EXPECT_EQ(side.at(s, 90, 1), UNSET);
    EXPECT_EQ(side.at(s, 85, -5), UNSET);

    // Inner surface: the roadmap surface is where the ray enters (98); the
    // greatest gap wins and directions without one stay at -UNSET.
    GapScene inner(SurfaceMode::INNERMOST);
    const SurfaceDistances i = inner.measure({atom_at(toward(90, 0, 103.5), 2.0), atom_at(toward(90, 0, 95), 2.0)});
    EXPECT_NEAR(inner.at(i, 90, 0), 3.5, 1e-9);
    EXPECT_EQ(inner.at(i, 85, -5), -UNSET);
    EXPECT_EQ(i.none, -UNSET);

    // No against atom: nothing found, every direction at its start value.
    GapScene empty(SurfaceMode::OUTERMOST);
    const SurfaceDistances e = empty.measure({});
    EXPECT_EQ(e.found, 0);
    for (const double v : e.value) EXPECT_EQ(v, UNSET);
}

TEST(SurfaceToSurfaceDistance, NearestAtomRoadmapHasNoSurface) {
    GapScene scene(SurfaceMode::OUTERMOST);
    scene.options.surface_mode = SurfaceMode::NEAREST;
    std::string out;
    EXPECT_EQ(fatal_code([&] { scene.measure({atom_at(toward(90, 0, 103.5), 2.0)}); }, &out), 5);
    EXPECT_EQ(out,
              "Cannot assign the default distance value because color method and r_mode direction\nerror code 5\n");
}

}  // namespace
