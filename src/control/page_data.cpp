#include "control/page_data.h"

#include <algorithm>
#include <cstdio>

#include "control/blank_results.h"
#include "control/help.h"
#include "control/reports.h"
#include "core/fatal.h"
#include "core/verbosity.h"
#include "plot/colormaps.h"
#include "radial/map_report.h"
#include "roadmap/surface.h"
#include "roadmap/surface_search.h"

namespace talvex {

namespace {

// Sampling on the icosahedral shell needs the symmetry axes; they are found
// the first time it does if the page does not draw them.
void axes_for_icosahedral_shell(const RunOptions& options, RunInputs& in, bool report) {
    if (!in.axes.empty()) return;
    if (!in.matrices.entries.empty()) in.axes = symmetry_axes(in.matrices);
    if (report) std::printf("axis_n: %d\n", static_cast<int>(in.axes.size()));
    if (in.axes.empty()) {
        help(options.version, options.last_modified, HelpSection::MAPS);
        print_refusal("Do not have any axes to search!!! Aborting!!!\n");
        std::printf("-I option requires axes to be calculated from the matrix file!!!\n");
        error_exit(3);
    }
}

void report_roadmap(const Roadmap& roadmap, const RunOptions& options, const Matrices& matrices) {
    if (roadmap.placed > 0) {
        std::printf("************* Spherical Roadmap **********************\n");
        std::printf("Number of Atoms: %d\n", roadmap.placed);
        atom_range_lines(roadmap.ranges);
    } else {
        std::printf("No atom was found in the range!!!\n");
        std::printf("No Spherical Roadmap was plotted!!!\n");
        warn_empty_roadmap(options, matrices.ncs_n);
    }
}

void report_distances(const SurfaceDistances& d, const RunOptions& options) {
    if (d.found > 0) {
        std::printf(options.color_method == ColorMethod::SURFACE_GAP
                        ? "************* Against another PDB Surface distance ***************\n"
                        : "************* Against another PDB atomic distance ***************\n");
        std::printf("Against PDB file: %s\n", options.against_pdb_file.c_str());
        std::printf("Number of Atoms: %d\n", d.found);
        box_range_lines(d.ranges);
        std::printf("Dist range: %8.3f - %8.3f\n", d.range.low, d.range.high);
        angle_range_lines(d.ranges);
    } else {
        std::printf("No atom was found in the range!!!\n");
        std::printf("No color will be plotted!!!\n");
    }
}

// Methods 2 and 3: the radii of the surface the page shows. The atoms' own
// radii run far inside it (a capsid's inner atoms are never on its outer
// surface) and would leave most of the gradient unused.
ValueRange surface_radius_range(const Roadmap* roadmap) {
    ValueRange range;
    for (size_t g = 0; roadmap != nullptr && g < roadmap->size(); ++g) {
        if (!roadmap->found(g)) continue;
        range.low = std::min(range.low, roadmap->radius[g]);
        range.high = std::max(range.high, roadmap->radius[g]);
    }
    return range;
}

// Methods 4 and 5: the densities' own colours and a diverging map centre
// the scale on 0 and reach as far as the larger side; a sequential map
// spans the densities of the cells it colours (a direction without a sample
// holds 0 and is left blank).
ValueRange density_range(const SampledMap& main, const RunOptions& options) {
    const ColorMap* map = options.colormap.empty() ? nullptr : find_colormap(options.colormap);
    if (map == nullptr || map->diverging) return {-main.stats.absmax, main.stats.absmax};
    ValueRange range;
    for (const double v : main.values) {
        if (v == 0.0) continue;
        range.low = std::min(range.low, v);
        range.high = std::max(range.high, v);
    }
    return range;
}

// The densities a page reports of its main map. On a page coloured by a
// surface distance their range spans the distances as well.
DensityStats reported_density(const SampledMap* main, const SurfaceDistances* distances) {
    DensityStats shown;
    if (distances != nullptr) {
        shown.min = distances->range.low;
        shown.max = distances->range.high;
    }
    if (main != nullptr) {
        if (main->stats.min < shown.min) shown.min = main->stats.min;
        if (main->stats.max > shown.max) shown.max = main->stats.max;
        shown.average = main->stats.average;
        shown.rmsd = main->stats.rmsd;
        shown.absmax = main->stats.absmax;
    }
    return shown;
}

// The colour fill of the method and the colour file, and whether its scale
// is drawn: "No color will be plotted" when no surface distance was found,
// and a gradient with nothing to take its range from colours no cell. A
// range that comes out empty ends the run (color_scale).
PageColors page_colors(const RunOptions& options, const ValueRange& data, bool no_distance) {
    PageColors c;
    if (options.color_method == ColorMethod::NONE && !options.color_by_file) return c;
    const bool gradient = is_gradient(options.color_method);
    c.bar = gradient && !no_distance && color_scale(options, data.low, data.high, c.scale);
    c.by_method = c.bar || !gradient;
    c.fill = c.by_method || options.color_by_file;
    return c;
}

// Each residue patch keeps its first point in grid order, the rest of it no
// atom.
Roadmap first_point_of_each_patch(const Roadmap& roadmap, const ResiduePatches& patches) {
    Roadmap kept = roadmap;
    for (size_t g = 0; g < kept.size(); ++g) {
        const int patch = patches.patch[g];
        if (patch >= 0 && patches.seed[static_cast<size_t>(patch)] != static_cast<int>(g)) kept.atom[g] = -1;
    }
    return kept;
}

// Whether an additional map's sampling reads the roadmap: at its radii
// (-Rmod 3) or through the copy its atoms were met in (-A 2).
bool add_maps_read_roadmap(const std::vector<MapData>& add_maps) {
    for (const MapData& map : add_maps)
        if (map.settings.projected &&
            (map.settings.radial_mode == RadialMode::ATOM_RADIUS || map.settings.average == AverageMode::ONE_UNIT))
            return true;
    return false;
}

}  // namespace

const MatrixEntry* page_map_matrix(const Matrices& m, int page, MatrixEntry& composed) {
    const MatrixEntry* own = m.slot(m.map_matrix);
    if (page == 0) return own;
    const MatrixEntry& op = m.ncs_operator(page - 1);
    if (own == nullptr) return &op;
    composed.transform = compose(as_used(*own), as_used(op));
    composed.use = MatrixUse::FORWARD;
    return &composed;
}

PageData compute_page(int page, const RunOptions& options, RunInputs& in, const PolarGrid& grid,
                      std::shared_ptr<const SurfaceRecords> surface) {
    PageData d;
    // The first page finds what every page shows the same; the others show
    // it again, its reports and the copy steps of its search with it.
    std::shared_ptr<SurfaceRecords> finding;
    if (surface == nullptr) {
        finding = std::make_shared<SurfaceRecords>();
        surface = finding;
    }
    d.surface = surface;

    // The roadmap.
    if (options.pdb_given) {
        if (finding) {
            finding->roadmap = find_surface_atoms(grid, in.roadmap_atoms, in.matrices, options);
        } else {
            show_copy_steps(in.roadmap_atoms, in.matrices, options);
        }
        report_roadmap(*d.roadmap(), options, in.matrices);
        d.shown_atoms = d.roadmap()->ranges;
    }
    ValueRange data_range;
    if (colors_by_radius(options.color_method)) data_range = surface_radius_range(d.roadmap());
    if (colors_by_atom_to_atom(options.color_method)) data_range = in.atom_distance_range;

    // The surface distances (methods 6 to 9).
    bool no_distance = false;
    if (colors_by_surface_distance(options.color_method)) {
        if (finding) {
            finding->distances =
                measure_surface_distances(grid, d.roadmap(), in.against_atoms, in.matrices, options);
        } else if (colors_by_surface_gap(options.color_method)) {
            show_copy_steps(in.against_atoms, in.matrices, options);
        }
        const SurfaceDistances& distances = *d.distances();
        report_distances(distances, options);
        d.shown_atoms = distances.ranges;
        no_distance = distances.found == 0;
        if (!no_distance) data_range = distances.range;
    }

    // The main map, moved by the page's operator.
    if (options.map.projected && in.main_map != nullptr) {
        const MapData& map = *in.main_map;
        if (map.settings.icosahedral_shell) axes_for_icosahedral_shell(options, in, true);
        MatrixEntry composed;
        d.main_map =
            radial_map(map, page_map_matrix(in.matrices, page, composed), grid, d.roadmap(), options, in.matrices,
                       in.axes);
        d.shown_density = reported_density(&*d.main_map, d.distances());
        if (reporting()) {
            std::printf("*******************     Output     *******************\n");
            sampling_report(d.shown_density);
        }
        warn_levels_outside(map, -1, d.main_map->counts, d.shown_density);
        if (colors_by_density(options.color_method)) data_range = density_range(*d.main_map, options);
    } else {
        d.shown_density = reported_density(nullptr, d.distances());
    }

    // The table of every direction: the main map's value, else the distance.
    if (tabling()) {
        const PerDirection<double>* values = d.main_map ? &d.main_map->values
                                             : d.distances() != nullptr ? &d.distances()->value
                                                                        : nullptr;
        ascii_output(grid, values, d.roadmap(), in.roadmap_atoms, in.matrices, options);
    }

    d.colors = page_colors(options, data_range, no_distance);

    // The residue patches the labels name.
    if (finding && finding->roadmap && options.label_on) {
        finding->patches = residue_patches(grid, *finding->roadmap, in.roadmap_atoms);
        if (add_maps_read_roadmap(in.add_maps))
            finding->labelled_roadmap = first_point_of_each_patch(*finding->roadmap, *finding->patches);
    }

    // The additional maps.
    const Roadmap* add_roadmap = surface->labelled_roadmap ? &*surface->labelled_roadmap : d.roadmap();
    d.add_maps.resize(in.add_maps.size());
    for (int x = 0; x < static_cast<int>(in.add_maps.size()); ++x) {
        const MapData& add_map = in.add_maps[static_cast<size_t>(x)];
        if (!add_map.settings.projected) continue;
        if (add_map.settings.icosahedral_shell) axes_for_icosahedral_shell(options, in, false);
        std::optional<SampledMap>& sampled = d.add_maps[static_cast<size_t>(x)];
        sampled = radial_map(add_map, in.matrices.add_map_entry(x), grid, add_roadmap, options, in.matrices, in.axes);
        if (reporting()) {
            std::printf("***************  Output additional map %d ***************\n", x);
            sampling_report(sampled->stats);
        }
        warn_levels_outside(add_map, x, sampled->counts, sampled->stats);
    }
    return d;
}

}  // namespace talvex
