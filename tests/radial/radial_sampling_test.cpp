#include "radial/radial_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "core/fatal.h"
#include "core/ranges.h"
#include "core/roadmap.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "geometry/polar.h"
#include "mapio/huge_buffer.h"
#include "mapio/map_input.h"
#include "support/test_support.h"

using namespace talvex;
using talvex_test::capture_stdout;
using talvex_test::count_of;

namespace {

using Field = std::function<double(double, double, double)>;

const char OUTSIDE_WARNING[] =
    " Warning!!!Point is out of the map boundary!!!\n The density will be treated as 0.0!!!\n";

constexpr PolarConvention FROM_X = PolarConvention::FROM_X;
constexpr PolarConvention FROM_Y = PolarConvention::FROM_Y;

// A map as the sampling sees it: its header, its options and its values.
struct TestMap {
    MapHeader header;
    MapOptions settings;
    std::vector<float> data;

    // The map as a run holds it.
    MapData as_read() const {
        MapData d;
        d.header = header;
        d.settings = settings;
        HugeArray<float> values = huge_alloc<float>(data.size());
        std::copy(data.begin(), data.end(), values.get());
        d.density = MapValues(std::move(values), data.size());
        return d;
    }
};

// A stored box of n planes per axis from index start, voxel size s, holding
// f at the position of every node ((start + i) s, ...), x fastest, as the
// float a map file stores.
TestMap make_map(std::array<int, 3> start, std::array<int, 3> n, double s, const Field& f) {
    TestMap m;
    m.header.start = start;
    m.header.actual = n;
    m.header.voxel_size = s;
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i)
                m.data.push_back(static_cast<float>(f((start[0] + i) * s, (start[1] + j) * s, (start[2] + k) * s)));
    return m;
}

struct Direction {
    double theta, phi;
};

// Grid points, their roadmap (no atom met until a test places one) and the
// values the last sampling gave them.
struct Grid {
    RunOptions options;
    PolarGrid points;
    Roadmap roadmap;
    PerDirection<double> value;
};

Grid with_points(PolarGrid points) {
    Grid g;
    g.roadmap = Roadmap(points.size(), 0.0);
    g.points = std::move(points);
    return g;
}

// One row of grid points, one per direction.
Grid along(const std::vector<Direction>& dirs, PolarConvention polar = FROM_X) {
    PolarGrid points(1, static_cast<int>(dirs.size()));
    for (size_t d = 0; d < dirs.size(); ++d) points[d] = {dirs[d].theta, dirs[d].phi};
    Grid g = with_points(std::move(points));
    g.options.polar = polar;
    return g;
}

// The grid of a plot region, as the main sequence builds it.
Grid region(double begTheta, double endTheta, double begPhi, double endPhi, double step) {
    PolarGrid points(grid_count(begPhi, endPhi, step), grid_count(begTheta, endTheta, step));
    for (int i = 0; i < points.num_phi(); ++i)
        for (int j = 0; j < points.num_theta(); ++j) points.at(i, j) = {begTheta + j * step, begPhi + i * step};
    return with_points(std::move(points));
}

SampledMap sample_map(const TestMap& map, Grid& grid, const Matrices& matrices = {},
                      const std::vector<AxisRecord>& axes = {}, const MatrixEntry* map_matrix = nullptr) {
    SampledMap sampled = radial_map(map.as_read(), map_matrix, grid.points, &grid.roadmap, grid.options, matrices, axes);
    grid.value = sampled.values;
    return sampled;
}

DensityStats sample(const TestMap& map, Grid& grid, const Matrices& matrices = {},
                    const std::vector<AxisRecord>& axes = {}, const MatrixEntry* map_matrix = nullptr) {
    return sample_map(map, grid, matrices, axes, map_matrix).stats;
}

// Radii of a radial walk: begR, then steps of delta while below endR.
std::vector<double> radii(double begR, double endR, double delta) {
    std::vector<double> r;
    for (double R = begR; R < endR; R += delta) r.push_back(R);
    return r;
}

Vec3 at(PolarConvention polar, Direction d, double R) {
    const Vec3 u = polar2cart(polar, d.theta, d.phi);
    return {R * u.x, R * u.y, R * u.z};
}

// Rotation by angle degrees about z.
struct Rigid {
    double rot[3][3];
    double vec[3];
};

Rigid about_z(double degrees, Vec3 t) {
    const double a = degrees * std::acos(-1.0) / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}, {t.x, t.y, t.z}};
}

// Rotation by angle degrees about an axis (Rodrigues), then translation.
Rigid about_axis(Vec3 n, double degrees, Vec3 t) {
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const double x = n.x / len, y = n.y / len, z = n.z / len;
    const double a = degrees * std::acos(-1.0) / 180.0;
    const double c = std::cos(a), s = std::sin(a), k = 1 - c;
    return {{{c + k * x * x, k * x * y - s * z, k * x * z + s * y},
             {k * x * y + s * z, c + k * y * y, k * y * z - s * x},
             {k * x * z - s * y, k * y * z + s * x, c + k * z * z}},
            {t.x, t.y, t.z}};
}

MatrixEntry entry_of(const Rigid& m, MatrixUse use) {
    MatrixEntry e;
    e.use = use;
    std::memcpy(e.transform.rot, m.rot, sizeof e.transform.rot);
    std::memcpy(e.transform.vec, m.vec, sizeof e.transform.vec);
    return e;
}

Vec3 forward(const Rigid& m, Vec3 p) {
    return {m.rot[0][0] * p.x + m.rot[0][1] * p.y + m.rot[0][2] * p.z + m.vec[0],
            m.rot[1][0] * p.x + m.rot[1][1] * p.y + m.rot[1][2] * p.z + m.vec[1],
            m.rot[2][0] * p.x + m.rot[2][1] * p.y + m.rot[2][2] * p.z + m.vec[2]};
}

// rot^T (p - vec): the inverse of a rotation with translation.
Vec3 backward(const Rigid& m, Vec3 p) {
    const Vec3 d{p.x - m.vec[0], p.y - m.vec[1], p.z - m.vec[2]};
    return {m.rot[0][0] * d.x + m.rot[1][0] * d.y + m.rot[2][0] * d.z,
            m.rot[0][1] * d.x + m.rot[1][1] * d.y + m.rot[2][1] * d.z,
            m.rot[0][2] * d.x + m.rot[1][2] * d.y + m.rot[2][2] * d.z};
}

// Coefficients of a few bits, so that the value at every node of the test
// boxes is a float exactly and the interpolation reproduces the ramp.
double ramp(double x, double y, double z) { return 0.5 + 0.375 * x - 0.25 * y + 0.75 * z; }
double ramp_at(Vec3 p) { return ramp(p.x, p.y, p.z); }

// Density with structure on the scale of a voxel, so that any slip of an
// index or a weight shows.
double wavy(double x, double y, double z) {
    return std::sin(0.9 * x) * std::cos(0.7 * y) + 0.05 * x * z - std::sin(1.3 * z + 0.2 * y);
}

// ---------------------------------------------------------------------------

