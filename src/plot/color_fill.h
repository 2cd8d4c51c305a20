// The colour fill of the plot region and its colour scale bar. Every grid
// point owns the patch of sphere around it; the colouring method decides
// whether the patch is filled and with which colour:
//   1       the residue type of the surface atom;
//   2, 3    the radius of the surface (small red, large blue; 3 reversed);
//   4, 5    the main map's density (negative red, positive blue; 5 reversed);
//   6 - 11  the distance to the against structure (close red, far blue;
//           7, 9 and 11 reversed).
// Residues named in a colour file take the file's colour whatever the method.
#pragma once

#include <cstdio>
#include <vector>

#include "atoms/atom.h"
#include "core/polar_grid.h"
#include "core/roadmap.h"
#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

// The values a gradient is spread over: d_min takes the low end, d_max the
// high end (methods 4 and 5: the most negative and most positive density).
struct ColorScale {
    double d_min;
    double d_max;
};

// The scale of the run's method: -dmin and -dmax where given, the data's own
// range [data_low, data_high] for the ends left open. Returns false when an
// end is open and there is no data to take it from (data_low above
// data_high): nothing is to be coloured. A range that comes out empty ends
// the run with a message (code 59).
bool color_scale(const RunOptions& options, double data_low, double data_high, ColorScale& scale);

// What the cells are coloured by; a method whose source is missing colours
// no cell.
struct FillSources {
    const std::vector<PdbAtom>* atoms = nullptr;          // roadmap atoms
    const std::vector<PdbAtom>* color_records = nullptr;  // colour file
    const Roadmap* roadmap = nullptr;                     // methods 1 to 3, 10 and 11, the colour file
    const PerDirection<double>* density = nullptr;           // methods 4 and 5: the main map's values
    const PerDirection<double>* surface_distance = nullptr;  // methods 6 to 9, per direction
    const std::vector<double>* atom_distance = nullptr;      // methods 10 and 11, per roadmap atom
    // False when the method has no scale to colour by (no data to take its
    // range from): only the colour file's residues are filled.
    bool by_method = true;
};

// Fills the patch of every grid point that the method (or the colour file)
// colours.
void ps_color(std::FILE* out, const PolarGrid& grid, const FillSources& sources, const ColorScale& scale,
              const PsParams& frame, const RunOptions& options);

// The colour bar under the plot, labelled with the scale's ends.
void ps_color_bar(std::FILE* out, const PsParams& frame, const ColorScale& scale, const RunOptions& options);

}  // namespace talvex
