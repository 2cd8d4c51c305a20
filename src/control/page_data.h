// What a run reads once, what its pages share, and what each page computes
// before it is drawn: the records the stages return, in the order a page
// computes them (compute_page), each kept by the stage that made it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "atoms/atom.h"
#include "core/polar_grid.h"
#include "core/ranges.h"
#include "core/roadmap.h"
#include "core/run_options.h"
#include "geometry/ncs_file.h"
#include "mapio/map_data.h"
#include "plot/color_fill.h"
#include "radial/radial_sampling.h"
#include "roadmap/distance.h"
#include "roadmap/roadmap_plot.h"

namespace talvex {

// Everything a run reads, each once, and what follows from it alone.
struct RunInputs {
    std::unique_ptr<MapData> main_map;  // none under -O
    std::vector<MapData> add_maps;
    std::vector<PdbAtom> against_atoms;  // the second structure (-q)
    std::vector<PdbAtom> roadmap_atoms;  // the model (-p)
    AtomRanges roadmap_atom_ranges;      // of the model's atoms as read
    std::vector<PdbAtom> color_records;  // the colour file's residues
    Matrices matrices;
    // The symmetry axes of the operators: read with the matrix file when
    // the page shows them, otherwise worked out when the icosahedral shell
    // first needs them.
    std::vector<AxisRecord> axes;
    // Methods 10 and 11: each model atom's distance to the second
    // structure, the same on every page, and the range of those distances.
    std::vector<double> atom_distance;
    ValueRange atom_distance_range;
};

// What every page finds the same, whatever operator moves its map: found
// on the first page, shown again on every other.
struct SurfaceRecords {
    std::optional<Roadmap> roadmap;             // with a model (-p)
    std::optional<SurfaceDistances> distances;  // methods 6 to 9
    std::optional<ResiduePatches> patches;      // with a roadmap and labels on
    // The roadmap the additional maps are sampled against when labels are
    // on: each residue patch keeps only its first point in grid order, the
    // one its label search starts from.
    std::optional<Roadmap> labelled_roadmap;
};

// How the page is coloured: the method's scale, and whether the method
// colours cells at all (a gradient with nothing to take its range from
// does not; the colour file's residues still are).
struct PageColors {
    bool fill = false;       // a method or the colour file: the fill is drawn
    bool by_method = false;  // the method colours cells
    bool bar = false;        // the method's scale is drawn under the plot
    ColorScale scale{0.0, 0.0};
};

// What one page computes before it is drawn.
struct PageData {
    std::shared_ptr<const SurfaceRecords> surface;
    std::optional<SampledMap> main_map;               // when the main map is projected
    std::vector<std::optional<SampledMap>> add_maps;  // each additional map that is projected
    // What the information block shows: the ranges of the atoms the
    // surface stage of the page met (the second structure's, on a page
    // coloured by a surface distance) and the main map's densities (their
    // range spanning the distances too on such a page).
    AtomRanges shown_atoms;
    DensityStats shown_density;
    PageColors colors;

    const Roadmap* roadmap() const { return surface->roadmap ? &*surface->roadmap : nullptr; }
    const SurfaceDistances* distances() const { return surface->distances ? &*surface->distances : nullptr; }
    const ResiduePatches* patches() const { return surface->patches ? &*surface->patches : nullptr; }
    int roadmap_n() const { return roadmap() != nullptr ? roadmap()->placed : 0; }
};

// The main map's matrix on page `page`. Page 0 shows the map as the matrix
// file places it; -Q page k moves it by NCS operator k: a map without a
// matrix of its own simply takes the operator's, otherwise the map's matrix
// after the operator, each taken the way its use says, is worked into
// `composed`.
const MatrixEntry* page_map_matrix(const Matrices& m, int page, MatrixEntry& composed);

// Page `page` in the order a run computes it, each stage with its report:
// the roadmap, the surface distances, the main map's sampling (its matrix
// from page_map_matrix), the -v 2 table, the colours, the residue patches
// and each additional map's sampling. surface is what an earlier page of
// the run found (nullptr on the first page, which finds it).
PageData compute_page(int page, const RunOptions& options, RunInputs& in, const PolarGrid& grid,
                      std::shared_ptr<const SurfaceRecords> surface);

}  // namespace talvex
