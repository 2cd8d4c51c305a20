#include "radial/map_report.h"

#include <cstdio>

#include "core/polar_grid.h"
#include "mapio/map_input.h"

namespace talvex {

void print_map_params(const MapHeader& h) {
    std::printf("    Format :    %s \n", get_fmtname(h.format).c_str());
    std::printf("Dimensions :    Column   Row   Section\n");
    std::printf("     Whole :%8d%8d%8d\n", h.whole[0], h.whole[1], h.whole[2]);
    std::printf("    Actual :%8d%8d%8d\n", h.actual[0], h.actual[1], h.actual[2]);
    std::printf("     Start :%8d%8d%8d\n", h.start[0], h.start[1], h.start[2]);
    std::printf("     End   :%8d%8d%8d\n", h.end[0], h.end[1], h.end[2]);
    std::printf(" Cell      :%8.3f%8.3f%8.3f\n", h.cell[0], h.cell[1], h.cell[2]);
    std::printf("            %8.3f%8.3f%8.3f\n", h.cell[3], h.cell[4], h.cell[5]);
    if (h.voxel_y != 0.0 || h.voxel_z != 0.0)
        std::printf("Voxel Size :%10.3f%10.3f%10.3f\n", h.voxel(0), h.voxel(1), h.voxel(2));
    else
        std::printf("Voxel Size :%10.3f\n", h.voxel_size);
    // A box placed in A between grid planes: where its first voxel lies.
    if (h.shift[0] != 0.0 || h.shift[1] != 0.0 || h.shift[2] != 0.0)
        std::printf("    Origin :%10.3f%10.3f%10.3f\n", h.plane(0, h.start[0]), h.plane(1, h.start[1]),
                    h.plane(2, h.start[2]));
    std::printf("Map Min Max:%10.3f%10.3f\n", h.map_min, h.map_max);
    std::printf("Map Avg Std:%10.3f%10.3f\n", h.map_avg, h.map_std);
}

void ascii_output(const PolarGrid& grid, const PerDirection<double>* values, const Roadmap* roadmap,
                  const std::vector<PdbAtom>& atoms, const Matrices& matrices, const RunOptions& options) {
    const size_t count = grid.size();
    const auto value = [&](size_t g) { return values != nullptr && g < values->size() ? (*values)[g] : 0.0; };

    if (roadmap == nullptr) {
        std::printf("   Theta     Phi     Density\n");
        for (size_t g = 0; g < count; ++g) std::printf(" %7.2f  %7.2f  %12.5E\n", grid[g].theta, grid[g].phi, value(g));
        return;
    }

    std::printf("   Theta     Phi     Radius  Residue/No.  Atom / No.     X        Y        Z"
                "     SYMM    Density  \n");
    for (size_t g = 0; g < count; ++g) {
        const GridPoint& gp = grid[g];
        const int atom = g < roadmap->size() ? roadmap->atom[g] : -1;
        const double radius = g < roadmap->size() ? roadmap->radius[g] : 0.0;
        const int symm = g < roadmap->size() ? roadmap->copy[g] : 0;
        if (atom < 0 || static_cast<size_t>(atom) >= atoms.size()) {
            std::printf(" %7.2f  %7.2f  %8.3f      N/A         N/A        N/A      N/A      N/A"
                        "     N/A %12.5E\n",
                        gp.theta, gp.phi, radius, value(g));
            continue;
        }
        const PdbAtom& a = atoms[static_cast<size_t>(atom)];
        double x = a.x, y = a.y, z = a.z;
        if (options.matrix_given) {
            // The atom as found: moved by the NCS operator of its copy (none
            // when no operator was used), then by the skew matrix.
            if (symm >= 1 && symm <= matrices.ncs_n) matrices.ncs_operator(symm - 1).transform.apply(x, y, z);
            if (const MatrixEntry* skew = matrices.skew()) skew->transform.apply(x, y, z);
        }
        // The precisions bound the names to their fields.
        std::printf(" %7.2f  %7.2f  %8.3f   %3.3s /%4d  %3.4s /%5d %8.3f %8.3f %8.3f %4d  %12.5E\n",
                    gp.theta, gp.phi, radius, a.res_name, a.res_no, a.atom_name, a.atom_no, x, y,
                    z, symm, value(g));
    }
}

}  // namespace talvex
