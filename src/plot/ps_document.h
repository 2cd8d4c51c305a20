// The document header with its drawing procedures and symmetry symbols, the
// page frame that places the plot region on the page, the title and the
// information block under the plot.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "core/polar_grid.h"
#include "core/ranges.h"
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
    AtomRanges atoms;                          // the ranges of the atoms the page's surface shows
    DensityStats density;                      // the densities the page reports
};

// Where the header keeps room for the page's bounding box: the two comment
// lines (%%BoundingBox and %%HiResBoundingBox) start `offset` bytes into the
// page and take bounding_box_lines(extent, true).size() bytes. They say
// "(atend)" until they are written over.
struct BoundingBoxSlot {
    long offset = 0;
};

// The page's first line declares it an encapsulated page, so that programs
// that place one page in a document (and ghostscript's -dEPSCrop) crop it to
// its bounding box.
BoundingBoxSlot ps_header(std::FILE* out, const RunOptions& options, const AxisSymbolTable& symbols);

// The two bounding-box comment lines of what the page drew (extent), with a
// point of margin; padded: blanks at the end of each line make them fill
// the header's slot exactly. An empty extent gives a box of nothing at 0 0.
std::string bounding_box_lines(const PageExtent& extent, bool padded);

// The bounding box at the end of a page that cannot be written over, which
// the header's "(atend)" points to.
void ps_trailer(std::FILE* out, const PageExtent& extent);

// Fills the page frame from the extent of the projected grid and writes the
// title and the information block (none under --figure). The output name is
// the one shown under "Output Filename". What it writes widens the frame's
// extent.
void ps_init(std::FILE* out, const PolarGrid& grid, PsParams& frame, const RunOptions& options,
             const RunSummary& run);

// Moves to line n + 1 of a text column at (x, y) with pitch dy; returns n + 1.
int line_down(std::FILE* out, int n, double x, double y, double dy);

}  // namespace talvex
