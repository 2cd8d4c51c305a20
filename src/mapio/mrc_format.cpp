#include "mapio/mrc_format.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "mapio/huge_buffer.h"
#include "mapio/map_formats.h"

namespace talvex {

namespace {

constexpr std::int32_t IMOD_STAMP = 1146047817;  // "IMOD" in the old IMOD header extension
constexpr std::int32_t IMOD_SIGNED_BYTES = 1;

bool plausible_mode(std::int32_t m) {
    return (m >= 0 && m <= 16) || m == 101;
}

// The machine stamp says how the words are stored: 0x44 little-endian,
// 0x11 big-endian. Files without a stamp are judged by their mode word.
bool big_endian_file(const unsigned char* raw) {
    if (raw[212] == 0x44) return false;
    if (raw[212] == 0x11) return true;
    return !plausible_mode(load_i32(raw + 12, false)) && plausible_mode(load_i32(raw + 12, true));
}

// The mode of the common image header: an MRC file holds a volume of any
// box (6), or one whose data do not convert to floats (5).
int image_mode(int mrc_mode) {
    return mrc_mode_readable(mrc_mode) ? 6 : 5;
}

struct Scatter {
    std::size_t column, row, section;  // stride in the x-fastest box of one step along each stored dimension
};

template <typename Convert>
void scatter_section(const unsigned char* raw, int nc, int nr, std::size_t base, const Scatter& st, float* out,
                     Convert convert, int bytes) {
    for (int r = 0; r < nr; ++r) {
        float* row_out = out + base + static_cast<std::size_t>(r) * st.row;
        const unsigned char* row_in = raw + static_cast<std::size_t>(r) * nc * bytes;
        if (st.column == 1) {
            for (int c = 0; c < nc; ++c) row_out[c] = convert(row_in + static_cast<std::size_t>(c) * bytes);
        } else {
            for (int c = 0; c < nc; ++c)
                row_out[static_cast<std::size_t>(c) * st.column] = convert(row_in + static_cast<std::size_t>(c) * bytes);
        }
    }
}

}  // namespace

std::array<int, 3> MrcLayout::xyz_count() const {
    std::array<int, 3> n{};
    for (int d = 0; d < 3; ++d) n[axis[d]] = count[d];
    return n;
}

std::array<int, 3> MrcLayout::xyz_first() const {
    std::array<int, 3> f{};
    for (int d = 0; d < 3; ++d) f[axis[d]] = first[d];
    return f;
}

bool mrc_mode_readable(int mode) {
    return mode == 0 || mode == 1 || mode == 2 || mode == 6;
}

int mrc_bits_per_value(int mode) {
    switch (mode) {
        case 1: case 6: case 12: return 16;
        case 2: case 3: return 32;
        case 4: return 64;
        case 101: return 4;
        default: return 8;
    }
}

int parse_mrc_header(const unsigned char* raw, long long file_size, const char* name, MrcLayout& L, bool report) {
    L = MrcLayout{};
    L.swap = big_endian_file(raw);
    const bool sw = L.swap;
    for (int d = 0; d < 3; ++d) {
        L.count[d] = load_i32(raw + 4 * d, sw);
        L.first[d] = load_i32(raw + 16 + 4 * d, sw);
    }
    L.mode = load_i32(raw + 12, sw);
    for (int a = 0; a < 3; ++a) {
        L.cell[a] = load_f32(raw + 40 + 4 * a, sw);
        L.angles[a] = load_f32(raw + 52 + 4 * a, sw);
        L.origin[a] = load_f32(raw + 196 + 4 * a, sw);
    }
    L.amin = load_f32(raw + 76, sw);
    L.amax = load_f32(raw + 80, sw);
    L.amean = load_f32(raw + 84, sw);
    L.rms = load_f32(raw + 216, sw);
    L.unsigned_bytes = load_i32(raw + 152, sw) == IMOD_STAMP && (load_i32(raw + 156, sw) & IMOD_SIGNED_BYTES) == 0;

    // Which axis the columns, rows and sections run along. Crystallographic
    // maps are often stored with sections along another axis; reading them as
    // x, y, z would transpose the density. Words left at zero mean the usual
    // order.
    const int words[3] = {load_i32(raw + 64, sw), load_i32(raw + 68, sw), load_i32(raw + 72, sw)};
    if (words[0] == 0 && words[1] == 0 && words[2] == 0) {
        L.axis = {0, 1, 2};
    } else {
        bool seen[3] = {false, false, false};
        for (int d = 0; d < 3; ++d) {
            if (words[d] < 1 || words[d] > 3 || seen[words[d] - 1]) {
                if (report)
                    std::printf("MRC file %s has the axis order %d %d %d, which is no order of the axes 1 2 3!!!Aborting!!!\n",
                            name, words[0], words[1], words[2]);
                return 1;
            }
            seen[words[d] - 1] = true;
            L.axis[d] = words[d] - 1;
        }
    }

    // The symmetry records or extended header sit between the main header and
    // the data.
    const std::int32_t nsymbt = load_i32(raw + 92, sw);
    if (nsymbt < 0 || MRC_HEADER_BYTES + static_cast<long long>(nsymbt) > file_size) {
        if (report)
            std::printf("MRC file %s announces an extended header of %d bytes that its %lld bytes cannot hold!!!Aborting!!!\n",
                    name, nsymbt, file_size);
        return 1;
    }
    L.data_offset = MRC_HEADER_BYTES + static_cast<long long>(nsymbt);
    return 0;
}

int read_mrc_values(const MapFile& file, const MrcLayout& L, float* out) {
    const int nc = L.count[0], nr = L.count[1], ns = L.count[2];
    const std::size_t section = static_cast<std::size_t>(nc) * static_cast<std::size_t>(nr);
    const std::array<int, 3> n = L.xyz_count();
    const std::size_t stride[3] = {1, static_cast<std::size_t>(n[0]),
                                   static_cast<std::size_t>(n[0]) * static_cast<std::size_t>(n[1])};
    const bool usual_order = L.axis[0] == 0 && L.axis[1] == 1 && L.axis[2] == 2;

    if (usual_order && L.mode == 2) {
        // The common case goes straight from the file into the buffer.
        if (read_sections(file, L.data_offset, out, section * 4, ns) != ns) return 1;
        if (L.swap) {
            const std::size_t total = section * static_cast<std::size_t>(ns);
            for (std::size_t i = 0; i < total; ++i) {
                std::uint32_t w;
                std::memcpy(&w, out + i, 4);
                w = __builtin_bswap32(w);
                std::memcpy(out + i, &w, 4);
            }
        }
        return 0;
    }

    const int bytes = mrc_bits_per_value(L.mode) / 8;
    HugeArray<unsigned char> raw = huge_alloc<unsigned char>(section * static_cast<std::size_t>(bytes));
    if (!raw) return 2;
    const Scatter st{stride[L.axis[0]], stride[L.axis[1]], stride[L.axis[2]]};
    const bool sw = L.swap;
    const std::size_t section_bytes = section * static_cast<std::size_t>(bytes);
    for (int s = 0; s < ns; ++s) {
        if (!file.read_whole_at(raw.get(), section_bytes,
                                L.data_offset + static_cast<long long>(section_bytes) * s))
            return 1;
        const std::size_t base = static_cast<std::size_t>(s) * st.section;
        const unsigned char* in = raw.get();
        switch (L.mode) {
            case 0:
                if (L.unsigned_bytes)
                    scatter_section(in, nc, nr, base, st, out, [](const unsigned char* p) { return float(*p); }, 1);
                else
                    scatter_section(in, nc, nr, base, st, out,
                                    [](const unsigned char* p) { return float(static_cast<std::int8_t>(*p)); }, 1);
                break;
            case 1:
                scatter_section(in, nc, nr, base, st, out, [sw](const unsigned char* p) {
                    std::uint16_t v;
                    std::memcpy(&v, p, 2);
                    if (sw) v = __builtin_bswap16(v);
                    return float(static_cast<std::int16_t>(v));
                }, 2);
                break;
            case 6:
                scatter_section(in, nc, nr, base, st, out, [sw](const unsigned char* p) {
                    std::uint16_t v;
                    std::memcpy(&v, p, 2);
                    if (sw) v = __builtin_bswap16(v);
                    return float(v);
                }, 2);
                break;
            default:
                scatter_section(in, nc, nr, base, st, out, [sw](const unsigned char* p) { return load_f32(p, sw); }, 4);
                break;
        }
    }
    return 0;
}

bool has_mrc_stamp(const unsigned char* raw, std::size_t n) {
    if (n < 216 || std::memcmp(raw + 208, "MAP ", 4) != 0) return false;
    // A text map can hold "MAP " at byte 208 inside a remark; the binary mode
    // word of a real MRC header is a small number in one byte order or the
    // other, never four printable characters.
    return plausible_mode(load_i32(raw + 12, false)) || plausible_mode(load_i32(raw + 12, true));
}

int read_mrc_header(const MapFile& file, int /*image*/, ImageHeader& h) {
    const char* name = file.name();
    if (!file.is_open()) {
        print_not_open("MRC", name);
        return 50;
    }
    unsigned char raw[MRC_HEADER_BYTES];
    const long long size = file.size();
    if (!file.read_whole_at(raw, sizeof raw, 0)) {
        std::printf("Unable to read the head of MRC file %s !!!Aborting!!!\n", name);
        return 51;
    }
    MrcLayout L;
    if (parse_mrc_header(raw, size, name, L) != 0) return 51;
    const std::array<int, 3> n = L.xyz_count();
    const std::array<int, 3> first = L.xyz_first();

    h.nx = n[0];
    h.ny = n[1];
    h.nz = n[2];
    h.mode = image_mode(L.mode);
    for (int a = 0; a < 3; ++a) h.origin[a] = static_cast<float>(first[a]);
    // The voxel is the cell length along each axis over the number of
    // values stored along it, not over the sampling of the whole cell.
    const auto along = [](float length, int count) { return count > 0 ? length / static_cast<float>(count) : 0.0f; };
    h.pixel_size = along(L.cell[0], n[0]);
    h.voxel_yz = {along(L.cell[1], n[1]), along(L.cell[2], n[2])};
    h.angles = L.angles;
    // MRC2014 places a box whose start words are all 0 by its origin, in A;
    // start words, when there are any, keep the place they give.
    if (first[0] == 0 && first[1] == 0 && first[2] == 0 &&
        (L.origin[0] != 0.0f || L.origin[1] != 0.0f || L.origin[2] != 0.0f))
        h.position = L.origin;
    h.minimum = L.amin;
    h.maximum = L.amax;
    h.average = L.amean;
    h.std_dev = L.rms;
    // Last, so that a file cut short still hands over its whole header.
    return box_fits_or(51, name, n[0], n[1], n[2], mrc_bits_per_value(L.mode), size - L.data_offset);
}

int read_mrc_data(const MapFile& file, int ny, int nx, int nz, float* buffer) {
    const char* name = file.name();
    if (!file.is_open()) {
        print_not_open("MRC", name);
        return 50;
    }
    unsigned char raw[MRC_HEADER_BYTES];
    MrcLayout L;
    int code = 0;
    if (!file.read_whole_at(raw, sizeof raw, 0)) {
        std::printf("Unable to read the head of MRC file %s !!!Aborting!!!\n", name);
        code = 51;
    } else if (parse_mrc_header(raw, file.size(), name, L) != 0) {
        code = 51;
    }
    if (code == 0) {
        const std::array<int, 3> n = L.xyz_count();
        const int mode = image_mode(L.mode);
        if (mode != 6) {
            std::printf("Wrong mode of image %s: ask %d actual %d\n!!!", name, 6, mode);
            code = 52;
        } else if (check_3D_dimension(name, ny, nx, nz, n[1], n[0], n[2]) != 0) {
            code = 53;
        } else {
            const int r = read_mrc_values(file, L, buffer);
            if (r == 2) {
                std::printf("Not enough memory to hold the reading buffer,Aborting!!!\n");
                code = 54;
            } else if (r != 0) {
                std::printf("Unable to read data from %s!!!\nAborting!!!\n", name);
                code = 54;
            }
        }
    }
    return code;
}

long long mrc_floats_offset(const MapFile& file, int ny, int nx, int nz) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    // The words of a little-endian file need turning on this machine.
    (void)file, (void)ny, (void)nx, (void)nz;
    return -1;
#else
    unsigned char raw[MRC_HEADER_BYTES];
    struct stat st;
    if (fstat(file.descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (!file.read_whole_at(raw, sizeof raw, 0)) return -1;
    MrcLayout L;
    if (parse_mrc_header(raw, static_cast<long long>(st.st_size), "", L, false) != 0) return -1;
    const std::array<int, 3> n = L.xyz_count();
    const bool usual_order = L.axis[0] == 0 && L.axis[1] == 1 && L.axis[2] == 2;
    if (L.mode != 2 || L.swap || !usual_order) return -1;
    if (n[0] != nx || n[1] != ny || n[2] != nz) return -1;
    const long long values = box_values(nx, ny, nz);
    long long bytes = 0, end = 0;
    if (values <= 0 || __builtin_mul_overflow(values, 4LL, &bytes) ||
        __builtin_add_overflow(bytes, L.data_offset, &end) || end > static_cast<long long>(st.st_size))
        return -1;
    if (L.data_offset % static_cast<long long>(alignof(float)) != 0) return -1;
    return L.data_offset;
#endif
}

}  // namespace talvex
