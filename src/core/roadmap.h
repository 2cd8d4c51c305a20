// The roadmap: the atom copy whose surface the particle shows along each
// direction of the polar grid, as the surface search finds it. The sampling
// reads it (-Rmod 3 samples at its radius, -A 2 through its copy), the
// colour fill, the outlines and labels draw it, the distances measure from
// it, the table lists it.
#pragma once

#include <cstddef>

#include "core/polar_grid.h"
#include "core/ranges.h"

namespace talvex {

struct Roadmap {
    PerDirection<int> atom;       // index of the model atom met, -1 for none
    PerDirection<int> copy;       // the copy it was met in: NCS operator + 1, 0 for the atom as read
    PerDirection<double> radius;  // radius of the surface there; empty_radius where none was met
    int placed = 0;               // atom copies placed: in the box, their direction in the region
    AtomRanges ranges;            // of the copies placed

    Roadmap() = default;
    // No atom met in any of the directions yet.
    Roadmap(std::size_t directions, double empty_radius)
        : atom(directions, -1), copy(directions, 0), radius(directions, empty_radius) {}

    std::size_t size() const { return atom.size(); }
    bool found(std::size_t g) const { return atom[g] != -1; }
};

}  // namespace talvex
