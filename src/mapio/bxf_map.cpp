// BXF maps through the BXF library: the global and first data header give
// the image header; 3-D maps of 2-byte (mode 20) or 4-byte (mode 2) integers
// give the values.
#include <cstdio>

#include "mapio/bxf/bxf.h"
#include "mapio/map_formats.h"

namespace talvex {

namespace {

constexpr int BXF_HEADER_BYTES = 1024;  // global header and the first data header

struct BxfFile {
    BxfHeader h;
    bool open = false;
    explicit BxfFile(const MapFile& file) {
        bxf_init_head(h);
        open = bxf_open(file, h) == 0;
    }
};

}  // namespace

int read_bxf_header(const MapFile& map, int image, ImageHeader& img) {
    const char* name = map.name();
    BxfFile file(map);
    if (!file.open) return 40;
    BxfHeader& h = file.h;
    if (bxf_read_gh(h) == 0) {
        std::printf("Unable to read the head of %s !!!Aborting!!!\n", name);
        return 41;
    }
    h.image_no = 1;
    if (bxf_read_dh(h) != 0) {
        std::printf("Unable to read the head of %s !!!Aborting!!!\n", name);
        return 41;
    }
    if (image > 1) {
        h.image_no = image;
        if (bxf_read_dh(h) != 0) {
            std::printf("Unable to read the %d head of %s !!!Aborting!!!\n", image, name);
            return 42;
        }
    }
    img.nx = h.nx;
    img.ny = h.ny;
    img.pixel_size = h.pixel_size;
    img.minimum = h.min;
    img.maximum = h.max;
    img.average = h.mean;
    img.std_dev = h.sigma;
    img.origin[0] = static_cast<float>(h.origin[0]);
    img.origin[1] = static_cast<float>(h.origin[1]);
    int bits = 16;
    switch (h.mode) {
        case 20:
            img.mode = 6;
            img.nz = h.nz;
            img.origin[2] = static_cast<float>(h.origin[2]);
            break;
        case 46: img.mode = 4; bits = 32; break;
        case 6: img.mode = 3; bits = 8; break;
        case 1: img.mode = 1; break;
        case 2: img.mode = 2; bits = 32; break;
        default:
            std::printf("BXF %s mode %d is not supported !!!Aborting!!!\n", name, h.mode);
            return 43;
    }
    if (h.mode != 20) img.nz = h.num_images;
    return box_fits_or(41, name, img.nx, img.ny, img.nz, bits, h.file_size - BXF_HEADER_BYTES);
}

int read_bxf_data(const MapFile& map, int ny, int nx, int nz, float* buffer) {
    const char* name = map.name();
    BxfFile file(map);
    if (!file.open) return 40;
    BxfHeader& h = file.h;
    if (bxf_read_gh(h) == 0) {
        std::printf("Unable to read BXF global head of map %s !!!Aborting!!!\n", name);
        return 41;
    }
    if (h.mode != 20 && h.mode != 2) {
        std::printf("Wrong BXF map mode %d of %s\n", h.mode, name);
        return 42;
    }
    if (check_3D_dimension(name, ny, nx, nz, h.ny, h.nx, h.nz) != 0) return 43;
    h.image_no = 1;
    if (bxf_read_dh(h) != 0) {
        std::printf("Unable to read BXF data head of %s !!!Aborting!!!\n", name);
        return 44;
    }
    const int r = h.mode == 2 ? bxf_read_wmapi4(h, buffer, nx, ny, nz) : bxf_read_wmapi2(h, buffer, nx, ny, nz);
    if (r != 0) {
        std::printf("Unable to read data from %s!!!\nAborting!!!\n", name);
        return 45;
    }
    return 0;
}

}  // namespace talvex
