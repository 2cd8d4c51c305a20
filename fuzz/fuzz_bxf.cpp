// Feeds arbitrary bytes to the BXF reader as a file: headers, then the data
// at full size and binned by two when the map is small enough to hold, then a
// later image found by walking over images of their own sizes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "mapio/bxf/bxf.h"
#include "mapio/map_file.h"

namespace {

void read_map(talvex::BxfHeader& h, int nx, int ny, int nz) {
    std::vector<float> buffer(static_cast<size_t>(nx) * ny * nz);
    if (h.mode == 20)
        talvex::bxf_read_wmapi2(h, buffer.data(), nx, ny, nz);
    else
        talvex::bxf_read_wmapi4(h, buffer.data(), nx, ny, nz);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Named as a BXF file, so that it is opened as the map input opens one.
    char path[] = "/dev/shm/fuzz_bxf_XXXXXX.bxf";
    const int fd = mkstemps(path, 4);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);

    const talvex::MapFile file = talvex::open_map(path);
    talvex::BxfHeader h;
    talvex::bxf_init_head(h);
    if (talvex::bxf_open(file, h) == 0) {
        if (talvex::bxf_read_gh(h) == 1 && talvex::bxf_read_dh(h) == 0 && h.nx > 0 && h.ny > 0 && h.nz > 0 &&
            static_cast<long long>(h.nx) * h.ny * h.nz <= (1 << 20)) {
            const int nx = h.nx, ny = h.ny, nz = h.nz;
            read_map(h, nx, ny, nz);
            read_map(h, (nx + 1) / 2, (ny + 1) / 2, (nz + 1) / 2);
            // Images of their own sizes are found by stepping over the ones
            // before; the global header never announces them, so ask here.
            h.htype = 2;
            h.image_no = 1 + data[0] % 4;
            if (talvex::bxf_read_dh(h) == 0 && static_cast<long long>(h.nx) * h.ny * h.nz <= (1 << 20))
                read_map(h, h.nx, h.ny, h.nz);
        }
    }
    unlink(path);
    return 0;
}