// Trilinear interpolation reproduces a linear density exactly, so along any
// direction the projection is the mean (or sum) of the ramp over the radii.
TEST(RadialMap, LinearRampAlongKnownDirections) {
    const TestMap base = make_map({-12, -13, -11}, {25, 27, 23}, 1.5, ramp);
    const std::vector<Direction> dirs = {{0, 0},    {90, 0},    {90, 90},  {37, 123},
                                         {150, 300}, {180, 45}, {63.5, 211}};
    const std::vector<double> rs = radii(2.0, 14.0, 1.25);
    for (PolarConvention polar : {FROM_X, FROM_Y}) {
        for (RadialMode radial_mode : {RadialMode::SUM, RadialMode::MEAN}) {
            TestMap map = base;
            map.settings.begR = 2.0;
            map.settings.endR = 14.0;
            map.settings.delta_R = 1.25;
            map.settings.radial_mode = radial_mode;
            Grid grid = along(dirs, polar);
            sample(map, grid);
            for (size_t d = 0; d < dirs.size(); ++d) {
                double sum = 0.0;
                for (double R : rs) sum += ramp_at(at(polar, dirs[d], R));
                const double expect = radial_mode == RadialMode::MEAN ? sum / rs.size() : sum;
                EXPECT_NEAR(grid.value[d], expect, 1e-10)
                    << "polar " << static_cast<int>(polar) << " Rmod " << static_cast<int>(radial_mode) << " theta "
                    << dirs[d].theta << " phi " << dirs[d].phi;
            }
        }
    }
}

// Density x along +x: the value tells which radii were sampled.
TEST(RadialMap, RadiiRunFromBeginToBelowEnd) {
    struct Case {
        const char* what;
        RadialMode radial_mode;
        double begR, endR, delta, fixR;
        double expect;
    };
    const Case cases[] = {
        {"sum of 100, 101, 102; 103 not sampled", RadialMode::SUM, 100, 103, 1, 0, 303},
        {"mean of 100, 101, 102", RadialMode::MEAN, 100, 103, 1, 0, 101},
        {"half steps up to 101.5", RadialMode::SUM, 100, 101.6, 0.5, 0, 403},
        {"begR equal to endR samples nothing", RadialMode::MEAN, 103, 103, 1, 0, 0},
        {"begR above endR samples nothing", RadialMode::SUM, 104, 100, 1, 0, 0},
        {"fixed radius", RadialMode::FIXED_RADIUS, 0, 0, 1, 100.25, 100.25},
    };
    const TestMap base =
        make_map({0, -1, -1}, {110, 3, 3}, 1.0, [](double x, double, double) { return x; });
    for (const Case& c : cases) {
        TestMap map = base;
        map.settings.radial_mode = c.radial_mode;
        map.settings.begR = c.begR;
        map.settings.endR = c.endR;
        map.settings.delta_R = c.delta;
        map.settings.fixR = c.fixR;
        Grid grid = along({{0, 0}});
        sample(map, grid);
        EXPECT_NEAR(grid.value[0], c.expect, 1e-9) << c.what;
    }
}

// The box ends at x = 102: the sample on that last plane has no cell and is
// dropped; the mean is over the samples that were inside.
TEST(RadialMap, SamplesOutsideTheBoxCountForNothing) {
    const TestMap base =
        make_map({0, -1, -1}, {103, 3, 3}, 1.0, [](double x, double, double) { return x; });
    for (RadialMode radial_mode : {RadialMode::SUM, RadialMode::MEAN}) {
        for (int level : {QUIET, REPORTS}) {
            ScopedVerbosity v(level);
            TestMap map = base;
            map.settings.radial_mode = radial_mode;
            map.settings.begR = 100;
            map.settings.endR = 103;
            map.settings.delta_R = 1;
            Grid grid = along({{0, 0}});
            const std::string out = capture_stdout([&] { sample(map, grid); });
            EXPECT_NEAR(grid.value[0], radial_mode == RadialMode::SUM ? 201.0 : 100.5, 1e-12)
                << static_cast<int>(radial_mode);
            EXPECT_EQ(count_of(out, OUTSIDE_WARNING), level >= 1 ? 1 : 0) << out;
        }
    }
}

// A box of 60 x 50 x 40 voxels of 2, 2.5 and 3 A around the origin, each
// axis sampled with its own voxel size: the distance from the centre comes
// back as the radius of the sample in every direction, to what trilinear
// interpolation of its curvature allows (below 0.05 A at 50 A; a voxel size
// taken from another axis is off by several A), and a linear density
// exactly over a whole radial walk.
TEST(RadialMap, VoxelsOfAnotherSizeAlongEachAxis) {
    const std::array<int, 3> start{-30, -25, -20}, n{60, 50, 40};
    const std::array<double, 3> v{2.0, 2.5, 3.0};
    const auto build = [&](const Field& f) {
        TestMap m;
        m.header.start = start;
        m.header.actual = n;
        m.header.voxel_size = v[0];
        m.header.voxel_y = v[1];
        m.header.voxel_z = v[2];
        for (int k = 0; k < n[2]; ++k)
            for (int j = 0; j < n[1]; ++j)
                for (int i = 0; i < n[0]; ++i)
                    m.data.push_back(
                        static_cast<float>(f((start[0] + i) * v[0], (start[1] + j) * v[1], (start[2] + k) * v[2])));
        return m;
    };
    TestMap distance = build([](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); });
    distance.settings.radial_mode = RadialMode::FIXED_RADIUS;
    distance.settings.fixR = 50.0;
    Grid grid = region(0, 360, 0, 180, 7.5);
    sample(distance, grid);
    for (size_t g = 0; g < grid.points.size(); ++g)
        EXPECT_NEAR(grid.value[g], 50.0, 0.05) << grid.points[g].theta << " " << grid.points[g].phi;

    TestMap linear = build(ramp);
    linear.settings.radial_mode = RadialMode::MEAN;
    linear.settings.begR = 4.0;
    linear.settings.endR = 56.0;
    linear.settings.delta_R = 1.75;
    Grid walks = region(0, 360, 0, 180, 15);
    sample(linear, walks);
    const std::vector<double> rs = radii(4.0, 56.0, 1.75);
    for (size_t d = 0; d < walks.points.size(); ++d) {
        const GridPoint& g = walks.points[d];
        double sum = 0.0;
        for (double R : rs) sum += ramp_at(at(FROM_X, {g.theta, g.phi}, R));
        EXPECT_NEAR(walks.value[d], sum / static_cast<double>(rs.size()), 1e-9) << g.theta << " " << g.phi;
    }

    // The box ends where each axis's own planes end: the last cell along +x
    // reaches 58 A, along +z 57 A.
    for (const auto& [dir, R, inside] : {std::make_tuple(Direction{0, 0}, 57.5, true),
                                         std::make_tuple(Direction{90, 90}, 57.5, false),
                                         std::make_tuple(Direction{90, 90}, 56.5, true)}) {
        TestMap m = distance;
        m.settings.fixR = R;
        Grid one = along({dir});
        capture_stdout([&] { sample(m, one); });
        EXPECT_NEAR(one.value[0], inside ? R : 0.0, 0.05) << dir.theta << " " << R;
    }
}

