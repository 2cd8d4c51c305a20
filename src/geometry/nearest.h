// Nearest of a fixed set of points (atom centres) to a query point, within an
// open window of distances. A k-d tree over the points: a query visits the
// cells near it and skips every cell that cannot hold a better point, so a
// search among thousands of atoms costs a few dozen distances instead of
// thousands. Results are those of a scan of every point in order: the least
// distance inside the window, of equal distances the lowest index.
#pragma once

#include <cmath>
#include <vector>

#include "geometry/polar.h"

namespace talvex {

// The distance between two points, the one expression every search and its
// reference scan use so that equal inputs give equal bits.
inline double point_distance(const Vec3& a, const Vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct NearestHit {
    int index = -1;         // -1: no point inside the window
    double distance = 0.0;
};

class NearestPoints {
public:
    explicit NearestPoints(std::vector<Vec3> points);

    // The point with the least distance d to q such that above < d < below
    // (both strict); of equal distances the lowest index.
    NearestHit nearest(const Vec3& q, double above, double below) const;

    size_t size() const { return points_.size(); }
    const Vec3& point(int index) const { return points_[static_cast<size_t>(index)]; }

private:
    struct Node {
        Vec3 lo, hi;      // bounding box of the node's points
        int begin, end;   // its range in order_
        int left, right;  // children, -1 for a leaf
    };
    int build(int begin, int end, int depth);
    void search(int node, double near, const Vec3& q, double above, double below, NearestHit& best) const;

    std::vector<Vec3> points_;
    std::vector<int> order_;  // point indices, grouped by node
    std::vector<Node> nodes_;
};

}  // namespace talvex
