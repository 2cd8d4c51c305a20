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

#include "control/fatal.h"
#include "control/run_params.h"
#include "control/verbose.h"
#include "fuzz_input.h"
#include "geometry/matrix.h"
#include "geometry/ncs_file.h"

namespace {

// A broken expectation is a finding: say which, then abort for the fuzzer.
#define EXPECT(condition)                                                                 \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "fuzz_ncs: expected %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// What a run decides before the matrix file is read.
struct Setting {
    int matrix_max;  // -M
    int polar;       // -S
    int plot_axis;   // -s: with a skew matrix, each operator is also seen in its frame
    int add_map_n;   // -E: map0_use ... entries are looked for
};

const Setting SETTINGS[] = {
    {100, 1, 2, 2},  // the default room, axes drawn, two additional maps
    {6, 0, 1, 1},    // four slots: the room runs out within a real file
    {2, 2, 0, 0},    // the two free slots and nothing else
};

bool refusal_of_reader(int code) {
    return code == 111 || code == 115 || code == 116 || code == 117 || code == 119 || code == 120;
}

// Slot s holds an operator or a map matrix: the last two slots stay free.
void check_slot(int s, int matrix_max) {
    EXPECT(s >= 0 && s <= matrix_max - 3);
}

void check_read(const talvex::MatrixSet& set, const talvex::RunParams& params, const Setting& setting) {
    EXPECT(set.size() == static_cast<size_t>(setting.matrix_max));
    EXPECT(params.skew_n == 0 || params.skew_n == 1);
    EXPECT(params.ncs_n >= 0);
    // The skew matrix takes slot 0 whenever the set has one: it only acts
    // through the operators, and those need room of their own.
    if (params.skew_n == 1) EXPECT(!set.empty());
    if (params.ncs_n > 0) check_slot(params.skew_n + params.ncs_n - 1, setting.matrix_max);
    if (params.map.matrix_index != -1) {
        check_slot(params.map.matrix_index, setting.matrix_max);
        EXPECT(params.map.matrix_index >= params.skew_n + params.ncs_n);
    }
    for (const talvex::MapRecord& map : params.add_maps) {
        if (map.matrix_index == -1) continue;
        check_slot(map.matrix_index, setting.matrix_max);
        EXPECT(map.matrix_index != params.map.matrix_index);
    }
    // The slot before the scratch entry is given to nothing but, in a set
    // too small for more, the skew matrix.
    EXPECT(set.size() < 3 || set[set.size() - 2].use == 0);
}

void check_axes(const std::vector<talvex::AxisRecord>& axes, int count) {
    EXPECT(count >= 0 && static_cast<size_t>(count) == axes.size() && count <= talvex::MAX_AXES);
    for (size_t k = 0; k < axes.size(); ++k) {
        const talvex::AxisRecord& a = axes[k];
        EXPECT(a.fold >= 2 && a.fold <= 6 && a.angle == 360.0 / a.fold);
        EXPECT(a.theta >= 0.0 && a.theta <= 180.0 && a.phi >= 0.0 && a.phi <= 360.0);
        EXPECT(k == 0 || axes[k - 1].fold >= a.fold);
    }
}

void read_under(const std::string& path, const Setting& setting) {
    talvex::RunParams params = talvex::run_params_template();
    params.matrix_max = setting.matrix_max;
    params.polar = setting.polar;
    params.plot_axis = setting.plot_axis;
    params.matrix_given = 1;
    params.matrix_file = path.c_str();
    params.map.matrix_index = -1;
    params.add_map_n = setting.add_map_n;
    params.add_maps.assign(static_cast<size_t>(setting.add_map_n), talvex::new_additional_map());
    params.add_map_files.assign(static_cast<size_t>(setting.add_map_n), "add.map");

    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) std::abort();
    talvex::MatrixSet set;
    try {
        talvex::read_matrices(f, set, params);
    } catch (const talvex::ProcessExit& e) {
        std::fclose(f);
        EXPECT(refusal_of_reader(e.code));
        return;
    }
    std::fclose(f);
    check_read(set, params, setting);

    std::vector<talvex::AxisRecord> axes;
    int count = 0;
    try {
        count = talvex::matrices2axes(set, axes, params);
    } catch (const talvex::ProcessExit& e) {
        EXPECT(e.code == 500);
        return;
    }
    check_axes(axes, count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_input::set_up(".def");
    talvex::verbose = 99;  // every matrix and every step of the axis search
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_input::write(data, size);
    for (const Setting& setting : SETTINGS) read_under(path, setting);
    return 0;
}
