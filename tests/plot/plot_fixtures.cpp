#include "plot/plot_fixtures.h"

#include <algorithm>
#include <cmath>

namespace talvex_test {

talvex::PolarGrid region_grid(const talvex::RunOptions& options) {
    talvex::PolarGrid grid(talvex::grid_count(options.begPhi, options.endPhi, options.delta_angle),
                           talvex::grid_count(options.begTheta, options.endTheta, options.delta_angle));
    for (int i = 0; i < grid.num_phi(); ++i)
        for (int j = 0; j < grid.num_theta(); ++j)
            grid.at(i, j) = talvex::GridPoint{options.begTheta + j * options.delta_angle,
                                              options.begPhi + i * options.delta_angle};
    return grid;
}

talvex::PsParams frame_for(const talvex::PolarGrid& grid, talvex::PolarConvention polar) {
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const talvex::GridPoint& g : grid) {
        const talvex::Point2 p = talvex::polar2stprj(polar, g.theta, g.phi);
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    xmax = std::max(xmax, xmin + 0.05);
    ymax = std::max(ymax, ymin + 0.05);
    const double scale = std::min(6.4 / (xmax - xmin), 7.0 / (ymax - ymin));
    return talvex::PsParams{4.25, 6.2, (xmin + xmax) * 0.5, (ymin + ymax) * 0.5, scale, xmin, xmax, ymin, ymax};
}

double dot(const talvex::Vec3& a, const talvex::Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

talvex::Vec3 cross(const talvex::Vec3& a, const talvex::Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

talvex::Vec3 unit(const talvex::Vec3& a) {
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

}  // namespace talvex_test
