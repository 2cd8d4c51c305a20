// What a map file's header says, as the map readers fill it: stored box,
// grid position, voxel size, title and value statistics.
#pragma once

#include <array>
#include <string>

namespace talvex {

struct MapHeader {
    char format = 0;  // the code of its MapFormat (M, X, R, C, T, B)
    std::array<int, 3> whole{};
    std::array<int, 3> start{};
    std::array<int, 3> end{};
    std::array<int, 3> actual{};
    std::array<double, 6> cell{};
    // The voxel size along x, and along y and z as well unless the header
    // gives them apart: voxel_y and voxel_z hold the sizes along y and z of
    // a map whose voxels are not cubes, 0 otherwise.
    double voxel_size = 0.0;
    double voxel_y = 0.0;
    double voxel_z = 0.0;
    // Where the first stored voxel lies beyond start * voxel, in A along
    // x, y, z: 0 but for a header that places the box in A (the MRC2014
    // origin) at a position that is no whole number of voxels.
    std::array<double, 3> shift{};
    std::string title = "   ";
    double map_min = 0.0;
    double map_max = 0.0;
    double map_absmax = 0.0;
    double map_avg = 0.0;
    double map_std = 0.0;
    // Values that are NaN or infinite: missing data, left out of the
    // statistics above and never interpolated.
    long long nonfinite = 0;

    // The voxel size along axis a (0 x, 1 y, 2 z).
    double voxel(int a) const {
        const double along = a == 1 ? voxel_y : a == 2 ? voxel_z : 0.0;
        return along != 0.0 ? along : voxel_size;
    }
    // The position (A) of grid plane index along axis a.
    double plane(int a, long long index) const { return static_cast<double>(index) * voxel(a) + shift[a]; }
};

}  // namespace talvex
