// libFuzzer target for the residue colour file: read with room for 1000
// residues, then every record looked up the way the roadmap drawing does.
// Code 999 (too many lines) is the reader's own refusal; anything else, or a
// colour that is not a finite number, is a finding.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "atoms/color_residues.h"
#include "atoms/pdb.h"
#include "core/fatal.h"
#include "core/verbosity.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_input::set_up(".pdb");
    talvex::verbose = talvex::TRACE;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& input_path = fuzz_input::write(data, size);

    std::vector<talvex::PdbAtom> records;
    std::FILE* f = std::fopen(input_path.c_str(), "r");
    if (f == nullptr) std::abort();
    int n = 0;
    try {
        n = talvex::read_color_resid(f, records, 1000);
    } catch (const talvex::ProcessExit& e) {
        std::fclose(f);
        if (e.code != 999 || records.size() > 1000) std::abort();
        return 0;
    }
    std::fclose(f);
    if (n < 0 || static_cast<std::size_t>(n) != records.size()) std::abort();
    for (int i = 0; i < n; ++i) {
        double r = NAN, g = NAN, b = NAN;
        // Each record's own residue is listed, so it always finds a colour.
        if (talvex::match_color_resid(records, i, records, r, g, b) != 1) std::abort();
        if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) std::abort();
        const int code = talvex::get_res_color(records[static_cast<std::size_t>(i)].res_name);
        if (code != 0 && code != 1 && code != 4 && code != 7 && code != 8) std::abort();
    }
    return 0;
}
