#include "control/inputs.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "atoms/color_residues.h"
#include "atoms/pdb.h"
#include "control/fatal.h"
#include "control/reports.h"
#include "control/verbose.h"
#include "geometry/ncs_file.h"
#include "mapio/map_input.h"
#include "radial/map_report.h"
#include "radial/radial_sampling.h"

namespace talvex {

namespace {

// More matrix slots than this cannot be held; such a -M is answered like a
// failed allocation.
constexpr int MAX_MATRIX_SLOTS = 10000000;

}  // namespace

// An input file opened for reading; a directory or anything else that
// cannot be read as a file gives nullptr, like a missing one.
InputFile open_input(const char* name) {
    if (name == nullptr) return nullptr;
    InputFile f(std::fopen(name, "r"));
    struct stat st;
    if (f && (fstat(fileno(f.get()), &st) != 0 || S_ISDIR(st.st_mode))) f.reset();
    return f;
}

// The matrix file: skew, NCS operators and map matrices, then the symmetry
// axes of the operators when the page shows them.
void read_matrix_input(RunParams& params, MatrixSet& matrices, std::vector<AxisRecord>& axes,
                       AxisSymbolTable& symbols) {
    InputFile f = open_input(params.matrix_file);
    if (!f) {
        std::printf("Can not open the matrix file of %s\n", shown(params.matrix_file));
        error_exit(4);
    }
    const auto no_memory = []() {
        std::printf("Not enough memory to read-in the matrix,Aborting!!!\n");
        std::printf("Please use -M to reduce the matrix_max!!!\n");
        error_exit(32);
    };
    if (params.matrix_max > MAX_MATRIX_SLOTS) no_memory();
    try {
        matrices.assign(static_cast<size_t>(params.matrix_max), MatrixEntry{});
    } catch (const std::bad_alloc&) {
        no_memory();
    }
    read_matrices(f.get(), matrices, params);
    f.reset();
    // A file that places neither copies nor maps (empty, or not a matrix
    // file at all) would give a page without the symmetry asked for.
    bool any_map_matrix = params.map.matrix_index != -1;
    for (int x = 0; x < params.add_map_n; ++x) any_map_matrix = any_map_matrix || params.add_maps[x].matrix_index != -1;
    if (params.ncs_n == 0 && params.skew_n == 0 && !any_map_matrix) {
        std::printf("No matrix was found in the matrix file %s, Aborting!!!\n", params.matrix_file);
        error_exit(4);
    }
    if (verbose > 0) {
        std::printf("******************  Matrix Input   *******************\n");
        std::printf("Input Matrix file: %s\n", params.matrix_file);
        if (params.skew_n == 0)
            std::printf("Number of Matrices: %d\n", params.ncs_n);
        else
            std::printf("Number of Matrices: %d(skew) X %d\n", params.skew_n, params.ncs_n);
    }
    if (params.plot_axis != 0) {
        params.axis_n = matrices2axes(matrices, axes, params);
        for (int n = 0; n < params.axis_n; ++n) {
            symbols.set(axes[n].fold, params.symbol_size);
            if (verbose > 98)
                std::printf("axis %d fold %d size %d flag %d\n", n, axes[n].fold, params.symbol_size,
                            symbols.has(axes[n].fold, params.symbol_size) ? 1 : 0);
        }
    }
}

// Format, header and density of one map; the density array is sized by the
// header, which the readers have checked against the file's real size.
HugeArray<double> read_map_input(const char* name, MapRecord& map, const MapInputCodes& codes) {
    if (!guess_format_(name, map.header.format)) map.header.format = sniff_mrc_stamp(name) ? 'M' : 'X';
    if (read_map_header(name, map) != 0) {
        std::printf("The header of map %s cannot be recognize!\n", name);
        std::printf("Aborting!!!\n");
        error_exit(codes.header);
    }
    const MapHeader& h = map.header;
    const long long n = static_cast<long long>(h.actual[0]) * h.actual[1] * h.actual[2];
    if (verbose > 98)
        std::printf("Map dimension is %d X %d  X %d = %lld\n", h.actual[0], h.actual[1], h.actual[2], n);
    HugeArray<double> density = huge_alloc<double>(static_cast<size_t>(n));
    if (!density) {
        std::printf("%s", codes.memory_message);
        error_exit(codes.memory);
    }
    if (read_map_data(name, map, density.get()) > 0) {
        std::printf("Fail to read the map %s!\n", name);
        std::printf("Aborting!!!\n");
        error_exit(codes.data);
    }
    return density;
}

// A radial range that no sampling can walk (a step of zero, values that are
// not numbers) is refused before any page is written.
void check_radial_settings(const MapRecord& map, const char* name) {
    std::string why;
    if (map.project_on == 1 && !radial_settings_usable(map, &why)) {
        std::printf("The radial range of map %s cannot be sampled: %s\n", name, why.c_str());
        std::printf("Aborting!!!\n");
        error_exit(3);
    }
}

const char* shown(const char* name) {
    return name != nullptr ? name : "(none given)";
}

// Reads the ATOM records of a PDB file into atoms; returns their number.
int read_pdb_input(const char* name, std::vector<PdbAtom>& atoms, Limits& limits, const RunParams& params,
                   const PdbInput& m) {
    InputFile f = open_input(name);
    if (!f) {
        std::printf(m.cannot_open, shown(name));
        error_exit(2);
    }
    int n = 0;
    try {
        n = read_pdb(f.get(), atoms, limits, params);
    } catch (const std::bad_alloc&) {
        f.reset();
        std::printf("%s", m.no_memory);
        std::printf("Please use -a to reduce the atom_max!!!\n");
        error_exit(31);
    }
    f.reset();
    if (n == 0) {
        std::printf(m.zero_atoms, name);
        error_exit(17);
    }
    if (verbose > 0) {
        std::printf("%s", m.heading);
        std::printf("Input PDB file: %s\n", name);
        std::printf("Number of Atoms: %d\n", n);
        atom_range_lines(limits);
    }
    return n;
}

// The residues the user colours, from a PDB-layout file.
int read_color_input(const RunParams& params, std::vector<PdbAtom>& records) {
    InputFile f = open_input(params.color_file);
    if (!f) {
        std::printf("Can not open the input file of %s\n", shown(params.color_file));
        error_exit(7);
    }
    int n = 0;
    try {
        n = read_color_resid(f.get(), records, params.atom_max);
    } catch (const std::bad_alloc&) {
        f.reset();
        std::printf("Not enough memory to read-in the pdb,Aborting!!!\n");
        std::printf("Please use -a to reduce the atom_max!!!\n");
        error_exit(45);
    }
    f.reset();
    if (n == 0) {
        std::printf("Zero atom was read from the file %s, Aborting!!!\n", params.color_file);
        error_exit(17);
    }
    if (verbose > 0) {
        std::printf("PDB color file: %s\n", params.color_file);
        std::printf("Number of Residues choose to be colored %d\n", n);
    }
    return n;
}

}  // namespace talvex
