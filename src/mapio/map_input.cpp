#include "mapio/map_input.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "core/parallel.h"
#include "core/verbosity.h"
#include "mapio/huge_buffer.h"
#include "mapio/map_formats.h"

namespace talvex {

int read_img_header(const MapFile& file, int image, ImageHeader& header) {
    header = ImageHeader{};
    return file.format().read_header(file, image, header);
}

namespace {

// Grid index of the first stored voxel from a header origin; false when the
// origin is no number or lies outside the range of grid indices.
bool grid_start(float origin, int& start) {
    if (!std::isfinite(origin) || origin <= static_cast<float>(INT_MIN) || origin >= static_cast<float>(INT_MAX))
        return false;
    start = static_cast<int>(origin);  // truncation toward zero
    return true;
}

// The grid index nearest a position in A, and what is left over in A; false
// when the position is no number or its index lies outside the grid range.
bool placed_start(double position, double voxel, int& start, double& shift) {
    const double index = std::nearbyint(position / voxel);
    if (!std::isfinite(index) || index <= INT_MIN || index >= INT_MAX) return false;
    start = static_cast<int>(index);
    shift = position - start * voxel;
    return true;
}

// Voxel sizes that agree to this fraction are one size: the rounding of a
// cell written as floats or as text, not voxels of another shape.
constexpr double SAME_VOXEL = 1e-5;

// Angles of a cell whose axes are at right angles: 90 degrees to the
// precision headers write them, or all three unset (0).
bool right_angled(const ImageHeader& img) {
    const std::array<float, 3>& angles = img.angles;
    if (angles[0] == 0.0f && angles[1] == 0.0f && angles[2] == 0.0f) return true;
    for (float a : angles)
        if (!(std::fabs(a - 90.0f) <= 0.01f)) return false;
    return true;
}

}  // namespace

int read_map_header(const MapFile& file, MapHeader& h) {
    const char* name = file.name();
    h.format = file.format().code;
    ImageHeader img;
    // A file cut short is told only once the header itself has passed.
    const int read = read_img_header(file, 1, img);
    if (read != 0 && read != MAP_DATA_SHORT) return 1;

    h.title.assign(img.title, strnlen(img.title, sizeof img.title));
    if (recording()) std::printf("Map Title :\n%s\n", h.title.c_str());

    // Every position in the map is an index times the voxel size; a voxel of
    // zero, below zero or no number at all puts the whole map nowhere.
    const float sizes[3] = {img.pixel_size, img.voxel_yz ? (*img.voxel_yz)[0] : img.pixel_size,
                            img.voxel_yz ? (*img.voxel_yz)[1] : img.pixel_size};
    int unusable = -1;  // the first axis without a usable size
    for (int a = 2; a >= 0; --a)
        if (!(sizes[a] > 0.0f) || !std::isfinite(sizes[a])) unusable = a;
    const bool sizes_usable = unusable < 0;
    h.voxel_size = sizes[0];
    h.voxel_y = std::fabs(sizes[1] - h.voxel_size) <= SAME_VOXEL * h.voxel_size ? 0.0 : sizes[1];
    h.voxel_z = std::fabs(sizes[2] - h.voxel_size) <= SAME_VOXEL * h.voxel_size ? 0.0 : sizes[2];

    const int counts[3] = {img.nx, img.ny, img.nz};
    for (int a = 0; a < 3; ++a) {
        int start = 0;
        double shift = 0.0;
        const bool placed = img.position && sizes_usable;
        const long long end = static_cast<long long>(counts[a]) - 1;
        const bool known =
            placed ? placed_start((*img.position)[a], h.voxel(a), start, shift) : grid_start(img.origin[a], start);
        if (!known || start + end > INT_MAX || start + end < INT_MIN) {
            print_refusal("Map %s lies outside the grid index range!!!\n", name);
            return 1;
        }
        h.whole[a] = counts[a];
        h.start[a] = start;
        h.end[a] = static_cast<int>(start + end);
        h.actual[a] = h.end[a] - h.start[a] + 1;
        h.shift[a] = shift;
    }
    if (recording()) {
        std::printf("Map dimensions:\n");
        std::printf(" %8d%8d%8d%8d%8d%8d%8d%8d%8d\n", h.whole[0], h.start[0], h.end[0], h.whole[1], h.start[1],
                    h.end[1], h.whole[2], h.start[2], h.end[2]);
    }

    const long long n = box_values(h.whole[0], h.whole[1], h.whole[2]);
    if (n <= 0 || h.actual[0] == 1 || h.actual[1] == 1 || h.actual[2] == 1) {
        std::printf("Map has dimension of zero or one!!!\n");
        // The reason repeated on standard error, with the file and its box.
        char reason[512];
        std::snprintf(reason, sizeof reason,
                      "Map %.300s is %d x %d x %d voxels: sampling between grid planes needs at least two along "
                      "each axis",
                      name, h.whole[0], h.whole[1], h.whole[2]);
        keep_refusal_reason(reason);
        return 1;
    }
    if (!sizes_usable) {
        print_refusal("Map %s has no usable voxel size (%g)!!!\n", name, static_cast<double>(sizes[unusable]));
        return 1;
    }

    // A crystal's cell whose axes are not at right angles holds its density
    // on a sheared grid; sampled as if it were rectangular, every point of
    // the shell would take the density of another place.
    if (!right_angled(img)) {
        print_refusal("Map %s has a cell with angles %g %g %g: its axes are not at right angles, and only maps on "
                      "a rectangular grid can be sampled!!!\n",
                      name, static_cast<double>(img.angles[0]), static_cast<double>(img.angles[1]),
                      static_cast<double>(img.angles[2]));
        return 1;
    }
    h.cell = {h.whole[0] * h.voxel(0), h.whole[1] * h.voxel(1), h.whole[2] * h.voxel(2), 90.0, 90.0, 90.0};
    if (recording()) {
        std::printf("Map dimensions:\n");
        std::printf(" %12.5E%12.5E%12.5E%12.5E%12.5E%12.5E\n", h.cell[0], h.cell[1], h.cell[2], h.cell[3], h.cell[4],
                    h.cell[5]);
    }

    return read == MAP_DATA_SHORT ? 2 : 0;
}

void center_box(MapHeader& h) {
    for (int a = 0; a < 3; ++a) {
        h.start[a] = -(h.actual[a] / 2);
        h.end[a] = h.start[a] + h.actual[a] - 1;
        h.shift[a] = 0.0;
    }
}

MapOptions complete_radial_range(const MapOptions& options, const MapHeader& h) {
    MapOptions settings = options;
    if (settings.endR == UNSET) {
        // The distance of the farthest stored grid plane from the origin.
        double far = 0.0;
        for (int a = 0; a < 3; ++a)
            far = std::max({far, std::fabs(h.plane(a, h.start[a])), std::fabs(h.plane(a, h.end[a]))});
        settings.endR = far;
    }
    if (settings.delta_R < 0.0) settings.delta_R = std::min({h.voxel(0), h.voxel(1), h.voxel(2)});
    return settings;
}

namespace {

// Least bytes a value of the format can take in its file, with the factor
// by which compression may shrink it: enough to refuse an impossible claim
// before a buffer is allocated for it.
bool claim_is_plausible(const MapFile& file, int nx, int ny, int nz) {
    if (file.size() < 0) return true;  // the reader itself reports the missing file
    const MapFormat& f = file.format();
    return box_fits(file.name(), nx, ny, nz, f.least_bits_per_value, file.size(), f.most_unpacked_per_byte);
}

// The header's statistics from those of the values, with the record lines.
void keep_statistics(MapHeader& h, float avg, float std_dev, float max, float min, long long nonfinite) {
    h.nonfinite = nonfinite;
    h.map_avg = avg;
    h.map_std = std_dev;
    h.map_max = max;
    h.map_min = min;
    h.map_absmax = std::max(std::fabs(h.map_max), std::fabs(h.map_min));
    if (recording()) {
        std::printf("Map Min Max: %f %f\n", h.map_min, h.map_max);
        std::printf("Map Avg Std: %f %f\n", h.map_avg, h.map_std);
    }
}

}  // namespace

int read_map_data(const MapFile& file, MapHeader& h, MapValues& values, int threads) {
    const char* name = file.name();
    const long long n = box_values(h.actual[0], h.actual[1], h.actual[2]);
    if (n <= 0) {
        std::printf("Map %s reading error!!! Aborting!!!\n", name);
        return 2;
    }
    const MapFormat& format = file.format();
    const long long offset = format.values_in_place != nullptr && file.is_open()
                                 ? format.values_in_place(file, h.actual[1], h.actual[0], h.actual[2])
                                 : -1;
    if (offset >= 0) {
        // The sampling reads the file's pages where they lie, and only the
        // pages it needs; the statistics read the file through a small
        // buffer instead of touching every page of the mapping, whose first
        // touch costs more than the reading.
        values = MapValues::map_file(file.descriptor(), offset, static_cast<std::size_t>(n));
        float avg = 0.0f, std_dev = 0.0f, max = 0.0f, min = 0.0f;
        long long nonfinite = 0;
        const bool read =
            values.empty() || file_statistics(file, offset, n, avg, std_dev, max, min, threads, &nonfinite);
        if (!read) {
            values = MapValues();
            std::printf("Map %s reading error!!! Aborting!!!\n", name);
            std::printf("The file %s is shorter than when its header was read!!!\n", name);
            return 2;
        }
        if (!values.empty()) {
            keep_statistics(h, avg, std_dev, max, min, nonfinite);
            return 0;
        }
    }
    values = MapValues(huge_alloc<float>(static_cast<std::size_t>(n)), static_cast<std::size_t>(n));
    if (values.empty()) return 1;
    const int code = read_map_floats(file, h, const_cast<float*>(values.data()), threads);
    if (code != 0) values = MapValues();
    return code;
}

int read_map_floats(const MapFile& file, MapHeader& h, float* values, int threads) {
    const int nx = h.actual[0], ny = h.actual[1], nz = h.actual[2];
    const long long n = box_values(nx, ny, nz);
    if (n <= 0 || values == nullptr || !claim_is_plausible(file, nx, ny, nz) ||
        read_map_values(file, ny, nx, nz, values) != 0) {
        std::printf("Map %s reading error!!! Aborting!!!\n", file.name());
        return 2;
    }
    float avg = 0.0f, std_dev = 0.0f, max = 0.0f, min = 0.0f;
    long long nonfinite = 0;
    img_statistics_n(values, n, avg, std_dev, max, min, threads, &nonfinite);
    keep_statistics(h, avg, std_dev, max, min, nonfinite);
    return 0;
}

int read_map_values(const MapFile& file, int ny, int nx, int nz, float* buffer) {
    return file.format().read_values(file, ny, nx, nz, buffer);
}

int check_3D_dimension(const char* name, int ny, int nx, int nz, int file_ny, int file_nx, int file_nz) {
    if (ny == file_ny && nx == file_nx && nz == file_nz) return 0;
    std::printf("Wrong dimentions for file %s: ask %d X %d X %d actual %d X %d X %d!!!\n", name, ny, nx, nz, file_ny,
                file_nx, file_nz);
    std::printf("Aborting!!!\n");
    return 1;
}

namespace {

// Running minimum, maximum, sum and sum of squares of map values. Four
// interleaved partial sums let the additions overlap instead of waiting on
// one another; the statistics are reported to a few decimals, far above the
// rounding this reorders. NaN and infinite values are missing data: they are
// counted, and left out of every other figure.
struct ValueStatistics {
    float lo = static_cast<float>(UNSET);
    float hi = -static_cast<float>(UNSET);
    double sum = 0.0;
    double sum2 = 0.0;
    long long nonfinite = 0;

