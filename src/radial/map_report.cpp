#include "radial/map_report.h"

#include <cstdio>
#include <stdexcept>

#include "mapio/map_input.h"

namespace talvex {

void print_map_params(const MapRecord& map) {
    const MapHeader& h = map.header;
    std::printf("    Format :    %s \n", get_fmtname(h.format).c_str());
    std::printf("Dimensions :    Column   Row   Section\n");
    std::printf("     Whole :%8d%8d%8d\n", h.whole[0], h.whole[1], h.whole[2]);
    std::printf("    Actual :%8d%8d%8d\n", h.actual[0], h.actual[1], h.actual[2]);
    std::printf("     Start :%8d%8d%8d\n", h.start[0], h.start[1], h.start[2]);
    std::printf("     End   :%8d%8d%8d\n", h.end[0], h.end[1], h.end[2]);
    std::printf(" Cell      :%8.3f%8.3f%8.3f\n", h.cell[0], h.cell[1], h.cell[2]);
    std::printf("            %8.3f%8.3f%8.3f\n", h.cell[3], h.cell[4], h.cell[5]);
    std::printf("Voxel Size :%10.3f\n", h.voxel_size);
    std::printf("Map Min Max:%10.3f%10.3f\n", h.map_min, h.map_max);
    std::printf("Map Avg Std:%10.3f%10.3f\n", h.map_avg, h.map_std);
}

void ascii_output(const PolarGrid& grid, const std::vector<PdbAtom>& atoms, const Limits& limits,
                  MatrixSet& matrices, const RunParams& params) {
    (void)limits;  // the statistics are reported by the caller
    const size_t count = static_cast<size_t>(params.numPhi > 0 ? params.numPhi : 0) *
                         static_cast<size_t>(params.numTheta > 0 ? params.numTheta : 0);
    if (grid.size() < count)
        throw std::invalid_argument("ascii_output: the polar grid is smaller than numPhi x numTheta");

    if (params.pdb_given == 0) {
        std::printf("   Theta     Phi     Density\n");
        for (size_t g = 0; g < count; ++g)
            std::printf(" %7.2f  %7.2f  %12.5E\n", grid[g].theta, grid[g].phi, grid[g].value);
        return;
    }

    std::printf("   Theta     Phi     Radius  Residue/No.  Atom / No.     X        Y        Z"
                "     SYMM    Density  \n");
    for (size_t g = 0; g < count; ++g) {
        const GridPoint& gp = grid[g];
        if (gp.atom < 0 || static_cast<size_t>(gp.atom) >= atoms.size()) {
            std::printf(" %7.2f  %7.2f  %8.3f      N/A         N/A        N/A      N/A      N/A"
                        "     N/A %12.5E\n",
                        gp.theta, gp.phi, gp.radius, gp.value);
            continue;
        }
        const PdbAtom& a = atoms[static_cast<size_t>(gp.atom)];
        double x = a.x, y = a.y, z = a.z;
        if (params.matrix_given) {
            // The atom as found: moved by the NCS operator of its copy (none
            // when no operator was used), then by the skew matrix.
            if (gp.symm >= 1 && gp.symm <= params.ncs_n)
                transformation(x, y, z, matrices, params.skew_n - 1 + gp.symm, TRANSFORM_FORWARD);
            if (params.skew_n == 1) transformation(x, y, z, matrices, 0, TRANSFORM_FORWARD);
        }
        // The precisions bound the names to their fields.
        std::printf(" %7.2f  %7.2f  %8.3f   %3.3s /%4d  %3.4s /%5d %8.3f %8.3f %8.3f %4d  %12.5E\n",
                    gp.theta, gp.phi, gp.radius, a.res_name, a.res_no, a.atom_name, a.atom_no, x, y,
                    z, gp.symm, gp.value);
    }
}

}  // namespace talvex
