// libFuzzer target for the map readers of one format, chosen at compile time
// with -DFUZZ_FORMAT='M' (or 'X', 'R', 'C', 'T', 'B'). Each input is written
// to a file whose name fits the format and read the way the run reads a map:
// inflated first when it is gzip-compressed (the seeds hold such files of
// every format but the compressed RAW one, which reads its gzip stream
// itself), the header, then, when the box is small enough, the data.
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/verbosity.h"
#include "fuzz_input.h"
#include "mapio/gzip_map.h"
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

    const char* name = input_path.c_str();
    talvex::InflatedMap inflated;
    std::string why;
    const int packed = talvex::inflate_map(name, FUZZ_FORMAT, inflated, why);
    if (packed == talvex::INFLATE_DAMAGED || packed == talvex::INFLATE_TOO_BIG) return 0;
    talvex::sniff_mrc_stamp(name);
    talvex::ImageHeader image;
    talvex::read_img_header(name, FUZZ_FORMAT, 2, image);

    talvex::MapHeader header;
    header.format = FUZZ_FORMAT;
    if (talvex::read_map_header(name, header) != 0) return 0;
    talvex::complete_radial_range(talvex::MapOptions{}, header);
    const auto& a = header.actual;
    const long long n = static_cast<long long>(a[0]) * a[1] * a[2];
    if (n <= 0 || n > MAX_VALUES) return 0;
    talvex::MapValues density;
    if (talvex::read_map_data(name, header, density) == 1) std::abort();
    return 0;
}