    void add(const float* values, long long count) {
        // Lanes of four values: every partial result below is independent of
        // its neighbours, so the loop runs as vector instructions.
        double s[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0};
        float l[4] = {lo, lo, lo, lo}, h[4] = {hi, hi, hi, hi};
        long long i = 0;
#if defined(__SSE2__)
        // The same lanes in vector registers, each operation the one the
        // loop below does on its lane: minps and maxps keep the second
        // operand unless the first is strictly beyond it, as the comparisons
        // do, and the conversions and double sums are exact IEEE steps.
        __m128 vl = _mm_loadu_ps(l), vh = _mm_loadu_ps(h);
        __m128d s01 = _mm_setzero_pd(), s23 = _mm_setzero_pd(), q01 = _mm_setzero_pd(), q23 = _mm_setzero_pd();
        for (; i + 4 <= count; i += 4) {
            const __m128 v = _mm_loadu_ps(values + i);
            vl = _mm_min_ps(v, vl);
            vh = _mm_max_ps(v, vh);
            const __m128d d01 = _mm_cvtps_pd(v);
            const __m128d d23 = _mm_cvtps_pd(_mm_movehl_ps(v, v));
            s01 = _mm_add_pd(s01, d01);
            s23 = _mm_add_pd(s23, d23);
            q01 = _mm_add_pd(q01, _mm_mul_pd(d01, d01));
            q23 = _mm_add_pd(q23, _mm_mul_pd(d23, d23));
        }
        _mm_storeu_ps(l, vl);
        _mm_storeu_ps(h, vh);
        _mm_storeu_pd(s, s01);
        _mm_storeu_pd(s + 2, s23);
        _mm_storeu_pd(q, q01);
        _mm_storeu_pd(q + 2, q23);
#endif
        for (; i + 4 <= count; i += 4) {
            for (int k = 0; k < 4; ++k) {
                const float v = values[i + k];
                const double d = v;
                l[k] = v < l[k] ? v : l[k];
                h[k] = v > h[k] ? v : h[k];
                s[k] += d;
                q[k] += d * d;
            }
        }
        for (; i < count; ++i) {
            const float v = values[i];
            const double d = v;
            l[0] = v < l[0] ? v : l[0];
            h[0] = v > h[0] ? v : h[0];
            s[0] += d;
            q[0] += d * d;
        }
        // The square of every float is far below the largest double, and so
        // is the sum of a block's squares: a sum that is not finite holds a
        // value that is not, and the block is taken again value by value.
        if (!std::isfinite((q[0] + q[1]) + (q[2] + q[3]))) return add_checked(values, count);
        for (int k = 0; k < 4; ++k) {
            lo = l[k] < lo ? l[k] : lo;
            hi = h[k] > hi ? h[k] : hi;
        }
        sum += (s[0] + s[1]) + (s[2] + s[3]);
        sum2 += (q[0] + q[1]) + (q[2] + q[3]);
    }

