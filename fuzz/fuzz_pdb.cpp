// libFuzzer target for the PDB reader. Each input is written to a file and
// read the way the run reads a roadmap PDB, with room for 1000 atoms and the
// default box and shell. Codes 15 (unknown element) and 999 (too many atoms)
// are the reader's own refusals; anything else, or a kept atom without a
// finite position and radius, is a finding.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "atoms/pdb.h"
#include "core/fatal.h"
#include "core/ranges.h"
#include "core/run_options.h"
#include "core/verbosity.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_input::set_up(".pdb");
    talvex::verbose = talvex::TRACE;  // every report and trace of the reader
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& input_path = fuzz_input::write(data, size);

    talvex::RunOptions options = talvex::run_options_template();
    options.atom_max = 1000;
    talvex::AtomRanges limits;
    std::vector<talvex::PdbAtom> atoms;
    std::FILE* f = std::fopen(input_path.c_str(), "r");
    if (f == nullptr) std::abort();
    int count = 0;
    try {
        count = talvex::read_pdb(f, atoms, limits, options);
    } catch (const talvex::ProcessExit& e) {
        std::fclose(f);
        if (e.code != 15 && e.code != 999) std::abort();
        if (atoms.size() > 1000) std::abort();
        return 0;
    }
    std::fclose(f);
    if (count < 0 || static_cast<std::size_t>(count) != atoms.size() || count > 1000) std::abort();
    for (int i = 0; i < count; ++i) {
        const talvex::PdbAtom& a = atoms[static_cast<std::size_t>(i)];
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) std::abort();
        if (!std::isfinite(a.radius) || a.radius < 1.2) std::abort();
    }
    // Directions keep phi in [0, 360) even for coordinates only exponent
    // notation can write.
    if (count > 0 && !(limits.phi_low >= 0.0 && limits.phi_high < 360.0 && limits.theta_low >= 0.0 &&
                       limits.theta_high <= 180.0 && std::isfinite(limits.R_high)))
        std::abort();
    return 0;
}