TEST(RhoInterp, InsideOutsideAndValues) {
    const double s = 1.5;
    const TestMap lin = make_map({-2, -3, 1}, {5, 6, 4}, s, ramp);
    const TestMap wav = make_map({-2, -3, 1}, {5, 6, 4}, s, wavy);
    // Position of fractional grid coordinates (fx, fy, fz) of these boxes.
    auto pos = [&](double fx, double fy, double fz) {
        return Vec3{(-2 + fx) * s, (-3 + fy) * s, (1 + fz) * s};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Vec3 p;
        int inside;
    };
    const Case cases[] = {
        {"interior", pos(1.3, 2.6, 0.4), 1},
        {"first node", pos(0, 0, 0), 1},
        {"before the first plane, same cell", pos(-0.5, 1, 1), 1},
        {"just before the last plane", pos(3.999, 4.999, 2.999), 1},
        {"on the last x plane", pos(4, 1, 1), 0},
        {"on the last z plane", pos(1, 1, 3), 0},
        {"one plane before the first", pos(-1, 1, 1), 0},
        {"far outside", pos(1e300, 1, 1), 0},
        {"far below", pos(1, -1e300, 1), 0},
        {"not a number", {nan, 0, 3}, 0},
        {"infinite", {0, inf, 3}, 0},
        {"minus infinity", {0, 0, -inf}, 0},
    };
    ScopedVerbosity v(QUIET);
    for (const Case& c : cases) {
        double rho = 99.0;
        EXPECT_EQ(rho_interp(lin.data.data(), lin.header, c.p.x, c.p.y, c.p.z, rho), c.inside) << c.what;
        if (c.inside) {
            EXPECT_NEAR(rho, ramp_at(c.p), 1e-12) << c.what;
        } else {
            EXPECT_EQ(rho, 0.0) << c.what;
        }
    }

    // A curved density: the weights of the eight corners, written as the
    // products of the distances to the opposite faces.
    const double fx = 1.3, fy = 2.6, fz = 0.4;
    const int i = 1, j = 2, k = 0;
    const double tx = fx - i, ty = fy - j, tz = fz - k;
    double expect = 0.0;
    for (int c = 0; c < 8; ++c) {
        const int a = c & 1, b = (c >> 1) & 1, d = (c >> 2) & 1;
        const double w = (a ? tx : 1 - tx) * (b ? ty : 1 - ty) * (d ? tz : 1 - tz);
        expect += w * static_cast<float>(wavy((-2 + i + a) * s, (-3 + j + b) * s, (1 + k + d) * s));
    }
    const Vec3 p = pos(fx, fy, fz);
    double rho = 0.0;
    ASSERT_EQ(rho_interp(wav.data.data(), wav.header, p.x, p.y, p.z, rho), 1);
    EXPECT_NEAR(rho, expect, 1e-12);

    // Every stored node gives back its stored value exactly.
    for (int kk = 0; kk < 3; ++kk)
        for (int jj = 0; jj < 5; ++jj)
            for (int ii = 0; ii < 4; ++ii) {
                const Vec3 q = pos(ii, jj, kk);
                ASSERT_EQ(rho_interp(wav.data.data(), wav.header, q.x, q.y, q.z, rho), 1);
                EXPECT_EQ(rho, wav.data[ii + 5 * jj + 30 * kk]) << ii << " " << jj << " " << kk;
            }
}

// A NaN or infinite node is missing data: every cell it is a corner of is
// outside the map; the cells beside them keep their values.
TEST(RhoInterp, CellsHoldingValuesThatAreNotNumbersAreOutside) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        TestMap map = make_map({0, 0, 0}, {4, 4, 4}, 1.0, ramp);
        map.data[1 + 4 * 1 + 16 * 1] = bad;  // the node (1, 1, 1)
        map.header.nonfinite = 1;
        ScopedVerbosity v(QUIET);
        for (double x = 0.25; x < 3; x += 0.5)
            for (double y = 0.25; y < 3; y += 0.5)
                for (double z = 0.25; z < 3; z += 0.5) {
                    const bool touches = x < 2 && y < 2 && z < 2;
                    double rho = 99.0;
                    EXPECT_EQ(rho_interp(map.data.data(), map.header, x, y, z, rho), touches ? 0 : 1)
                        << bad << " at " << x << " " << y << " " << z;
                    EXPECT_EQ(rho, touches ? 0.0 : ramp(x, y, z)) << bad << " at " << x << " " << y << " " << z;
                }
    }
}

TEST(RhoInterp, BoxWithoutACellIsAllOutside) {
    ScopedVerbosity v(QUIET);
    for (std::array<int, 3> n : {std::array<int, 3>{1, 4, 4}, {4, 1, 4}, {4, 4, 1}, {0, 0, 0}}) {
        const TestMap map = make_map({0, 0, 0}, n, 1.0, ramp);
        for (double f : {-0.5, 0.0, 0.5}) {
            double rho = 1.0;
            EXPECT_EQ(rho_interp(map.data.data(), map.header, f, f, f, rho), 0) << n[0] << n[1] << n[2];
            EXPECT_EQ(rho, 0.0);
        }
    }
}

// Three-fold axes of an icosahedron with five-fold vertices (0, +-1, +-g)
// and their cyclic permutations: the face centres, the vertices (+-1, +-1,
// +-1) and (0, +-g, +-1/g) cyclic of the dual dodecahedron. A few five- and two-fold records are mixed in; only the
// three-folds count.
struct Icosahedron {
    std::vector<Vec3> threefold, fivefold, twofold;
    std::vector<AxisRecord> axes(PolarConvention polar) const {
        std::vector<AxisRecord> list;
        auto add = [&](int fold, Vec3 v) {
            const Polar p = cart2polar(polar, v.x, v.y, v.z);
            AxisRecord a;
            a.fold = fold;
            a.theta = p.theta;
            a.phi = p.phi;
            list.push_back(a);
        };
        add(5, fivefold[0]);
        add(2, twofold[0]);
        for (const Vec3& v : threefold) add(3, v);
        add(5, fivefold[1]);
        return list;
    }
};

Icosahedron icosahedron() {
    const double g = (1 + std::sqrt(5.0)) / 2;
    Icosahedron ico;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            for (int sz : {-1, 1}) ico.threefold.push_back({1.0 * sx, 1.0 * sy, 1.0 * sz});
            ico.threefold.push_back({0, sx * g, sy / g});
            ico.threefold.push_back({sy / g, 0, sx * g});
            ico.threefold.push_back({sx * g, sy / g, 0});
            ico.fivefold.push_back({0, 1.0 * sx, sy * g});
            ico.fivefold.push_back({1.0 * sx, sy * g, 0});
            ico.fivefold.push_back({sx * g, 0, 1.0 * sy});
        }
    ico.twofold = {{1, 0, 0}, {0, 0, 1}, {g / 2, 0.5, (g + 1) / 2}};
    return ico;
}

TEST(IcosahedralRadius, FacesVerticesAndEdges) {
    const Icosahedron ico = icosahedron();
    const double g = (1 + std::sqrt(5.0)) / 2;
    const double R = 137.5;
    for (PolarConvention polar : {FROM_X, FROM_Y}) {
        const std::vector<AxisRecord> axes = ico.axes(polar);
        struct Case {
            const std::vector<Vec3>* dirs;
            double ratio;  // distance to the surface over the vertex radius
            const char* what;
        };
        // The edge midpoint (0, 0, g) of the vertices (0, +-1, g), over the
        // vertex radius sqrt(1 + g^2).
        const Case cases[] = {{&ico.threefold, 0.7946544722917662, "face centre"},
                              {&ico.fivefold, 1.0, "vertex"},
                              {&ico.twofold, g / std::sqrt(1 + g * g), "edge midpoint"}};
        for (const Case& c : cases)
            for (const Vec3& v : *c.dirs) {
                const Polar d = cart2polar(polar, v.x, v.y, v.z);
                EXPECT_NEAR(icosahedron_radius(axes, polar, d.theta, d.phi, R), c.ratio * R, 1e-9)
                    << c.what << " polar " << static_cast<int>(polar) << " at " << v.x << " " << v.y << " " << v.z;
            }

        // Without any three-fold axis the angle stays at -1 degree.
        const std::vector<AxisRecord> no_threefold = {axes[0], axes[1]};
        EXPECT_NEAR(icosahedron_radius(no_threefold, polar, 12.0, 34.0, R),
                    R * 0.7946544722917662 / std::cos(std::acos(-1.0) / 180.0), 1e-9);
    }
}

