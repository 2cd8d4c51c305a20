// What a map file's header says, as the map readers fill it: stored box,
// grid position, voxel size, title and value statistics.
#pragma once

#include <array>
#include <string>

namespace talvex {

struct MapHeader {
    char format = 0;  // format code letter (M, X, R, C, T, B, ...)
    std::array<int, 3> whole{};
    std::array<int, 3> start{};
    std::array<int, 3> end{};
    std::array<int, 3> actual{};
    std::array<double, 6> cell{};
    double voxel_size = 0.0;
    std::string title = "   ";
    double map_min = 0.0;
    double map_max = 0.0;
    double map_absmax = 0.0;
    double map_avg = 0.0;
    double map_std = 0.0;
};

}  // namespace talvex