    // The same figures over the finite values alone, with the others counted.
    void add_checked(const float* values, long long count) {
        for (long long i = 0; i < count; ++i) {
            const float v = values[i];
            if (!std::isfinite(v)) {
                ++nonfinite;
                continue;
            }
            const double d = v;
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
            sum += d;
            sum2 += d * d;
        }
    }

    // n: the number of values taken (finite ones).
    void finish(long long n, float& average, float& std_dev, float& maximum, float& minimum) const {
        minimum = lo;
        maximum = hi;
        if (n <= 0) {
            // No value to describe (a map of nothing but missing data).
            minimum = maximum = average = std_dev = 0.0f;
            return;
        }
        const double N = static_cast<double>(n);
        // Rounding can leave the sum of squares of a flat map a hair below
        // sum^2 / N; the spread of such a map is zero, not the root of a negative.
        const double variance = (sum2 - sum * sum / N) / N;
        average = static_cast<float>(sum / N);
        std_dev = static_cast<float>(variance > 0.0 ? std::sqrt(variance) : 0.0);
    }
};

// Values are summed in blocks of 4096, each block in its lanes from zero,
// and the blocks' totals added in block order: one order of the additions
// for every map, whatever the threads. As a block's sums owe nothing to the
// blocks before it, blocks are summed on every thread (sum_blocks(b0, b1,
// sums) fills the sums of blocks [b0, b1) of one task, false when the values
// cannot be read) and only their totals added here in order; the least and
// greatest value come out the same either way.
constexpr long long BLOCK = 4096;

template <class SumBlocks>
bool statistics_by_blocks(long long n, int threads, SumBlocks&& sum_blocks, float& average, float& std_dev,
                          float& maximum, float& minimum, long long* nonfinite) {
    const long long blocks = (n + BLOCK - 1) / BLOCK;
    std::vector<ValueStatistics> sums(static_cast<size_t>(std::max(blocks, 0LL)));
    const int used = thread_count(threads);
    const long tasks = static_cast<long>(std::min<long long>(blocks, used));
    std::vector<char> failed(static_cast<size_t>(std::max(tasks, 0L)), 0);
    parallel_tasks(used, tasks, [&](long t) {
        if (!sum_blocks(part_begin(static_cast<long>(blocks), tasks, t), part_begin(static_cast<long>(blocks), tasks, t + 1),
                        sums))
            failed[static_cast<size_t>(t)] = 1;
    });
    for (char f : failed)
        if (f != 0) return false;
    ValueStatistics stats;
    for (const ValueStatistics& block : sums) {
        stats.lo = block.lo < stats.lo ? block.lo : stats.lo;
        stats.hi = block.hi > stats.hi ? block.hi : stats.hi;
        stats.sum += block.sum;
        stats.sum2 += block.sum2;
        stats.nonfinite += block.nonfinite;
    }
    stats.finish(n - stats.nonfinite, average, std_dev, maximum, minimum);
    if (nonfinite != nullptr) *nonfinite = stats.nonfinite;
    return true;
}

}  // namespace

bool img_statistics_n(const float* values, long long n, float& average, float& std_dev, float& maximum,
                      float& minimum, int threads, long long* nonfinite) {
    auto from_memory = [&](long long b0, long long b1, std::vector<ValueStatistics>& sums) {
        auto sum = [&] {
            for (long long b = b0; b < b1; ++b)
                sums[static_cast<size_t>(b)].add(values + b * BLOCK, std::min(BLOCK, n - b * BLOCK));
        };
        return guarded_reads(sum);
    };
    return statistics_by_blocks(n, threads, from_memory, average, std_dev, maximum, minimum, nonfinite);
}

bool file_statistics(const MapFile& file, long long offset, long long n, float& average, float& std_dev,
                     float& maximum, float& minimum, int threads, long long* nonfinite) {
    // A quarter megabyte at a time: the buffer stays in the cache and its
    // pages are touched once.
    constexpr long long PIECE = 16;
    auto from_file = [&](long long b0, long long b1, std::vector<ValueStatistics>& sums) {
        std::vector<float> buffer(static_cast<size_t>(PIECE * BLOCK));
        for (long long b = b0; b < b1; b += PIECE) {
            const long long count = std::min(PIECE * BLOCK, std::min(b1 * BLOCK, n) - b * BLOCK);
            const size_t bytes = static_cast<size_t>(count) * sizeof(float);
            if (!file.read_whole_at(buffer.data(), bytes, offset + b * BLOCK * 4)) return false;
            for (long long k = 0; k * BLOCK < count; ++k)
                sums[static_cast<size_t>(b + k)].add(buffer.data() + k * BLOCK, std::min(BLOCK, count - k * BLOCK));
        }
        return true;
    };
    return statistics_by_blocks(n, threads, from_file, average, std_dev, maximum, minimum, nonfinite);
}

}  // namespace talvex