// On the icosahedral shell the fixed radius is measured to the faces.
TEST(RadialMap, IcosahedralShellScalesTheRadius) {
    const Icosahedron ico = icosahedron();
    TestMap map = make_map({-12, -12, -12}, {25, 25, 25}, 1.0, ramp);
    map.settings.radial_mode = RadialMode::FIXED_RADIUS;
    map.settings.fixR = 10.0;
    map.settings.icosahedral_shell = true;
    const Polar face = cart2polar(FROM_X, 1, 1, 1);
    const Polar vertex = cart2polar(FROM_X, 0, 1, (1 + std::sqrt(5.0)) / 2);
    Grid grid = along({{face.theta, face.phi}, {vertex.theta, vertex.phi}});
    const std::vector<AxisRecord> axes = ico.axes(FROM_X);
    sample(map, grid, {}, axes);
    EXPECT_NEAR(grid.value[0], ramp_at(at(FROM_X, {face.theta, face.phi}, 7.946544722917662)),
                1e-9);
    EXPECT_NEAR(grid.value[1], ramp_at(at(FROM_X, {vertex.theta, vertex.phi}, 10.0)), 1e-9);
}

// Operators behind a skew matrix (entry 0, never applied by the sampling):
// forward, inverted, unused (the point as it is), and one that throws the
// copy out of the map.
TEST(RadialMap, NcsAverageOverTheCopies) {
    const Rigid skew = about_z(33, {50, 50, 50});
    const Rigid ops[] = {about_z(0, {0, 0, 0}), about_z(90, {1, 0, 0}), about_z(180, {0, 2, 0}),
                         about_z(270, {0, 0, 0}), about_z(0, {100, 0, 0})};
    const MatrixUse uses[] = {MatrixUse::FORWARD, MatrixUse::FORWARD, MatrixUse::INVERTED, MatrixUse::UNUSED,
                              MatrixUse::FORWARD};
    Matrices m;
    m.entries.resize(10);
    m.skew_n = 1;
    m.ncs_n = 5;
    m.entries[0] = entry_of(skew, MatrixUse::FORWARD);
    for (int q = 0; q < 5; ++q) m.entries[1 + q] = entry_of(ops[q], uses[q]);

    const Direction dir{60, 30};
    auto copy = [&](Vec3 p, int q) {
        if (uses[q] == MatrixUse::FORWARD) return forward(ops[q], p);
        if (uses[q] == MatrixUse::INVERTED) return backward(ops[q], p);
        return p;
    };
    struct Case {
        RadialMode radial_mode;
        std::vector<double> rs;
    };
    const Case cases[] = {{RadialMode::SUM, radii(3, 9, 1.5)},
                          {RadialMode::MEAN, radii(3, 9, 1.5)},
                          {RadialMode::FIXED_RADIUS, {5.0}}};
    for (const Case& c : cases) {
        TestMap map = make_map({-12, -12, -12}, {25, 25, 25}, 1.0, ramp);
        map.settings.average = AverageMode::NCS_AVERAGE;
        map.settings.radial_mode = c.radial_mode;
        map.settings.begR = 3;
        map.settings.endR = 9;
        map.settings.delta_R = 1.5;
        map.settings.fixR = 5;
        Grid grid = along({dir});
        double sum = 0.0;
        int n = 0;
        for (double R : c.rs)
            for (int q = 0; q < 4; ++q) {  // the fifth copy lies outside
                sum += ramp_at(copy(at(FROM_X, dir, R), q));
                ++n;
            }
        ScopedVerbosity v(QUIET);
        sample(map, grid, m);
        EXPECT_NEAR(grid.value[0], c.radial_mode == RadialMode::MEAN ? sum / n : sum, 1e-9)
            << static_cast<int>(c.radial_mode);
    }
}

// The map covers one unit only (x 10..30, |y|, |z| <= 4); an operator
// carries each direction into it.
struct OneUnit {
    TestMap map = make_map({10, -4, -4}, {21, 9, 9}, 1.0, ramp);
    Rigid ops[3] = {about_z(0, {0, 0, 0}), about_z(-90, {0, 0, 0}), about_z(-90, {5, 0, 0})};
    Matrices matrices;
    OneUnit() {
        map.settings.average = AverageMode::ONE_UNIT;
        map.settings.radial_mode = RadialMode::FIXED_RADIUS;
        map.settings.fixR = 20;
        matrices.entries.resize(8);
        matrices.ncs_n = 3;
        for (int q = 0; q < 3; ++q) matrices.entries[q] = entry_of(ops[q], MatrixUse::FORWARD);
    }
    Grid grid(const std::vector<Direction>& dirs) { return along(dirs); }
};

TEST(RadialMap, OneUnitTakesTheFirstCopyInside) {
    OneUnit u;
    Grid grid = u.grid({{90, 0}});  // +y: the identity misses, the second copy hits
    ScopedVerbosity v(QUIET);
    const std::string out = capture_stdout([&] { sample(u.map, grid, u.matrices); });
    EXPECT_NEAR(grid.value[0], ramp_at(forward(u.ops[1], at(FROM_X, {90, 0}, 20))), 1e-9);
    EXPECT_EQ(out, "");
}

TEST(RadialMap, OneUnitWarnsAtEveryLevelWhenNoCopyIsInside) {
    for (int level : {QUIET, REPORTS, TABLES}) {
        OneUnit u;
        Grid grid = u.grid({{90, 0}, {90, 180}});  // +y, then -y, which no copy brings in
        ScopedVerbosity v(level);
        const std::string out = capture_stdout([&] { sample(u.map, grid, u.matrices); });
        EXPECT_EQ(grid.value[1], 0.0);
        EXPECT_EQ(count_of(out, " Warning!!!Cannot interpolate density grid 1\n"
                                " The density will be treated as 0.0!!!\n"),
                  1)
            << level;
        // +y: the identity misses; -y: all three miss.
        EXPECT_EQ(count_of(out, OUTSIDE_WARNING), level >= 1 ? 4 : 0) << level;
    }
}

// A direction with a roadmap atom is carried back by the inverse of the
// operator whose copy holds the atom, whatever that operator's use.
TEST(RadialMap, OneUnitCarriesAnAtomBackByItsOperator) {
    OneUnit u;
    u.ops[2] = about_z(90, {0, 0, 1});
    u.matrices.entries[2] = entry_of(u.ops[2], MatrixUse::FORWARD);
    u.map.settings.radial_mode = RadialMode::ATOM_RADIUS;
    Grid grid = u.grid({{90, 0}, {0, 0}, {90, 0}});
    grid.roadmap.atom[0] = 7;  // found in copy 3
    grid.roadmap.copy[0] = 3;
    grid.roadmap.radius[0] = 20;
    grid.roadmap.atom[1] = 2;  // no operators used: the point as it is
    grid.roadmap.copy[1] = 0;
    grid.roadmap.radius[1] = 15;
    // grid.points[2] has no atom: nothing to sample in radial mode 3
    ScopedVerbosity v(REPORTS);
    const std::string out = capture_stdout([&] { sample(u.map, grid, u.matrices); });
    EXPECT_NEAR(grid.value[0], ramp_at(backward(u.ops[2], at(FROM_X, {90, 0}, 20))), 1e-9);
    EXPECT_NEAR(grid.value[1], ramp(15, 0, 0), 1e-9);
    EXPECT_EQ(grid.value[2], 0.0);
    EXPECT_EQ(out, "");
}

