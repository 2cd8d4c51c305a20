// libFuzzer target for the matrix file (ncs.def layout). Each input is
// written to a file and read the way a run reads its matrix file, under a few
// run settings that decide what the reader must find room for; from what was
// read come the symmetry axes, as for a page that marks them.
//
// The reader's own refusals end the run with codes 111 (no matrix room), 115
// to 117, 119 and 120 (a keyword, matrix row or vector missing) and the axis
// search with 500 (too many axes). Anything else, a matrix slot used outside
// the room the set keeps for operators and maps, or an axis that is no 2- to
// 6-fold in the plot's angle ranges or out of fold order, is a finding.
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
#include "geometry/ncs_file.h"

namespace {

// What a run decides before the matrix file is read.
struct Setting {
    int matrix_max;  // -M
    talvex::PolarConvention polar;  // -S
    int plot_axis;   // -s: with a skew matrix, each operator is also seen in its frame
    int add_map_n;   // -E: map0_use ... entries are looked for
};

const Setting SETTINGS[] = {
    {100, talvex::PolarConvention::FROM_X, 2, 2},  // the default room, axes drawn, two additional maps
    {6, talvex::PolarConvention::ZERO, 1, 1},      // four slots: the room runs out within a real file
    {2, talvex::PolarConvention::FROM_Y, 0, 0},    // the two free slots and nothing else
};

bool refusal_of_reader(int code) {
    return code == 111 || code == 115 || code == 116 || code == 117 || code == 119 || code == 120;
}

// Slot s holds an operator or a map matrix: the last two slots stay free.
void check_slot(int s, int matrix_max) {
    FUZZ_EXPECT(s >= 0 && s <= matrix_max - 3);
}

void check_read(const talvex::Matrices& m, const Setting& setting) {
    FUZZ_EXPECT(m.entries.size() == static_cast<size_t>(setting.matrix_max));
    FUZZ_EXPECT(m.skew_n == 0 || m.skew_n == 1);
    FUZZ_EXPECT(m.ncs_n >= 0);
    // The skew matrix takes slot 0 whenever the set has one: it only acts
    // through the operators, and those need room of their own.
    if (m.skew_n == 1) FUZZ_EXPECT(!m.entries.empty());
    if (m.ncs_n > 0) check_slot(m.skew_n + m.ncs_n - 1, setting.matrix_max);
    if (m.map_matrix != -1) {
        check_slot(m.map_matrix, setting.matrix_max);
        FUZZ_EXPECT(m.map_matrix >= m.skew_n + m.ncs_n);
    }
    FUZZ_EXPECT(m.add_map_matrix.size() == static_cast<size_t>(setting.add_map_n));
    for (int slot : m.add_map_matrix) {
        if (slot == -1) continue;
        check_slot(slot, setting.matrix_max);
        FUZZ_EXPECT(slot != m.map_matrix);
    }
    // The last two slots are given to nothing but, in a set too small for
    // more, the skew matrix.
    const size_t n = m.entries.size();
    FUZZ_EXPECT(n < 3 || (m.entries[n - 2].use == talvex::MatrixUse::UNUSED && m.entries[n - 1].use == talvex::MatrixUse::UNUSED));
}

void check_axes(const std::vector<talvex::AxisRecord>& axes) {
    FUZZ_EXPECT(axes.size() <= static_cast<size_t>(talvex::MAX_AXES));
    for (size_t k = 0; k < axes.size(); ++k) {
        const talvex::AxisRecord& a = axes[k];
        FUZZ_EXPECT(a.fold >= 2 && a.fold <= 6 && a.angle == 360.0 / a.fold);
        FUZZ_EXPECT(a.theta >= 0.0 && a.theta <= 180.0 && a.phi >= 0.0 && a.phi <= 360.0);
        FUZZ_EXPECT(k == 0 || axes[k - 1].fold >= a.fold);
    }
}

void read_under(const std::string& path, const Setting& setting) {
    talvex::RunOptions options = talvex::run_options_template();
    options.matrix_max = setting.matrix_max;
    options.polar = setting.polar;
    options.plot_axis = setting.plot_axis;
    options.matrix_given = true;
    options.matrix_file = path.c_str();
    options.add_maps.assign(static_cast<size_t>(setting.add_map_n), talvex::MapOptions{});
    options.add_map_files.assign(static_cast<size_t>(setting.add_map_n), "add.map");

    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) std::abort();
    talvex::Matrices matrices;
    try {
        matrices = talvex::read_matrices(f, options);
    } catch (const talvex::ProcessExit& e) {
        std::fclose(f);
        FUZZ_EXPECT(refusal_of_reader(e.code));
        return;
    }
    std::fclose(f);
    check_read(matrices, setting);

    std::vector<talvex::AxisRecord> axes;
    try {
        axes = talvex::symmetry_axes(matrices);
    } catch (const talvex::ProcessExit& e) {
        FUZZ_EXPECT(e.code == 500);
        return;
    }
    check_axes(axes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_input::set_up(".def");
    talvex::verbose = talvex::TRACE;  // every matrix and every step of the axis search
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_input::write(data, size);
    for (const Setting& setting : SETTINGS) read_under(path, setting);
    return 0;
}
