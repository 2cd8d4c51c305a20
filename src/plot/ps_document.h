// The document header with its drawing procedures and symmetry symbols, the
// page frame that places the plot region on the page, the title and the
// information block under the plot.
#pragma once

#include <array>
#include <cstdio>

#include "core/limits.h"
#include "core/polar_grid.h"
#include "core/run_options.h"
#include "geometry/polar.h"
#include "mapio/map_header.h"

namespace talvex {

// Axis symbols the page defines: one flag per fold 2..6 and size 1..12.
struct AxisSymbolTable {
    std::array<std::array<int, 12>, 5> flag{};
    void set(int fold, int size) { flag[fold - 2][size - 1] = 1; }
    bool has(int fold, int size) const { return flag[fold - 2][size - 1] != 0; }
};

// What the information block reports of the run besides its options.
struct RunSummary {
    const MapHeader* map_header = nullptr;     // the main map's, when read
    const MapOptions* map_settings = nullptr;  // its radial range as sampled
    int atom_n = 0;                            // roadmap model atoms read
    int skew_n = 0;                            // matrices read
    int ncs_n = 0;
    int roadmap_n = 0;                         // atom copies placed on this page
};

void ps_header(std::FILE* out, const RunOptions& options, const AxisSymbolTable& symbols);

// Fills the page frame from the extent of the projected grid and writes the
// title and the information block. The output name is the one shown under
// "Output Filename".
void ps_init(std::FILE* out, const PolarGrid& grid, PsParams& frame, const RunOptions& options,
             const RunSummary& run, const Limits& limits);

// Moves to line n + 1 of a text column at (x, y) with pitch dy; returns n + 1.
int line_down(std::FILE* out, int n, double x, double y, double dy);

}  // namespace talvex