TEST(RadialMap, RadiusOfTheRoadmapAtoms) {
    TestMap map = make_map({-12, -12, -12}, {25, 25, 25}, 1.0, ramp);
    map.settings.radial_mode = RadialMode::ATOM_RADIUS;
    const std::vector<Direction> dirs = {{40, 70}, {120, 10}, {80, 250}};
    Grid grid = along(dirs);
    grid.roadmap.atom[1] = 0;
    grid.roadmap.radius[1] = 9.5;
    grid.roadmap.radius[2] = 6.0;  // a radius but no atom
    ScopedVerbosity v(REPORTS);
    const std::string out = capture_stdout([&] { sample(map, grid); });
    EXPECT_EQ(grid.value[0], 0.0);
    EXPECT_NEAR(grid.value[1], ramp_at(at(FROM_X, dirs[1], 9.5)), 1e-10);
    EXPECT_EQ(grid.value[2], 0.0);
    EXPECT_EQ(out, "");
}

TEST(RadialMap, StatisticsCoverEveryGridPoint) {
    // Radial mode 3: three directions with an atom, one without (0.0).
    TestMap map = make_map({-12, -12, -12}, {25, 25, 25}, 1.0, ramp);
    map.settings.radial_mode = RadialMode::ATOM_RADIUS;
    const std::vector<Direction> dirs = {{40, 70}, {120, 10}, {80, 250}, {10, 10}};
    const double rs[] = {9.5, 4.0, 11.0};
    Grid grid = along(dirs);
    std::vector<double> values;
    for (int d = 0; d < 3; ++d) {
        grid.roadmap.atom[d] = d;
        grid.roadmap.radius[d] = rs[d];
        values.push_back(ramp_at(at(FROM_X, dirs[d], rs[d])));
    }
    values.push_back(0.0);
    double mean = 0.0;
    for (double x : values) mean += x / values.size();
    double spread = 0.0;
    for (double x : values) spread += (x - mean) * (x - mean) / values.size();
    const DensityStats lim = sample(map, grid);
    double lo = 0.0, hi = 0.0;
    for (double x : values) lo = std::min(lo, x), hi = std::max(hi, x);
    EXPECT_EQ(lim.min, lo);  // the direction without an atom
    EXPECT_NEAR(lim.max, hi, 1e-12);
    EXPECT_NEAR(lim.average, mean, 1e-12);
    EXPECT_NEAR(lim.rmsd, std::sqrt(spread), 1e-12);
    EXPECT_NEAR(lim.absmax, std::max(std::fabs(lo), std::fabs(hi)), 1e-12);

}

TEST(RadialMap, StatisticsOfUniformMaps) {
    struct Case {
        const char* what;
        double level;
    };
    // Nine directions, each the sum of five samples of the float 0.7: their
    // mean square less the squared mean comes out a hair below zero in
    // double precision.
    const Case cases[] = {{"all zero", 0.0}, {"constant 0.7", 0.7}};
    for (const Case& c : cases) {
        TestMap map = make_map({-8, -8, -8}, {17, 17, 17}, 1.0,
                               [&](double, double, double) { return c.level; });
        map.settings.radial_mode = RadialMode::SUM;
        map.settings.begR = 1.0;
        map.settings.endR = 6.0;
        map.settings.delta_R = 1.0;
        double value = 0.0;
        for (int r = 0; r < 5; ++r) value += static_cast<float>(c.level);
        Grid grid = region(10, 30, 10, 30, 10);
        ASSERT_EQ(grid.points.size(), 9u);
        const DensityStats lim = sample(map, grid);
        EXPECT_EQ(lim.min, value) << c.what;
        EXPECT_EQ(lim.max, value) << c.what;
        EXPECT_NEAR(lim.average, value, 1e-14) << c.what;
        EXPECT_EQ(lim.rmsd, 0.0) << c.what;
        EXPECT_EQ(lim.absmax, value) << c.what;
    }
}

TEST(RadialSettings, WalksThatWouldNotEndAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        RadialMode radial_mode;
        double begR, endR, delta, fixR;
        bool usable;
    };
    constexpr RadialMode SUM = RadialMode::SUM, MEAN = RadialMode::MEAN, FIXED = RadialMode::FIXED_RADIUS,
                         ATOM = RadialMode::ATOM_RADIUS;
    const Case cases[] = {
        {"ordinary shell", MEAN, 100, 150, 1.0, 0, true},
        {"sum over the shell", SUM, 0, 300, 0.25, 0, true},
        {"empty range", MEAN, 150, 100, 1.0, 0, true},
        {"fixed radius needs no step", FIXED, 0, 0, 0.0, 120, true},
        {"atom radius needs no step", ATOM, 0, 0, -1.0, 0, true},
        {"zero step", MEAN, 100, 150, 0.0, 0, false},
        {"negative step", SUM, 100, 150, -1.0, 0, false},
        {"step not a number", MEAN, 100, 150, nan, 0, false},
        {"infinite step", MEAN, 100, 150, inf, 0, false},
        {"infinite end", MEAN, 100, inf, 1.0, 0, false},
        {"begin not a number", MEAN, nan, 150, 1.0, 0, false},
        {"fixed radius infinite", FIXED, 0, 100, 1.0, inf, false},
        {"more than 1e8 steps", MEAN, 0, 2e8, 1.0, 0, false},
        {"exactly 1e8 steps", MEAN, 0, 1e8, 1.0, 0, true},
        {"step below the spacing of the radii", MEAN, 1e17, 1e17 + 1e4, 1.0, 0, false},
    };
    for (const Case& c : cases) {
        MapOptions map;
        map.radial_mode = c.radial_mode;
        map.begR = c.begR;
        map.endR = c.endR;
        map.delta_R = c.delta;
        map.fixR = c.fixR;
        std::string why;
        EXPECT_EQ(radial_settings_usable(map, &why), c.usable) << c.what;
        EXPECT_EQ(why.empty(), c.usable) << c.what << ": " << why;
    }
}

// The sampler itself never loops forever, whatever it is handed.
TEST(RadialMap, EndlessWalksAreSkipped) {
    struct Case {
        const char* what;
        double begR, endR, delta;
        bool icos;
    };
    const Case cases[] = {
        {"zero step", 2, 8, 0.0, false},
        {"negative step", 2, 8, -0.5, false},
        {"step not a number", 2, 8, std::numeric_limits<double>::quiet_NaN(), false},
        {"step that does not move the radius", 1e17, 1e17 + 1e4, 1.0, false},
        // 90 degrees from the only three-fold axis the face lies at infinity.
        {"icosahedral shell stretched without end", 2, 8, 1.0, true},
    };
    for (const Case& c : cases) {
        TestMap map = make_map({-12, -12, -12}, {25, 25, 25}, 1.0, ramp);
        map.settings.begR = c.begR;
        map.settings.endR = c.endR;
        map.settings.delta_R = c.delta;
        map.settings.icosahedral_shell = c.icos;
        AxisRecord threefold;
        threefold.fold = 3;
        Grid grid = along({{90, 0}});
        ScopedVerbosity v(QUIET);
        const std::string out = capture_stdout([&] { sample(map, grid, {}, {threefold}); });
        EXPECT_EQ(grid.value[0], 0.0) << c.what;
        EXPECT_NE(out.find("cannot be stepped through"), std::string::npos) << c.what;
    }
}

// ---------------------------------------------------------------------------
// The sampler against a plain rendering of the algorithm that applies the
// matrix entries per sample, with the inversions they do on the spot.

