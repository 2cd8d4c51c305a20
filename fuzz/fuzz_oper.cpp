// libFuzzer target for the matrix file in every layout -m takes: each input
// is written to a file and read the way a run reads its matrix file (the
// layout told from the content: ncs.def, a PDB file's BIOMT records, an
// mmCIF file's first assembly, any of them gzip-compressed), under a few
// settings of -M; from what was read come the symmetry axes.
//
// The readers' own refusals end the run with codes 4 (no operator in a PDB
// or mmCIF file), 111 (no room), 115 to 120 (a part missing, a file that
// cannot be read) and the axis search with 500. Anything else, an operator
// that is not finite, or a slot used outside the room the set keeps, is a
// finding.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/run_options.h"
#include "core/verbosity.h"
#include "fuzz_input.h"
#include "geometry/matrix.h"
#include "geometry/matrix_file.h"
#include "geometry/ncs_file.h"

namespace {

bool refusal_of_reader(int code) {
    return code == 4 || code == 111 || (code >= 115 && code <= 120);
}

void read_under(const std::string& path, int matrix_max, int plot_axis) {
    talvex::RunOptions options = talvex::run_options_template();
    options.matrix_max = matrix_max;
    options.plot_axis = plot_axis;
    options.matrix_given = true;
    options.matrix_file = path.c_str();
    options.add_maps.assign(1, talvex::MapOptions{});
    options.add_map_files.assign(1, "add.map");

    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) std::abort();
    talvex::Matrices m;
    try {
        m = talvex::read_matrix_file(f, path.c_str(), options);
    } catch (const talvex::ProcessExit& e) {
        std::fclose(f);
        FUZZ_EXPECT(refusal_of_reader(e.code));
        return;
    }
    std::fclose(f);
    FUZZ_EXPECT(m.entries.size() == static_cast<size_t>(matrix_max));
    FUZZ_EXPECT(m.ncs_n >= 0 && m.skew_n + m.ncs_n <= matrix_max);
    FUZZ_EXPECT(m.add_map_matrix.size() == 1);
    if (!m.source.empty()) {
        // Operators of an entry: no skew, no map matrix, each finite and in use.
        FUZZ_EXPECT(m.skew_n == 0 && m.map_matrix == -1 && m.add_map_matrix[0] == -1);
        FUZZ_EXPECT(m.ncs_n >= 1 && m.ncs_n <= matrix_max - 3);
        for (int q = 0; q < m.ncs_n; ++q) {
            const talvex::MatrixEntry& e = m.ncs_operator(q);
            FUZZ_EXPECT(e.use == talvex::MatrixUse::FORWARD);
            for (int r = 0; r < 3; ++r) {
                FUZZ_EXPECT(std::isfinite(e.transform.vec[r]));
                for (int c = 0; c < 3; ++c) FUZZ_EXPECT(std::isfinite(e.transform.rot[r][c]));
            }
        }
    }
    std::vector<talvex::AxisRecord> axes;
    try {
        axes = talvex::symmetry_axes(m);
    } catch (const talvex::ProcessExit& e) {
        FUZZ_EXPECT(e.code == 500);
        return;
    }
    for (size_t k = 0; k < axes.size(); ++k) FUZZ_EXPECT(axes[k].fold >= 2 && axes[k].fold <= 6);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_input::set_up(".ops");
    talvex::verbose = talvex::TABLES;  // every matrix read
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_input::write(data, size);
    read_under(path, 100, 2);  // the default room: 97 operators
    read_under(path, 6, 0);    // three operators: the room runs out within a real file
    return 0;
}
