// libFuzzer target for the map readers of one format, chosen at compile time
// with -DFUZZ_FORMAT='M' (or 'X', 'R', 'C', 'T', 'B'). Each input is written
// to a file whose name tells the format and read the way the run reads a
// map: opened once (inflated when it is gzip-compressed: the seeds hold such
// files of every format but the compressed RAW one, which reads its gzip
// stream itself), the header, then, when the box is small enough, the data.
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/verbosity.h"
#include "fuzz_input.h"
#include "mapio/map_file.h"
#include "mapio/map_input.h"

#ifndef FUZZ_FORMAT
#error "compile with -DFUZZ_FORMAT='M' (or X, R, C, T, B)"
#endif

namespace {

constexpr long long MAX_VALUES = 1 << 20;

const char* suffix() {
    switch (FUZZ_FORMAT) {
        case 'M': return ".mrc";
        case 'X': return ".xplor";
        case 'R': return ".rif";
        case 'C': return ".cif";
        case 'T': return ".tif";
        case 'B': return ".bxf";
        default: return ".map";
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_input::set_up(suffix());
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    talvex::verbose = talvex::RECORDS;  // the header details too
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& input_path = fuzz_input::write(data, size);

    const talvex::MapFile file = talvex::open_map(input_path.c_str());
    if (file.format().code != FUZZ_FORMAT) std::abort();
    if (file.opening() != talvex::MapOpening::READABLE) return 0;
    // A later image: the RAW stack's arithmetic, BXF's walk over images.
    talvex::ImageHeader image;
    talvex::read_img_header(file, 2, image);

    talvex::MapHeader header;
    if (talvex::read_map_header(file, header) != 0) return 0;
    talvex::complete_radial_range(talvex::MapOptions{}, header);
    const auto& a = header.actual;
    const long long n = static_cast<long long>(a[0]) * a[1] * a[2];
    if (n <= 0 || n > MAX_VALUES) return 0;
    talvex::MapValues density;
    if (talvex::read_map_data(file, header, density) == 1) std::abort();
    return 0;
}