// The warnings of a sampling as the sampler prints them: the first ten of
// each kind where they happen, the number of all of them at the end (unless
// the run ended before the end of the sampling).
std::string capped_like_the_sampler(const std::string& text, bool ended = false) {
    const std::string outside_head = " Warning!!!Point is out of the map boundary!!!\n";
    const std::string unfound_head = " Warning!!!Cannot interpolate density grid ";
    const std::string tail = " The density will be treated as 0.0!!!\n";
    std::string out;
    long long outside = 0, unfound = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at) + 1;
        const std::string line = text.substr(at, end - at);
        long long* counter = line == outside_head ? &outside : (line.rfind(unfound_head, 0) == 0 ? &unfound : nullptr);
        if (counter != nullptr && text.compare(end, tail.size(), tail) == 0) {
            if (++*counter <= 10) out += line + tail;
            at = end + tail.size();
            continue;
        }
        out += line;
        at = end;
    }
    if (ended) return out;
    if (outside > 10) out += " Warning!!!" + std::to_string(outside) + " points in all were out of the map boundary!!!\n" + tail;
    if (unfound > 10)
        out += " Warning!!!" + std::to_string(unfound) + " density grid points in all cannot be interpolated!!!\n" + tail;
    return out;
}

// The sampling written plainly: every sample applies the matrix entries
// itself, inverting them on the spot.
void naive_radial_map(const TestMap& map, const MatrixEntry* map_matrix, Grid& on, PolarConvention polar,
                      DensityStats& stats, const Matrices& m, const std::vector<AxisRecord>& axes) {
    const PolarGrid& grid = on.points;
    on.value.assign(grid.size(), 0.0);
    const MapOptions& o = map.settings;
    double sum = 0.0, sum_sq = 0.0;
    for (int i = 0; i < grid.num_phi(); ++i)
        for (int j = 0; j < grid.num_theta(); ++j) {
            const int g = i * grid.num_theta() + j;
            const GridPoint& gp = grid[g];
            const int atom = on.roadmap.atom[g], symm = on.roadmap.copy[g];
            double value = 0.0;
            int n = 0;
            const Vec3 u = polar2cart(polar, gp.theta, gp.phi);
            auto one = [&](double R) {
                // The point through op (nullptr: as it is), inverted when asked, then into the map.
                auto copy = [&](const MatrixEntry* op, bool invert) {
                    double x = R * u.x, y = R * u.y, z = R * u.z;
                    if (op != nullptr) (invert ? op->transform.inverse() : op->transform).apply(x, y, z);
                    if (map_matrix != nullptr && map_matrix->use != MatrixUse::UNUSED)
                        talvex::as_used(*map_matrix).apply(x, y, z);
                    double rho;
                    const int in = rho_interp(map.data.data(), map.header, x, y, z, rho);
                    if (in) value += rho, ++n;
                    return in;
                };
                auto as_used = [&](int q) {
                    const MatrixEntry& op = m.ncs_operator(q);
                    if (op.use == MatrixUse::UNUSED) return copy(nullptr, false);
                    return copy(&op, op.use == MatrixUse::INVERTED);
                };
                if (o.average == AverageMode::NONE) {
                    copy(nullptr, false);
                } else if (o.average == AverageMode::NCS_AVERAGE) {
                    for (int q = 0; q < m.ncs_n; ++q) as_used(q);
                } else if (atom == -1) {
                    int q = 0;
                    while (q < m.ncs_n && !as_used(q)) ++q;
                    if (q == m.ncs_n)
                        std::printf(" Warning!!!Cannot interpolate density grid %d\n"
                                    " The density will be treated as 0.0!!!\n",
                                    g);
                } else if (symm >= 1 && symm <= m.ncs_n) {
                    copy(&m.ncs_operator(symm - 1), true);
                } else {
                    copy(nullptr, false);
                }
            };
            if (o.radial_mode == RadialMode::SUM || o.radial_mode == RadialMode::MEAN) {
                double Rb = o.begR, Re = o.endR;
                if (o.icosahedral_shell) {
                    Rb = icosahedron_radius(axes, polar, gp.theta, gp.phi, o.begR);
                    Re = icosahedron_radius(axes, polar, gp.theta, gp.phi, o.endR);
                }
                if (Rb < Re) {
                    double R = Rb;
                    while (R < Re) {
                        one(R);
                        R += o.delta_R;
                    }
                }
            } else if (o.radial_mode == RadialMode::FIXED_RADIUS) {
                one(o.icosahedral_shell ? icosahedron_radius(axes, polar, gp.theta, gp.phi, o.fixR) : o.fixR);
            } else if (atom != -1) {
                one(on.roadmap.radius[g]);
            }
            if (n == 0) value = 0.0;
            else if (o.radial_mode == RadialMode::MEAN) value = value / n;
            on.value[g] = value;
            stats.min = std::min(stats.min, value);
            stats.max = std::max(stats.max, value);
            sum += value;
            sum_sq += value * value;
        }
    const double N = static_cast<double>(grid.num_phi()) * grid.num_theta();
    stats.absmax = std::max(std::fabs(stats.min), std::fabs(stats.max));
    stats.average = sum / N;
    stats.rmsd = std::sqrt(std::max(0.0, sum_sq / N - stats.average * stats.average));
}

// A map with its own matrix (inverted), a skew matrix and five operators of
// every use, on a non-dyadic voxel size; some copies fall outside the box.
struct Placed {
    TestMap map = make_map({-9, -8, -10}, {19, 17, 21}, 1.1, wavy);
    Matrices matrices;
    Grid grid = region(20, 80, 0, 60, 10);
    std::vector<AxisRecord> axes;
    Placed() {
        std::vector<MatrixEntry>& set = matrices.entries;
        set.resize(10);
        set[0] = entry_of(about_axis({1, 1, 0}, 17, {3, 3, 3}), MatrixUse::FORWARD);  // skew
        const MatrixUse uses[] = {MatrixUse::FORWARD, MatrixUse::INVERTED, MatrixUse::UNUSED, MatrixUse::INVERTED,
                                  MatrixUse::FORWARD};
        for (int q = 0; q < 5; ++q)
            set[1 + q] = entry_of(about_axis({0.3 * q, 1, 2}, 72.0 * q, {0.4 * q, -0.3, 0.2 * q}), uses[q]);
        set[6] = entry_of(about_axis({1, 2, 3}, 25, {0.7, -0.4, 1.3}), MatrixUse::INVERTED);
        matrices.skew_n = 1;
        matrices.ncs_n = 5;
        matrices.map_matrix = 6;
        map.settings.begR = 2;
        map.settings.endR = 11;
        map.settings.delta_R = 0.7;
        map.settings.fixR = 7.3;
        for (size_t g = 0; g < grid.points.size(); g += 3) {
            grid.roadmap.atom[g] = static_cast<int>(g);
            grid.roadmap.copy[g] = 1 + static_cast<int>(g % 5);
            grid.roadmap.radius[g] = 6.0 + g % 4;
        }
        const Icosahedron ico = icosahedron();
        axes = ico.axes(FROM_X);
    }
    const MatrixEntry* map_matrix() const { return matrices.slot(matrices.map_matrix); }
};

// The sampler, handed fast_matrices and fast_map_matrix, against the plain
// rendering, handed the setup's own.
// The exit code a run ends with inside fn, or 0.
template <class F>
int exit_code_of(F&& fn) {
    try {
        fn();
    } catch (const ProcessExit& e) {
        return e.code;
    }
    return 0;
}

