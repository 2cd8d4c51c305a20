// The roadmap on the page: the outline of every residue's patch of the
// polar grid, and a two-line label (residue name, residue number) placed
// where it fits best inside each patch.
//
// A residue on the roadmap is the triple (chain, residue number, NCS copy):
// the same residue of two copies of the asymmetric unit forms two patches.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "atoms/atom.h"
#include "core/polar_grid.h"
#include "core/roadmap.h"
#include "core/run_options.h"
#include "geometry/polar.h"

namespace talvex {

// Capacity of the region list of one label search. A patch that reaches
// MAX_CONNECT - 1 grid points ends the run (code 101).
constexpr int MAX_CONNECT = 10000;

// One grid point of a patch and its score in the label search.
struct RegionEntry {
    int index;
    int score;
};

// The grid points of one patch in the order they were reached, with a
// lookup from grid index to list position that costs nothing to reset
// between searches (a position is trusted only when the entry there holds
// that grid index).
class RegionList {
public:
    RegionList() { entries_.reserve(MAX_CONNECT); }

    // Empties the list for a grid of the given number of points.
    void start(size_t grid_points);

    int count() const { return static_cast<int>(entries_.size()); }
    RegionEntry& operator[](int k) { return entries_[static_cast<size_t>(k)]; }
    const RegionEntry& operator[](int k) const { return entries_[static_cast<size_t>(k)]; }

    // List position of a grid index, -1 when not held (any index).
    int find(int index) const;
    bool holds(int index) const { return find(index) >= 0; }

    // Appends a grid index not yet held, with score -1.
    void push(int index);

private:
    std::vector<RegionEntry> entries_;
    std::vector<int> position_;
};

// Page bounding box (inches) of a grid point's cell.
struct CellBox {
    double x_low, x_high, y_low, y_high;
};

// 1 when the two grid points show the same residue (both empty, or the same
// chain, residue number and NCS copy), else 0. The residue name is not
// compared.
int same_residue(const Roadmap& roadmap, const std::vector<PdbAtom>& atoms, int a, int b);

// The cell of a grid point is the square of one angular step around it,
// cut off at the point itself on the sides where the plot region ends; the
// result bounds its four corners on the page.
CellBox single_space_spread(const PolarGrid& grid, int index, const RunOptions& options, const PsParams& frame);

// Appends a grid index to the region list unless it is already there. A
// list that grows to MAX_CONNECT - 1 points ends the run (code 101).
void add_index(RegionList& list, int index);

// Working lists of the label search, kept between searches so that a page
// of many patches does not pay for them each time.
struct LabelSearch {
    RegionList region;
    RegionList kept;
};

// Step 1 of the label search: the patch of the residue at grid point seed,
// every point 4-connected to it through points of its residue, each scored
// with its number of such neighbours; each connection printed when trace.
void collect_patch(const PolarGrid& grid, const Roadmap& roadmap, const std::vector<PdbAtom>& atoms, int seed,
                   RegionList& region, bool trace = false);

// The patches of a roadmap's residues: each is a residue's points that are
// 4-connected through points of that residue (the same residue of two NCS
// copies, or two parts of one residue apart on the grid, are two patches).
struct ResiduePatches {
    std::vector<int> seed;     // per patch: its first point in grid order
    PerDirection<int> patch;   // per grid point: its patch, -1 where no atom was met
};

// Every patch of the roadmap, in the order of their first points, each
// collected as the label search collects it (so that a patch of
// MAX_CONNECT - 1 points or more ends the run, code 101).
ResiduePatches residue_patches(const PolarGrid& grid, const Roadmap& roadmap, const std::vector<PdbAtom>& atoms);

// Steps 2 to 10: the place of the label of size label_size (not 0) for the
// patch collected in work.region around seed: returns 1 with the page
// position (inches) in x, y, or 0 when the patch is too small for the label
// or no place in it qualifies.
int find_label_position(const PolarGrid& grid, const Roadmap& roadmap, const std::vector<PdbAtom>& atoms,
                        const RunOptions& options, int label_size, int seed, const PsParams& frame, double& x,
                        double& y, LabelSearch& work);

// The whole search for the patch around grid point (phi index i, theta
// index j): collects the patch and finds its label position.
int place_label(const PolarGrid& grid, const Roadmap& roadmap, const std::vector<PdbAtom>& atoms,
                const RunOptions& options, int label_size, int i, int j, const PsParams& frame, double& x, double& y);

// A residue label on the page: the patch it names (by its first point) and
// the page position (inches) its text is placed from.
struct ResidueLabel {
    int seed;
    double x, y;
};

// The label search over every patch, each once, in the order of the
// patches: the labels of those that hold one. placed, when given, is
// called with each label as soon as its search has found it.
std::vector<ResidueLabel> place_labels(const PolarGrid& grid, const Roadmap& roadmap, const ResiduePatches& patches,
                                       const std::vector<PdbAtom>& atoms, const RunOptions& options, int label_size,
                                       const PsParams& frame,
                                       const std::function<void(const ResidueLabel&)>& placed = {});

// Writes the residue outlines and, with labels on, the residue labels of
// the patches (worked out here when none are given); returns the labels
// written.
std::vector<ResidueLabel> ps_roadmap(std::FILE* out, const PolarGrid& grid, const Roadmap& roadmap,
                                     const ResiduePatches* patches, const std::vector<PdbAtom>& atoms,
                                     const PsParams& frame, const RunOptions& options);

}  // namespace talvex
