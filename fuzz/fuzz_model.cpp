// libFuzzer target for the model files of -p and -q: each input is written
// to a file and read the way a run reads its roadmap model (the layout told
// from the content: PDB or mmCIF, either gzip-compressed), with room for
// 1000 atoms. Codes 15 (unknown element), 18 (a file that cannot be read)
// and 999 (too many atoms) are the readers' own refusals; anything else, a
// kept atom without a finite position and radius, or no word on a file that
// gave no atom, is a finding.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "atoms/model_file.h"
#include "atoms/pdb.h"
#include "core/fatal.h"
#include "core/ranges.h"
#include "core/run_options.h"
#include "core/verbosity.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_input::set_up(".model");
    talvex::verbose = talvex::RECORDS;  // every atom read
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_input::write(data, size);
    talvex::RunOptions options = talvex::run_options_template();
    options.atom_max = 1000;
    talvex::AtomRanges limits;
    std::vector<talvex::PdbAtom> atoms;
    std::string found;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) std::abort();
    int count = 0;
    try {
        count = talvex::read_model(f, path.c_str(), atoms, limits, options, found);
    } catch (const talvex::ProcessExit& e) {
        std::fclose(f);
        if (e.code != 15 && e.code != 18 && e.code != 999) std::abort();
        if (atoms.size() > 1000) std::abort();
        return 0;
    }
    std::fclose(f);
    if (count < 0 || static_cast<std::size_t>(count) != atoms.size() || count > 1000) std::abort();
    if ((count == 0) != !found.empty()) std::abort();
    for (int i = 0; i < count; ++i) {
        const talvex::PdbAtom& a = atoms[static_cast<std::size_t>(i)];
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) std::abort();
        if (!std::isfinite(a.radius) || a.radius < 1.2) std::abort();
        if (a.atom_name[4] != '\0' || a.res_name[3] != '\0' || a.chain[1] != '\0') std::abort();
    }
    return 0;
}
