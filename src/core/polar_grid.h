// The polar grid: the directions (theta, phi) of the plot region at one
// angular step. What the stages find along each direction is theirs, in
// arrays of one value per direction in the grid's order (PerDirection).
#pragma once

#include <cstddef>
#include <vector>

#include "core/prefaulted.h"

namespace talvex {

struct GridPoint {
    double theta;
    double phi;
};

// One value per direction of a grid, element g for point g: the grid's
// pages are mapped in one call when large.
template <class T>
using PerDirection = std::vector<T, PrefaultedAllocator<T>>;

// num_phi rows of num_theta points, phi outer: point (i, j) is element
// i * num_theta + j.
class PolarGrid {
public:
    PolarGrid() = default;
    // A grid of the given shape, every direction (0, 0) until set.
    PolarGrid(int num_phi, int num_theta);

    int num_phi() const { return num_phi_; }
    int num_theta() const { return num_theta_; }

    std::size_t size() const { return points_.size(); }
    bool empty() const { return points_.empty(); }
    GridPoint& operator[](std::size_t g) { return points_[g]; }
    const GridPoint& operator[](std::size_t g) const { return points_[g]; }
    const GridPoint* data() const { return points_.data(); }
    GridPoint& at(int i, int j) { return points_[index(i, j)]; }
    const GridPoint& at(int i, int j) const { return points_[index(i, j)]; }
    std::size_t index(int i, int j) const {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(num_theta_) + static_cast<std::size_t>(j);
    }

    using Points = std::vector<GridPoint, PrefaultedAllocator<GridPoint>>;
    Points::iterator begin() { return points_.begin(); }
    Points::iterator end() { return points_.end(); }
    Points::const_iterator begin() const { return points_.begin(); }
    Points::const_iterator end() const { return points_.end(); }

private:
    int num_phi_ = 0;
    int num_theta_ = 0;
    Points points_;
};

// Number of sample points from beg to end inclusive at the given step.
int grid_count(double beg, double end, double step);

}  // namespace talvex
