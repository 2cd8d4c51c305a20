#include "geometry/nearest.h"

#include <algorithm>
#include <cmath>

namespace talvex {

namespace {

constexpr int LEAF_SIZE = 8;

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double coordinate(const Vec3& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// Per axis, how far q lies outside [lo, hi]. Rounding is monotonic, so for
// any point p of the box this is never above the |p - q| that
// point_distance() computes along the same axis.
double outside(double q, double lo, double hi) {
    if (q < lo) return lo - q;
    if (q > hi) return q - hi;
    return 0.0;
}

double farthest(double q, double lo, double hi) { return std::max(std::fabs(q - lo), std::fabs(q - hi)); }

// The least and the greatest distance from q of any point of a box, summed in
// the order of point_distance() so that they bound its results exactly.
double box_near(const Vec3& q, const Vec3& lo, const Vec3& hi) {
    const double dx = outside(q.x, lo.x, hi.x), dy = outside(q.y, lo.y, hi.y), dz = outside(q.z, lo.z, hi.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double box_far(const Vec3& q, const Vec3& lo, const Vec3& hi) {
    const double dx = farthest(q.x, lo.x, hi.x), dy = farthest(q.y, lo.y, hi.y), dz = farthest(q.z, lo.z, hi.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

NearestPoints::NearestPoints(std::vector<Vec3> points) : points_(std::move(points)) {
    // A point with a broken coordinate is at no finite distance from
    // anything, so it can never be the answer; leaving it out of the tree
    // also keeps the ordering of the median split well defined.
    for (int k = 0; k < static_cast<int>(points_.size()); ++k)
        if (finite(points_[static_cast<size_t>(k)])) order_.push_back(k);
    if (!order_.empty()) build(0, static_cast<int>(order_.size()), 0);
}

int NearestPoints::build(int begin, int end, int depth) {
    Node node{};
    const Vec3& first = points_[static_cast<size_t>(order_[static_cast<size_t>(begin)])];
    node.lo = node.hi = first;
    for (int k = begin; k < end; ++k) {
        const Vec3& p = points_[static_cast<size_t>(order_[static_cast<size_t>(k)])];
        node.lo = {std::min(node.lo.x, p.x), std::min(node.lo.y, p.y), std::min(node.lo.z, p.z)};
        node.hi = {std::max(node.hi.x, p.x), std::max(node.hi.y, p.y), std::max(node.hi.z, p.z)};
    }
    node.begin = begin;
    node.end = end;
    node.left = node.right = -1;
    const int id = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
    if (end - begin <= LEAF_SIZE || depth > 60) return id;

    // Split at the median of the widest extent.
    const double extent[3] = {node.hi.x - node.lo.x, node.hi.y - node.lo.y, node.hi.z - node.lo.z};
    const int axis = static_cast<int>(std::max_element(extent, extent + 3) - extent);
    if (!(extent[axis] > 0.0)) return id;  // all points at one place
    const int middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end, [&](int a, int b) {
        return coordinate(points_[static_cast<size_t>(a)], axis) < coordinate(points_[static_cast<size_t>(b)], axis);
    });
    const int left = build(begin, middle, depth + 1);
    const int right = build(middle, end, depth + 1);
    nodes_[static_cast<size_t>(id)].left = left;
    nodes_[static_cast<size_t>(id)].right = right;
    return id;
}

// near: the least distance from q of the node's box, worked out by the caller.
void NearestPoints::search(int id, double near, const Vec3& q, double above, double below,
                           NearestHit& best) const {
    const Node& node = nodes_[static_cast<size_t>(id)];
    // Nothing in the box can come inside the window, or beat (or tie) the best.
    if (!(near < below)) return;
    if (best.index >= 0 && near > best.distance) return;
    if (!(box_far(q, node.lo, node.hi) > above)) return;

    if (node.left < 0) {
        for (int k = node.begin; k < node.end; ++k) {
            const int index = order_[static_cast<size_t>(k)];
            const double d = point_distance(points_[static_cast<size_t>(index)], q);
            if (!(d > above && d < below)) continue;
            if (best.index < 0 || d < best.distance || (d == best.distance && index < best.index)) {
                best.index = index;
                best.distance = d;
            }
        }
        return;
    }
    const Node& l = nodes_[static_cast<size_t>(node.left)];
    const Node& r = nodes_[static_cast<size_t>(node.right)];
    const double near_l = box_near(q, l.lo, l.hi), near_r = box_near(q, r.lo, r.hi);
    if (near_l <= near_r) {
        search(node.left, near_l, q, above, below, best);
        search(node.right, near_r, q, above, below, best);
    } else {
        search(node.right, near_r, q, above, below, best);
        search(node.left, near_l, q, above, below, best);
    }
}

NearestHit NearestPoints::nearest(const Vec3& q, double above, double below) const {
    NearestHit best;
    if (nodes_.empty() || !finite(q)) return best;
    search(0, box_near(q, nodes_[0].lo, nodes_[0].hi), q, above, below, best);
    return best;
}

}  // namespace talvex
