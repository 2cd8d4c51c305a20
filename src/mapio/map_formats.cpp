#include "mapio/map_formats.h"

#include <sys/stat.h>

#include <algorithm>

#include "mapio/gzip_map.h"

namespace talvex {

long long file_size_of(const char* name) {
    struct stat st;
    if (name == nullptr || stat(map_path(name), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

long long file_size_of(std::FILE* stream) {
    struct stat st;
    if (stream == nullptr || fstat(fileno(stream), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

long long box_values(long long nx, long long ny, long long nz) {
    if (nx < 0 || ny < 0 || nz < 0) return -1;
    long long xy = 0, xyz = 0;
    if (__builtin_mul_overflow(nx, ny, &xy) || __builtin_mul_overflow(xy, nz, &xyz)) return -1;
    return xyz;
}

bool box_fits(const char* name, int nx, int ny, int nz, int bits_per_value, long long available, long long ratio) {
    if (nx < 0 || ny < 0 || nz < 0) {
        std::printf("Map %s has a negative dimension: %d X %d X %d!!!\n", name, nx, ny, nz);
        return false;
    }
    const long long n = box_values(nx, ny, nz);
    long long bits = 0, room = 0;
    const bool too_big = n < 0 || __builtin_mul_overflow(n, static_cast<long long>(bits_per_value), &bits) ||
                         available < 0 || __builtin_mul_overflow(available, ratio, &room) ||
                         (bits + 7) / 8 > room;
    if (too_big) {
        std::printf("Map %s claims %d X %d X %d values but holds only %lld bytes of data!!!\n", name, nx, ny, nz,
                    available < 0 ? 0LL : available);
        return false;
    }
    return true;
}

int box_fits_or(int header_code, const char* name, int nx, int ny, int nz, int bits_per_value, long long available,
                long long ratio) {
    if (box_fits(name, nx, ny, nz, bits_per_value, available, ratio)) return 0;
    long long bits = 0;
    const long long n = box_values(nx, ny, nz);
    const bool counts_hold = n >= 0 && !__builtin_mul_overflow(n, static_cast<long long>(bits_per_value), &bits);
    return counts_hold ? MAP_DATA_SHORT : header_code;
}

int read_sections(std::FILE* stream, void* dst, std::size_t section_bytes, int sections, int progress) {
    // Big freads go straight from the kernel into the buffer; a few tens of
    // megabytes per call keeps the call count low without losing the bar.
    constexpr std::size_t CHUNK = std::size_t(64) << 20;
    const bool show = progress > 0 && sections > 10;
    std::size_t per_call = show ? 1 : std::max<std::size_t>(1, CHUNK / std::max<std::size_t>(1, section_bytes));
    unsigned char* out = static_cast<unsigned char*>(dst);
    int next = 0;
    int done = 0;
    while (done < sections) {
        const std::size_t want = std::min<std::size_t>(per_call, static_cast<std::size_t>(sections - done));
        const std::size_t bytes = want * section_bytes;
        if (bytes > 0 && std::fread(out, 1, bytes, stream) != bytes) return done;
        out += bytes;
        for (std::size_t s = 0; s < want; ++s) {
            if (show) print_progress(done, sections, next, 0);
            ++done;
        }
    }
    return done;
}

void decode_image_header(const unsigned char* raw, ImageHeader& h) {
    h = ImageHeader{};
    h.Mode = load_i32(raw + 0, false);
    h.nx = load_i32(raw + 4, false);
    h.ny = load_i32(raw + 8, false);
    h.nz = load_i32(raw + 12, false);
    float* floats[] = {&h.PixelSIZE,       &h.Theta,          &h.Phi,          &h.Omega,
                       &h.OriginX,         &h.OriginY,        &h.OriginZ,      &h.Magnification,
                       &h.Voltage,         &h.Defocus,        &h.DefocusMajor, &h.DefocusMinor,
                       &h.ImageBackground, &h.ImageMinimum,   &h.ImageMaximum, &h.ImageAverage,
                       &h.ImageStandardDeviation};
    for (std::size_t i = 0; i < sizeof floats / sizeof floats[0]; ++i) *floats[i] = load_f32(raw + 16 + 4 * i, false);
    std::memcpy(h.title, raw + 84, sizeof h.title);
}

}  // namespace talvex