// The sampler, handed fast_matrices and fast_map_matrix, against the plain
// rendering, handed the setup's own; on one thread (one walk over the grid)
// and on several, each taking a few rows (7 threads: a row each).
void expect_same_run(const Placed& setup, const Matrices& fast_matrices, const MatrixEntry* fast_map_matrix,
                     const std::string& what) {
    Placed b = setup;
    DensityStats slow;
    int slow_code = 0;
    const std::string slow_out = capture_stdout([&] {
        slow_code = exit_code_of(
            [&] { naive_radial_map(b.map, b.map_matrix(), b.grid, b.grid.options.polar, slow, b.matrices, b.axes); });
    });
    for (int threads : {1, 3, 7}) {
        Placed a = setup;
        a.grid.options.threads = threads;
        DensityStats fast;
        int fast_code = 0;
        const std::string fast_out = capture_stdout([&] {
            fast_code = exit_code_of([&] { fast = sample(a.map, a.grid, fast_matrices, a.axes, fast_map_matrix); });
        });
        const std::string with = what + ", " + std::to_string(threads) + " threads";
        EXPECT_EQ(fast_code, slow_code) << with;
        EXPECT_EQ(fast_out, capped_like_the_sampler(slow_out, slow_code != 0)) << with;
        if (slow_code != 0) continue;  // values after the end of a run are no result
        for (size_t g = 0; g < a.grid.points.size(); ++g)
            ASSERT_EQ(a.grid.value[g], b.grid.value[g]) << with << " grid " << g;
        EXPECT_EQ(fast.min, slow.min) << with;
        EXPECT_EQ(fast.max, slow.max) << with;
        EXPECT_EQ(fast.average, slow.average) << with;
        EXPECT_EQ(fast.rmsd, slow.rmsd) << with;
        EXPECT_EQ(fast.absmax, slow.absmax) << with;
    }
}

TEST(RadialMap, SameAsApplyingTheMatricesPerSample) {
    ScopedVerbosity v(REPORTS);  // the warnings must come in the same number and order
    for (AverageMode average : {AverageMode::NONE, AverageMode::NCS_AVERAGE, AverageMode::ONE_UNIT})
        for (RadialMode radial_mode :
             {RadialMode::SUM, RadialMode::MEAN, RadialMode::FIXED_RADIUS, RadialMode::ATOM_RADIUS})
            for (bool icos : {false, true}) {
                if (icos && radial_mode == RadialMode::ATOM_RADIUS) continue;
                Placed p;
                p.map.settings.average = average;
                p.map.settings.radial_mode = radial_mode;
                p.map.settings.icosahedral_shell = icos;
                expect_same_run(p, p.matrices, p.map_matrix(),
                                "average " + std::to_string(static_cast<int>(average)) + " Rmod " +
                                    std::to_string(static_cast<int>(radial_mode)) + " icos " + std::to_string(icos));
            }
}

// A map without a matrix, sampled as it stands (the walk takes its samples
// two at a time, or eight directions at a time where the processor has
// 512-bit vectors): the same values and warnings as interpolating each
// sample. Rows of 21 directions leave five to the walk of one direction;
// the radial range leaves the box, so that some steps of eight have samples
// on both sides of its faces; voxels of their own size along each axis.
TEST(RadialMap, MapAsItStandsSameAsEverySampleAlone) {
    ScopedVerbosity v(REPORTS);
    for (int lanes : {1, 8}) {
        if (set_sampling_lanes(lanes) != lanes) continue;
        for (RadialMode radial_mode : {RadialMode::SUM, RadialMode::MEAN}) {
            for (double step : {0.7, 0.35, 1.9}) {
                for (bool per_axis : {false, true}) {
                    Placed p;
                    p.grid = region(0, 200, 0, 60, 10);
                    p.matrices.map_matrix = -1;
                    p.map.settings.radial_mode = radial_mode;
                    p.map.settings.delta_R = step;
                    if (per_axis) {
                        p.map.header.voxel_y = 0.9;
                        p.map.header.voxel_z = 1.3;
                    }
                    expect_same_run(p, p.matrices, nullptr,
                                    std::to_string(lanes) + " lanes, Rmod " +
                                        std::to_string(static_cast<int>(radial_mode)) + " step " +
                                        std::to_string(step) + (per_axis ? ", voxels per axis" : ""));
                }
            }
        }
    }
    set_sampling_lanes(8);
}

// A map holding NaN and infinite values: every sample whose cell holds one
// is missing data, counted and warned about as a sample outside the box, in
// every mode and on every walk, with the values of sampling each point
// alone; nothing that is not a number reaches the grid or its statistics.
TEST(RadialMap, MissingValuesCountAsSamplesOutsideTheMap) {
    ScopedVerbosity v(REPORTS);
    auto with_holes = [](Placed& p) {
        std::vector<float>& d = p.map.data;
        const int nx = p.map.header.actual[0], ny = p.map.header.actual[1];
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) d[static_cast<size_t>(i + nx * (j + ny * 12))] = std::nanf("");
        d[5 + nx * (3 + ny * 4)] = std::numeric_limits<float>::infinity();
        d[15 + nx * (12 + ny * 17)] = -std::numeric_limits<float>::infinity();
        p.map.header.nonfinite = nx * ny + 2;
    };
    for (AverageMode average : {AverageMode::NONE, AverageMode::NCS_AVERAGE, AverageMode::ONE_UNIT})
        for (RadialMode radial_mode : {RadialMode::SUM, RadialMode::MEAN, RadialMode::FIXED_RADIUS}) {
            Placed p;
            with_holes(p);
            p.map.settings.average = average;
            p.map.settings.radial_mode = radial_mode;
            expect_same_run(p, p.matrices, p.map_matrix(),
                            "holes, average " + std::to_string(static_cast<int>(average)) + " Rmod " +
                                std::to_string(static_cast<int>(radial_mode)));
        }
    for (int lanes : {1, 8}) {
        if (set_sampling_lanes(lanes) != lanes) continue;
        Placed p;
        with_holes(p);
        p.grid = region(0, 200, 0, 60, 10);
        p.matrices.map_matrix = -1;
        expect_same_run(p, p.matrices, nullptr, "holes, as it stands, " + std::to_string(lanes) + " lanes");

        SampledMap sampled;
        const std::string out = capture_stdout([&] { sampled = sample_map(p.map, p.grid, p.matrices); });
        const SamplingCounts& counts = sampled.counts;
        EXPECT_GT(counts.missing, 0);
        EXPECT_GT(counts.inside, 0);
        EXPECT_GE(counts.outside, counts.missing);
        for (const double v : sampled.values) ASSERT_TRUE(std::isfinite(v)) << lanes << " lanes";
        EXPECT_TRUE(std::isfinite(sampled.stats.average) && std::isfinite(sampled.stats.rmsd));
        EXPECT_NE(out.find(" points in all were out of the map boundary!!!\n"), std::string::npos);
    }
    set_sampling_lanes(8);
}

// Eight directions go together exactly where the processor has the 512-bit
// vectors they need, and never more.
TEST(RadialMap, EightLanesWhereTheProcessorHasThem) {
#if defined(__x86_64__)
    const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#else
    const bool wide = false;
#endif
    EXPECT_EQ(set_sampling_lanes(8), wide ? 8 : 1);
    EXPECT_EQ(set_sampling_lanes(1), 1);
    EXPECT_EQ(sampling_lanes(), 1);
    EXPECT_EQ(set_sampling_lanes(16), wide ? 8 : 1);
    EXPECT_EQ(sampling_lanes(), wide ? 8 : 1);
}

// Under -Q the map's matrix is composed outside the matrix set: the
// sampling uses the entry it is handed, not whatever the map's slot holds.
TEST(RadialMap, MapMatrixHandedFromOutsideTheSet) {
    ScopedVerbosity v(QUIET);
    for (AverageMode average : {AverageMode::NONE, AverageMode::NCS_AVERAGE, AverageMode::ONE_UNIT}) {
        Placed p;
        p.map.settings.average = average;
        const MatrixEntry composed = *p.map_matrix();
        Matrices fast_matrices = p.matrices;
        fast_matrices.entries[6] = MatrixEntry{};  // rows of zeros: the run would end if it were inverted
        fast_matrices.entries[6].use = MatrixUse::INVERTED;
        expect_same_run(p, fast_matrices, &composed, "average " + std::to_string(static_cast<int>(average)));
    }
}

// An operator that cannot be inverted ends the run when a sample needs it,
// and only then.
TEST(RadialMap, SingularOperatorEndsTheRunWhenUsed) {
    struct Case {
        AverageMode average;
        bool ends;
    };
    for (const Case& c : {Case{AverageMode::NCS_AVERAGE, true}, Case{AverageMode::ONE_UNIT, false}}) {
        OneUnit u;
        u.map.settings.average = c.average;
        u.matrices.entries[2] = MatrixEntry{};  // rows of zeros
        u.matrices.entries[2].use = MatrixUse::INVERTED;
        Grid grid = u.grid({{90, 0}});  // the second operator already reaches the map
        ScopedVerbosity v(QUIET);
        int code = 0;
        const std::string out = capture_stdout([&] {
            try {
                sample(u.map, grid, u.matrices);
            } catch (const ProcessExit& e) {
                code = e.code;
            }
        });
        EXPECT_EQ(code, c.ends ? 55 : 0) << static_cast<int>(c.average);
        EXPECT_EQ(out.find("Singular matrix in routine ludcmp\n") != std::string::npos, c.ends);
    }
}

// An operator that cannot be inverted, first needed in the sixth row: the
// run ends there, after the warnings of the rows before it and before any
// of the rows after it, however the rows are shared among threads.
TEST(RadialMap, SingularOperatorEndsTheRunAfterTheWarningsBeforeIt) {
    ScopedVerbosity v(REPORTS);
    Placed p;
    p.map.settings.average = AverageMode::ONE_UNIT;
    p.map.settings.radial_mode = RadialMode::ATOM_RADIUS;
    for (int& copy : p.grid.roadmap.copy) copy = 1;
    p.grid.roadmap.atom[p.grid.points.index(5, 2)] = 0;
    p.grid.roadmap.copy[p.grid.points.index(5, 2)] = 4;
    p.matrices.entries[4] = MatrixEntry{};  // operator 4, rows of zeros
    p.matrices.entries[4].use = MatrixUse::INVERTED;
    p.map.settings.begR = 2;
    for (double& radius : p.grid.roadmap.radius) radius = 9.5;  // some copies leave the box
    expect_same_run(p, p.matrices, p.map_matrix(), "singular operator in row 5");
    const std::string out = capture_stdout([&] {
        Placed a = p;
        EXPECT_EQ(exit_code_of([&] { sample(a.map, a.grid, a.matrices, a.axes, a.map_matrix()); }),
                  55);
    });
    EXPECT_NE(out.find(OUTSIDE_WARNING), std::string::npos) << "no warning came before the end: " << out;
}

// A cube of n^3 floats (value 1) from grid index -n/2, voxel 1, as an MRC
// file of mode 2 in this machine's byte order: the kind sampled in place.
std::string float_cube_mrc(int n) {
    std::string s(1024, '\0');
    auto put = [&](std::size_t at, const void* v) { std::memcpy(&s[at], v, 4); };
    const std::int32_t mode = 2, first = -n / 2;
    const float cell = static_cast<float>(n), angle = 90.0f;
    for (int d = 0; d < 3; ++d) {
        put(4 * d, &n);
        put(16 + 4 * d, &first);
        put(28 + 4 * d, &n);
        put(40 + 4 * d, &cell);
        put(52 + 4 * d, &angle);
        const std::int32_t axis = d + 1;
        put(64 + 4 * d, &axis);
    }
    put(12, &mode);
    std::memcpy(&s[208], "MAP \x44\x41", 6);
    const std::vector<float> ones(static_cast<std::size_t>(n) * n * n, 1.0f);
    s.append(reinterpret_cast<const char*>(ones.data()), ones.size() * sizeof(float));
    return s;
}

// A mapped map file cut short after it was read: the sampling that meets a
// lost page ends the run as a failed read of that map, with its code, on
// one thread or several.
TEST(RadialMap, MapFileCutShortUnderTheSamplingEndsTheRun) {
    talvex_test::TempDir dir;
    const std::string path = dir.file("cut.mrc");
    for (int threads : {1, 3}) {
        talvex_test::write_file(path, float_cube_mrc(64));
        MapData map;
        map.file = "cut.mrc";
        map.read_error_code = 50;
        capture_stdout([&] {
            const MapFile file = open_map(path.c_str());
            ASSERT_EQ(read_map_header(file, map.header), 0);
            ASSERT_EQ(read_map_data(file, map.header, map.density), 0);
        });
        ASSERT_TRUE(map.density.mapped());
        map.settings = complete_radial_range(MapOptions{}, map.header);
        ASSERT_EQ(truncate(path.c_str(), 1024 + 4096), 0);
        Grid grid = region(0, 180, 0, 180, 10);
        grid.options.threads = threads;
        ScopedVerbosity v(QUIET);
        int code = 0;
        const std::string out = capture_stdout([&] {
            try {
                radial_map(map, nullptr, grid.points, nullptr, grid.options, {}, {});
            } catch (const ProcessExit& e) {
                code = e.code;
            }
        });
        EXPECT_EQ(code, 50) << threads;
        EXPECT_EQ(out,
                  "Map cut.mrc reading error!!! Aborting!!!\n"
                  "The file cut.mrc is shorter than when its header was read!!!\n"
                  "error code 50\n")
            << threads;
    }
}

TEST(RadialMap, TracesDoNotChangeTheValues) {
    Placed quiet, traced;
    quiet.map.settings.average = traced.map.settings.average = AverageMode::NCS_AVERAGE;
    quiet.map.settings.icosahedral_shell = traced.map.settings.icosahedral_shell = true;
    const Grid small = region(30, 40, 0, 10, 10);
    for (Placed* p : {&quiet, &traced}) p->grid = small;
    std::string out;
    {
        ScopedVerbosity v(QUIET);
        sample(quiet.map, quiet.grid, quiet.matrices, quiet.axes, quiet.map_matrix());
    }
    {
        ScopedVerbosity v(TRACE);
        out = capture_stdout(
            [&] { sample(traced.map, traced.grid, traced.matrices, traced.axes, traced.map_matrix()); });
    }
    for (size_t g = 0; g < quiet.grid.points.size(); ++g)
        EXPECT_EQ(quiet.grid.value[g], traced.grid.value[g]) << g;
    for (const char* line : {"theta: 30.000000 Phi 0.000000\n", "closes three fold: ",
                             "begR: 2.000000 endR: 11.000000 new BegR: ", "average? 1\n",
                             "Original XYZ: ", "matrix 5\n", "rot back XYZ: ", "rot map XYZ: ",
                             "XYZ_rotate: ", "Col: ", "Rho ", "index 3 density ",
                             "index 3 Phi Theta Density 10.000000 40.000000 "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

}  // namespace
