/*
 * Draws the residue map on a PostScript page and, when labels are on, writes each residue's name
 * and number inside its patch wherever the label fits. ps_roadmap strokes a cell side wherever two
 * neighbouring grid points lie in different residues, meaning a different chain, residue number or
 * copy. Patches come from collect_patch, a flood fill over the four grid neighbours that share a
 * residue, and residue_patches numbers them by one seed point each. For every seed, collect_patch
 * must fill the shared LabelSearch region before find_label_position runs the numbered steps that
 * trim the patch to one label spot. Grid index is row*T + column, with rows along phi and columns
 * along theta.
 */
#include "roadmap/roadmap_plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "atoms/color_residues.h"
#include "core/fatal.h"
#include "core/polar_grid.h"
#include "core/verbosity.h"
#include "plot/colors.h"
#include "plot/page_extent.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

// The offsets of a label and the room it needs grow by this many inches per
// unit of font size.
constexpr double POINT_INCH = 0.0625;
constexpr double FIRST_FIT = 1.5;   // whole patch against the label box
// Step 5 scale, looser than FIRST_FIT because the best-connected part is a subset of the patch.
constexpr double SECOND_FIT = 1.3;  // best-connected part against it

double auto_border_width(double d) {
    if (d <= 0.5) return 0.3;
    if (d < 1.0) return 0.5;
    return 0.7;
}

int auto_label_size(double d) {
    if (d <= 0.5) return 3;
    if (d < 1.0) return 4;
    if (d < 2.0) return 5;
    return 6;
}

// The format must take the three colour components in red, green, blue order.
void print_rgb(std::FILE* out, const char* format, int color) {
    const Rgb c = get_rgb(color);
    std::fprintf(out, format, c.red, c.green, c.blue);
}

void move_to(std::FILE* out, Point2 p) {
    PsLines line;
    line.point(p.x, p.y, 8, "moveto");
    line.write(out);
}

// One side of a residue's outline, stroked `width` points wide.
void edge(std::FILE* out, const PsParams& frame, PolarConvention polar, double theta0, double phi0, double theta1,
          double phi1, double width) {
    const Point2 b = polar2ps(frame, polar, theta0, phi0);
    const Point2 e = polar2ps(frame, polar, theta1, phi1);
    PsLines lines;
    lines.point(b.x, b.y, 8, "moveto");
    lines.point(e.x, e.y, 8, "lineto");
    lines.add(" stroke\n");
    lines.write(out);
    // Both ends grow the page extent by the stroke width so the recorded bounds cover the line's
    // thickness; fabs keeps the margin positive whatever the sign of width.
    extend(frame, b, std::fabs(width));
    extend(frame, e, std::fabs(width));
}

// Running bounding box of grid cells in page coordinates; each add widens it with min and max, and
// width and height are read only after cells were added.
struct Union {
    double x_low = UNSET, x_high = -UNSET, y_low = UNSET, y_high = -UNSET;
    void add(const CellBox& b) {
        x_low = std::min(x_low, b.x_low);
        x_high = std::max(x_high, b.x_high);
        y_low = std::min(y_low, b.y_low);
        y_high = std::max(y_high, b.y_high);
    }
    double width() const { return x_high - x_low; }
    double height() const { return y_high - y_low; }
};

// The label box of size L scaled by fit must lie within the patch's extent.
bool label_fits(const Union& box, double L, double fit) {
    // Both dimensions must pass, and either one falling short rejects the placement. The required
    // sizes grow linearly with L and are scaled by fit and POINT_INCH, as in the FIRST_FIT
    // example.
    return !(box.width() < (0.4 * L - 0.2) * fit * POINT_INCH || box.height() < (0.2 * L + 0.4) * fit * POINT_INCH);
}

// Both lookups use at, so a grid point with no atom (-1) throws std::out_of_range instead of
// reading outside the vector.
const PdbAtom& atom_of(const Roadmap& roadmap, const std::vector<PdbAtom>& atoms, int index) {
    return atoms.at(static_cast<size_t>(roadmap.atom.at(static_cast<size_t>(index))));
}

void trace_skipped(const PdbAtom& a) {
    if (!tracing()) return;
    std::printf("%s\n", a.res_name);
    std::printf("%3d\n", a.res_no);
}

}  // namespace

// Only the entry list is emptied; position_ keeps stale slots from earlier patches and is refilled
// only when the grid size changes. find tolerates the stale slots, so starting a new patch does
// not cost a pass over the grid.
void RegionList::start(size_t grid_points) {
    entries_.clear();
    if (position_.size() != grid_points) position_.assign(grid_points, 0);
}

// A slot counts only if it points below count() at an entry holding this same index. For example,
// after start, position_[42] may still say 3 from an earlier patch, yet find(42) returns -1
// because entry 3 is gone or holds another point.
int RegionList::find(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= position_.size()) return -1;
    const int k = position_[static_cast<size_t>(index)];
    if (k < count() && entries_[static_cast<size_t>(k)].index == index) return k;
    return -1;
}

// No duplicate test here, so pushing an index twice leaves two entries, with the slot naming the
// later one; add_index checks holds first. New entries start with score -1, and out-of-range
// indices are dropped.
void RegionList::push(int index) {
    if (index < 0 || static_cast<size_t>(index) >= position_.size()) return;
    position_[static_cast<size_t>(index)] = count();
    entries_.push_back({index, -1});
}

// A patch reaching MAX_CONNECT - 1 points ends the run with code 101 rather than growing further.
void add_index(RegionList& list, int index) {
    if (list.holds(index)) return;
    list.push(index);
    if (list.count() >= MAX_CONNECT - 1) {
        print_refusal("The angular step is too small that lead to the labeling difficulties\n");
        std::printf("Ask Marlo to recompile the program using bigger MAX_CONNECT\n");
        std::printf("Aborting!!!!\n");
        error_exit(101);
    }
}

// Two points with no atom count as the same residue, so no border is stroked between empty points,
// while an empty point never matches a real atom. Otherwise chain, residue number and copy must
// all agree, and residue names are not compared. For example, chain A residue 45 in copy 0 against
// the same residue in copy 1 gives 0, so a border is drawn.
int same_residue(const Roadmap& roadmap, const std::vector<PdbAtom>& atoms, int a, int b) {
    const int atom_a = roadmap.atom.at(static_cast<size_t>(a));
    const int atom_b = roadmap.atom.at(static_cast<size_t>(b));
    if (atom_a == -1 || atom_b == -1) return atom_a == atom_b ? 1 : 0;
    const PdbAtom& ra = atoms.at(static_cast<size_t>(atom_a));
    const PdbAtom& rb = atoms.at(static_cast<size_t>(atom_b));
    return std::strcmp(ra.chain, rb.chain) == 0 && ra.res_no == rb.res_no &&
                   roadmap.copy[static_cast<size_t>(a)] == roadmap.copy[static_cast<size_t>(b)]
               ? 1
               : 0;
}

// Page bounding box of a point's cell, reaching h = delta_angle/2 each way in theta and phi. The
// reach is cut at the grid's first and last rows and columns so cells stop at the grid's outer
// points. For example, with delta 2 an inner point at theta 10, phi 20 spans theta 9 to 11 and phi
// 19 to 21. All four corners are projected and their extremes taken, since polar2ps need not keep
// the cell axis-aligned.
CellBox single_space_spread(const PolarGrid& grid, int index, const RunOptions& options, const PsParams& frame) {
    const int T = grid.num_theta();
    const int N = grid.num_phi() * grid.num_theta();
    const double h = options.delta_angle / 2.0;
    const GridPoint& g = grid[static_cast<size_t>(index)];
    double phi_low = g.phi - h, phi_high = g.phi + h;
    double theta_low = g.theta - h, theta_high = g.theta + h;
    if (index < T) phi_low = g.phi;
    if (index >= N - T) phi_high = g.phi;
    if (index % T == 0) theta_low = g.theta;
    if (index % T == T - 1) theta_high = g.theta;
    const Point2 corners[4] = {
        polar2ps(frame, options.polar, theta_low, phi_low), polar2ps(frame, options.polar, theta_low, phi_high),
        polar2ps(frame, options.polar, theta_high, phi_low), polar2ps(frame, options.polar, theta_high, phi_high)};
    CellBox box{corners[0].x, corners[0].x, corners[0].y, corners[0].y};
    for (const Point2& c : corners) {
        box.x_low = std::min(box.x_low, c.x);
        box.x_high = std::max(box.x_high, c.x);
        box.y_low = std::min(box.y_low, c.y);
        box.y_high = std::max(box.y_high, c.y);
    }
    return box;
}

namespace {

// What every step of the label search reads: the grid and its shape, the
// roadmap, the page frame and the size of the label.
struct LabelContext {
    const PolarGrid& grid;
    const Roadmap& roadmap;
    const std::vector<PdbAtom>& atoms;
    const RunOptions& options;
    const PsParams& frame;
    double L;     // label size
    int T, N;     // points in a phi row, in the grid
    // Grid index of the patch's first point; resid is its atom and serves only the trace and skip
    // messages.
    int seed;
    const PdbAtom& resid;
    bool trace;

    Point2 at_page(int index) const {
        const GridPoint& g = grid[static_cast<size_t>(index)];
        return polar2ps(frame, options.polar, g.theta, g.phi);
    }
    const GridPoint& point(int index) const { return grid[static_cast<size_t>(index)]; }
    // The result for a patch with no place for its label.
    int skipped() const {
        trace_skipped(resid);
        return 0;
    }
    // Writes the chosen page position to the caller's x and y and returns 1 for placed; skipped
    // returns 0.
    int found(Point2 p, double& x, double& y) const {
        x = p.x;
        y = p.y;
        if (trace) std::printf(" final X Y %f %f\n", x, y);
        return 1;
    }
};

// Step 2: the whole patch must hold the label.
bool patch_holds_label(const LabelContext& c, const RegionList& region) {
    // The region must already be filled by collect_patch, with scores equal to each point's count
    // of same-residue neighbours.
    Union patch;
    for (int k = 0; k < region.count(); ++k) {
        const int p = region[k].index;
        patch.add(single_space_spread(c.grid, p, c.options, c.frame));
        if (c.trace) {
            const GridPoint& g = c.point(p);
            std::printf(" Phi Theta covered blocks %f %f %d %d\n", g.phi, g.theta, p, region[k].score);
        }
    }
    if (c.trace) {
        const GridPoint& g = c.point(c.seed);
        std::printf(" theta, phi, X, Y: %f, %f res_name %s res_num %d max_connection %d numTheta %d numPhi %d\n",
                    g.theta, g.phi, c.resid.res_name, c.resid.res_no, region.count(), c.grid.num_theta(),
                    c.grid.num_phi());
    }
    return label_fits(patch, c.L, FIRST_FIT);
}

// Step 3: points on the border of the grid are cut off (score -1), and the
// points inside them lose the neighbour they counted (stepping inward from
// a corner reaches the diagonal neighbour). A patch with no point inside
// the border keeps its scores.
void cut_grid_border(const LabelContext& c, RegionList& region) {
    const int T = c.T, N = c.N;
    bool inside = false;
    // The scan stops at the first point strictly inside the grid border.
    for (int k = 0; k < region.count() && !inside; ++k) {
        const int p = region[k].index;
        inside = p - T > 0 && p + T < N && p % T != 0 && p % T != T - 1;
    }
    if (!inside) return;
    auto lose_neighbour = [&](int q) {
        const int m = region.find(q);
        if (m >= 0) region[m].score -= 1;
    };
    // q carries each inward step into the next test, so a corner point decrements first its row or
    // column neighbour and then the diagonal one. For example, with T = 10, corner 0 costs point
    // 10 a neighbour and then point 11.
    for (int k = 0; k < region.count(); ++k) {
        int q = region[k].index;
        if (q - T <= 0) {
            region[k].score = -1;
            q += T;
            lose_neighbour(q);
        }
        if (q + T >= N) {
            region[k].score = -1;
            q -= T;
            lose_neighbour(q);
        }
        if (q % T == 0) {
            region[k].score = -1;
            q += 1;
            lose_neighbour(q);
        } else if (q % T == T - 1) {
            region[k].score = -1;
            q -= 1;
            lose_neighbour(q);
        }
    }
    if (c.trace) std::printf("after edge remove\n");
}

// Step 4: only the best connected points stay, in kept.
void keep_best_connected(const LabelContext& c, const RegionList& region, RegionList& kept) {
    // best starts at -1, so a patch cut entirely at the border still keeps all its -1 points,
    // which step 8 later finds empty. Ties are all kept; for example, scores {4, 4, 3, -1} keep
    // the two points scoring 4, each carrying that score.
    int best = -1;
    for (int k = 0; k < region.count(); ++k) best = std::max(best, region[k].score);
    kept.start(static_cast<size_t>(c.N));
    for (int k = 0; k < region.count(); ++k) {
        if (region[k].score != best) continue;
        kept.push(region[k].index);
        kept[kept.count() - 1].score = region[k].score;
        if (c.trace)
            std::printf("%d %d atom %d\n", k, region[k].index, c.roadmap.atom[static_cast<size_t>(region[k].index)]);
    }
    if (c.trace) std::printf("after small remove connect_num %d\n", kept.count());
}

// Step 5: the kept points too must hold the label, a little more tightly.
// Returns whether they do, with the middle of their extent.
bool core_holds_label(const LabelContext& c, const RegionList& kept, Point2& middle) {
    Union core;
    for (int k = 0; k < kept.count(); ++k) core.add(single_space_spread(c.grid, kept[k].index, c.options, c.frame));
    // The middle is taken before the fit test and is reused in step 10 as the target for the
    // chosen group.
    middle = {(core.x_low + core.x_high) / 2.0, (core.y_low + core.y_high) / 2.0};
    if (c.trace) {
        const GridPoint& g = c.point(c.seed);
        std::printf(" 2 theta, phi, X, Y: %f, %f res_name %s res_num %d max_connection %d xrange: %f yrange %f "
                    "label_x %f label_y %f\n",
                    g.theta, g.phi, c.resid.res_name, c.resid.res_no, kept.count(), core.width(), core.height(),
                    middle.x, middle.y);
    }
    return label_fits(core, c.L, SECOND_FIT);
}

// Step 7: depth of each kept point, the fewest points of the kept set that
// follow it in a straight line in any of the four grid directions.
void measure_depths(const LabelContext& c, RegionList& kept) {
    const int T = c.T, N = c.N;
    // Present means kept and not cut off; depths written earlier in the loop are never -1, so
    // rewriting scores in place does not hide points from later runs.
    auto present = [&](int index) {
        const int m = kept.find(index);
        return m >= 0 && kept[m].score != -1;
    };
    // Runs count outward until a gap or the grid edge. The left and right runs are bounded by the
    // column so they never wrap into another row. For example, runs of 2 up, 1 down, 3 left and 0
    // right give a depth of 0. The 10000 is only a ceiling for the minimum.
    for (int k = 0; k < kept.count(); ++k) {
        if (kept[k].score == -1) continue;
        const int p = kept[k].index;
        const int column = p % T;
        int up = 0, down = 0, left = 0, right = 0;
        while (p - (up + 1) * T >= 0 && present(p - (up + 1) * T)) ++up;
        while (p + (down + 1) * T < N && present(p + (down + 1) * T)) ++down;
        while (left + 1 <= column && present(p - (left + 1))) ++left;
        while (column + right + 1 <= T - 1 && present(p + right + 1)) ++right;
        if (c.trace) {
            std::printf("To the left i %d index_center %d index %d conect %d\n", k, p, p - left, left);
            std::printf("To the right i %d index_center %d index %d conect %d\n", k, p, p + right, right);
            std::printf("To the up i %d index_center %d index %d conect %d\n", k, p, p - up * T, up);
            std::printf("To the botton i %d index_center %d index %d conect %d\n", k, p, p + down * T, down);
        }
        kept[k].score = std::min({10000, up, down, left, right});
    }
    if (c.trace) std::printf("after search distance %d\n", kept.count());
}

// Step 8: the deepest points; none when every point was cut off as border.
std::vector<int> deepest_points(const LabelContext& c, const RegionList& kept) {
    // Cut points (-1) are excluded both from the maximum and from the result, and ties keep kept's
    // order.
    int deepest = -1;
    for (int k = 0; k < kept.count(); ++k)
        if (kept[k].score != -1) deepest = std::max(deepest, kept[k].score);
    std::vector<int> deep;
    for (int k = 0; k < kept.count(); ++k) {
        if (kept[k].score == -1 || kept[k].score != deepest) continue;
        deep.push_back(kept[k].index);
        if (c.trace) std::printf("%d %d\n", k, kept[k].index);
    }
    if (c.trace) std::printf("after num_same remove %d\n", static_cast<int>(deep.size()));
    return deep;
}

// Step 9: groups of the deepest points, numbered from 0: each point joins
// the group of a point listed before it below, left or right of it (the
// last of these found). Returns the group of each point; lookup is working
// space.
std::vector<int> group_points(const LabelContext& c, const std::vector<int>& deep, RegionList& lookup,
                              int& highest) {
    // Points are pushed into lookup in deep's order, so an entry number from find is also the
    // position in deep, which the m < k test relies on. The first point keeps group 0, and each
    // unmatched point opens ++highest. For example, with T = 10 and deep = {55, 56, 75}: 56 finds
    // 55 on its left and joins group 0, while 75 finds nothing below, left or right and starts
    // group 1. The point above is not probed.
    const int T = c.T, N = c.N;
    lookup.start(static_cast<size_t>(N));
    for (int p : deep) lookup.push(p);
    std::vector<int> group(deep.size(), 0);
    highest = 0;
    for (size_t k = 1; k < deep.size(); ++k) {
        const int p = deep[k];
        int g = -1;
        const bool exists[3] = {p + T < N, p % T > 0, p % T < T - 1};
        const int probes[3] = {p + T, p - 1, p + 1};
        for (int s = 0; s < 3; ++s) {
            if (!exists[s]) continue;
            const int m = lookup.find(probes[s]);
            if (m >= 0 && static_cast<size_t>(m) < k) g = group[static_cast<size_t>(m)];
        }
        if (g == -1) g = ++highest;
        group[k] = g;
        if (c.trace) std::printf("num_same %d connect_index max %d\n", static_cast<int>(k), highest);
    }
    return group;
}

// Step 10: of the largest groups, the one whose mean lies nearest to the
// middle of the best connected part takes the label; its mean is returned.
Point2 nearest_largest_group(const LabelContext& c, const std::vector<int>& deep, const std::vector<int>& group,
                             int highest, Point2 middle) {
    // same_size feeds only the trace. The mean divides by largest, which is at least 1 because the
    // caller passes two or more points.
    std::vector<int> size(static_cast<size_t>(highest) + 1, 0);
    for (int g : group) size[static_cast<size_t>(g)] += 1;
    int largest = 0, same_size = 0;
    for (int g = 0; g <= highest; ++g) {
        const int s = size[static_cast<size_t>(g)];
        if (s > largest) {
            if (c.trace) std::printf("Sum %d Previous Max %d\n", s, largest);
            largest = s;
            same_size = 1;
        } else if (s == largest) {
            same_size += 1;
        }
        if (c.trace) std::printf("Sum %d Current Max %d numwith same max %d \n", s, largest, same_size);
    }
    if (c.trace) std::printf("max group %d num with same max %d\n", largest, same_size);

    bool found = false;
    double nearest = 0.0;
    Point2 best{0.0, 0.0};
    // Only groups of the largest size compete. A group replaces the current best only when
    // strictly nearer to the middle, so on equal distance the lower group number keeps the label.
    for (int g = 0; g <= highest; ++g) {
        if (size[static_cast<size_t>(g)] != largest) continue;
        double sx = 0.0, sy = 0.0;
        for (size_t k = 0; k < deep.size(); ++k) {
            if (group[k] != g) continue;
            const Point2 at = c.at_page(deep[k]);
            if (c.trace) {
                const GridPoint& gp = c.point(deep[k]);
                std::printf(" index %d Theta Phi %f %f X Y %f %f\n", deep[k], gp.theta, gp.phi, at.x, at.y);
            }
            sx += at.x;
            sy += at.y;
        }
        const double mx = sx / largest, my = sy / largest;
        const double dist = std::sqrt((mx - middle.x) * (mx - middle.x) + (my - middle.y) * (my - middle.y));
        if (!found || dist < nearest) {
            if (c.trace && found) std::printf("find the same max with num_same %d\n", g);
            found = true;
            nearest = dist;
            best = {mx, my};
        }
    }
    return best;
}

}  // namespace

// Breadth-first fill: the loop reaches points appended during it, so the whole 4-connected
// same-residue patch is collected. Each point's score counts every same-residue neighbour, whether
// newly added or already held. For example, a point matching above and to the right scores 2.
// resid is looked up on the seed, so the seed must have an atom.
void collect_patch(const PolarGrid& grid, const Roadmap& roadmap, const std::vector<PdbAtom>& atoms, int seed,
                   RegionList& region, bool trace) {
    const int T = grid.num_theta();
    const int N = grid.num_phi() * grid.num_theta();
    const PdbAtom& resid = atom_of(roadmap, atoms, seed);
    region.start(static_cast<size_t>(N));
    add_index(region, seed);
    for (int k = 0; k < region.count(); ++k) {
        const int p = region[k].index;
        region[k].score = 0;
        struct Side {
            const char* name;
            bool exists;
            int index;
        };
        const Side sides[4] = {{" Upper", p - T >= 0, p - T},
                               {" Below", p + T < N, p + T},
                               {" Left", p % T > 0, p - 1},
                               {" Right", p % T < T - 1, p + 1}};
        for (const Side& s : sides) {
            if (!s.exists || !same_residue(roadmap, atoms, p, s.index)) continue;
            add_index(region, s.index);
            region[k].score += 1;
            if (trace) {
                const GridPoint& g = grid[static_cast<size_t>(s.index)];
                std::printf("%s: Phi Theta connectivities %f %f %d %d res_name %s res_num %d\n", s.name, g.phi,
                            g.theta, s.index, region[k].score, resid.res_name, resid.res_no);
            }
        }
    }
}

// patch holds a patch number per grid point, or -1 where no atom was found. Each found point not
// yet covered seeds the next patch, and seed's position equals the patch number. One RegionList is
// reused across seeds.
ResiduePatches residue_patches(const PolarGrid& grid, const Roadmap& roadmap, const std::vector<PdbAtom>& atoms) {
    ResiduePatches patches;
    patches.patch.assign(roadmap.size(), -1);
    RegionList region;
    for (size_t g = 0; g < roadmap.size(); ++g) {
        if (!roadmap.found(g) || patches.patch[g] != -1) continue;
        const int number = static_cast<int>(patches.seed.size());
        patches.seed.push_back(static_cast<int>(g));
        collect_patch(grid, roadmap, atoms, static_cast<int>(g), region, false);
        for (int k = 0; k < region.count(); ++k) patches.patch[static_cast<size_t>(region[k].index)] = number;
    }
    return patches;
}

// work.region must hold the patch collected for this same seed. Returns 1 with x and y set, or 0
// when any step finds no room, leaving x and y untouched. kept is rebuilt inside the search and
// then reused by step 9.
int find_label_position(const PolarGrid& grid, const Roadmap& roadmap, const std::vector<PdbAtom>& atoms,
                        const RunOptions& options, int label_size, int seed, const PsParams& frame, double& x,
                        double& y, LabelSearch& work) {
    const LabelContext c{grid,
                         roadmap,
                         atoms,
                         options,
                         frame,
                         static_cast<double>(label_size),
                         grid.num_theta(),
                         grid.num_phi() * grid.num_theta(),
                         seed,
                         atom_of(roadmap, atoms, seed),
                         tracing()};
    RegionList& region = work.region;
    RegionList& kept = work.kept;
    if (!patch_holds_label(c, region)) return c.skipped();
    // Border cutting lowers scores in region before the best-connected selection reads them, so
    // the order of these two steps matters.
    cut_grid_border(c, region);
    keep_best_connected(c, region, kept);
    if (kept.count() == 0) return c.skipped();
    Point2 middle;
    if (!core_holds_label(c, kept, middle)) return c.skipped();
    // Step 6: a single point takes the label.
    if (kept.count() == 1) return c.found(c.at_page(kept[0].index), x, y);
    measure_depths(c, kept);
    const std::vector<int> deep = deepest_points(c, kept);
    if (deep.empty()) return c.skipped();
    if (deep.size() == 1) return c.found(c.at_page(deep[0]), x, y);
    int highest = 0;
    // kept serves as step 9's lookup space; deep already holds copies of the indices and nothing
    // reads kept after this.
    const std::vector<int> group = group_points(c, deep, kept, highest);
    return c.found(nearest_largest_group(c, deep, group, highest, middle), x, y);
}

// Seed is the point in phi row i and theta column j, searched with a fresh LabelSearch.
int place_label(const PolarGrid& grid, const Roadmap& roadmap, const std::vector<PdbAtom>& atoms,
                const RunOptions& options, int label_size, int i, int j, const PsParams& frame, double& x, double& y) {
    LabelSearch work;
    const int seed = i * grid.num_theta() + j;
    collect_patch(grid, roadmap, atoms, seed, work.region, tracing());
    return find_label_position(grid, roadmap, atoms, options, label_size, seed, frame, x, y, work);
}

// One LabelSearch serves every seed, since collect_patch refills its region each time. Labels come
// out in seed order. placed is called right after each successful search, so its output
// interleaves with that seed's trace.
std::vector<ResidueLabel> place_labels(const PolarGrid& grid, const Roadmap& roadmap, const ResiduePatches& patches,
                                       const std::vector<PdbAtom>& atoms, const RunOptions& options, int label_size,
                                       const PsParams& frame,
                                       const std::function<void(const ResidueLabel&)>& placed) {
    std::vector<ResidueLabel> labels;
    LabelSearch work;
    for (const int seed : patches.seed) {
        collect_patch(grid, roadmap, atoms, seed, work.region, tracing());
        ResidueLabel label{seed, 0.0, 0.0};
        if (find_label_position(grid, roadmap, atoms, options, label_size, seed, frame, label.x, label.y, work) == 0)
            continue;
        labels.push_back(label);
        if (placed) placed(label);
    }
    return labels;
}

std::vector<ResidueLabel> ps_roadmap(std::FILE* out, const PolarGrid& grid, const Roadmap& roadmap,
                                     const ResiduePatches* patches, const std::vector<PdbAtom>& atoms,
                                     const PsParams& frame, const RunOptions& options) {
    const PolarConvention polar = options.polar;
    const int num_phi = grid.num_phi();
    const int T = grid.num_theta();
    const double h = options.delta_angle / 2.0;
    // A border width of 0 means the automatic width derived from the angular step.
    const double width = options.border_width == 0.0 ? auto_border_width(options.delta_angle) : options.border_width;

    std::fprintf(out, "%%%% Start drawing the border of each residue\n");
    std::fprintf(out, " gsave\n");
    std::fprintf(out, " %f setlinewidth\n", width);
    print_rgb(out, "  %8.4f %8.4f %8.4f setrgbcolor\n", options.border_color);
    // Rows in pieces written on the threads; under the trace, whose lines go
    // with the page's, by this one.
    write_in_pieces(out, num_phi, 8, tracing() ? 1 : options.threads, [&](std::FILE* file, long begin, long end) {
        const PieceExtent piece(frame);
        for (int i = static_cast<int>(begin); i < end; ++i) {
            for (int j = 0; j < T; ++j) {
                const int g = i * T + j;
                const GridPoint& point = grid[static_cast<size_t>(g)];
                if (tracing() && roadmap.found(static_cast<size_t>(g))) {
                    const PdbAtom& a = atom_of(roadmap, atoms, g);
                    std::printf(" atom_num %d resname %s res_num %d at_name %s at_xyz %f %f %f\n",
                                roadmap.atom[static_cast<size_t>(g)], a.res_name, a.res_no, a.atom_name, a.x, a.y,
                                a.z);
                }
                if (i < num_phi - 1 && !same_residue(roadmap, atoms, g, g + T)) {
                    const double from = j == 0 ? point.theta : point.theta - h;
                    const double to = j == T - 1 ? point.theta : point.theta + h;
                    edge(file, piece.frame(), polar, from, point.phi + h, to, point.phi + h, width);
                }
                if (j < T - 1 && !same_residue(roadmap, atoms, g, g + 1)) {
                    const double from = i == 0 ? point.phi : point.phi - h;
                    const double to = i == num_phi - 1 ? point.phi : point.phi + h;
                    edge(file, piece.frame(), polar, point.theta + h, from, point.theta + h, to, width);
                }
            }
        }
    });
    std::fprintf(out, " grestore\n");
    std::fprintf(out, "%% End of drawing border of residue\n");

    // With labels off the outlines are the whole output, and no label positions are returned.
    if (!options.label_on) return {};

    const int label_size = options.label_size == 0 ? auto_label_size(options.delta_angle) : options.label_size;
    const double L = label_size;
    // Offsets in page units, scaled by size. For L = 5: dx = (0.1-1.0)*0.0625 = -0.05625, the name
    // rises (0.5-0.2)*0.0625 = 0.01875, and the number drops (-0.5-0.2)*0.0625 = -0.04375. The
    // name sits above the number, both shifted left.
    const double dx = (0.1 - 0.2 * L) * POINT_INCH;
    const double dy_name = (0.1 * L - 0.2) * POINT_INCH;
    const double dy_number = (-0.1 * L - 0.2) * POINT_INCH;

    std::fprintf(out, "%%%% Start labeling the residue\n");
    std::fprintf(out, " gsave\n");
    std::fprintf(out, " %d TRfont\n", label_size);
    print_rgb(out, "  %8.4f %8.4f %8.4f setrgbcolor\n", options.label_color);
    ResiduePatches own_patches;
    // Without given patches they are computed here; own_patches lives until place_labels returns,
    // so the pointer stays valid.
    if (patches == nullptr) {
        own_patches = residue_patches(grid, roadmap, atoms);
        patches = &own_patches;
    }
    // Each label is written as soon as its search ends, its lines under the
    // trace right after the search's.
    const auto write_label = [&](const ResidueLabel& label) {
        const double X = label.x, Y = label.y;
        const PdbAtom& a = atom_of(roadmap, atoms, label.seed);
        const int color = get_res_color(a.res_name);
        if (tracing()) {
            std::printf("sym_n %d\n", roadmap.copy[static_cast<size_t>(label.seed)]);
            std::printf("in ps_roadmap X Y %f %f colorid %d color_mode %d\n", X, Y, color,
                        method_number(options.color_method));
        }
        // Positive residues coloured blue on the map read better in yellow.
        const bool own_color = color == 0 && options.color_method == ColorMethod::RESIDUE_TYPE;
        if (own_color) print_rgb(out, " gsave %8.4f %8.4f %8.4f setrgbcolor\n", 4);

        // Lys rather than LYS; the newline stays inside the string.
        char name[sizeof a.res_name];
        std::memcpy(name, a.res_name, sizeof name);
        name[sizeof name - 1] = '\0';
        for (size_t c = 1; c < 3 && name[c] != '\0'; ++c)
            name[c] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[c])));
        move_to(out, Point2{X + dx, Y + dy_name});
        std::fprintf(out, " (%s\n) show\n", ps_escape(name).c_str());
        extend_text(frame, Point2{X + dx, Y + dy_name}, Face::TIMES_ROMAN, label_size, name);

        char number[16];
        // Pads to at least three characters, so 7 prints as "  7". Sixteen bytes hold any int.
        std::snprintf(number, sizeof number, "%3d", a.res_no);
        move_to(out, Point2{X + dx, Y + dy_number});
        std::fprintf(out, " (%s\n) show\n", ps_escape(number).c_str());
        extend_text(frame, Point2{X + dx, Y + dy_number}, Face::TIMES_ROMAN, label_size, number);

        if (own_color) std::fprintf(out, " grestore\n");
    };
    // Labels are written by write_label as each search succeeds, all inside the font and colour
    // state set above.
    const std::vector<ResidueLabel> labels =
        place_labels(grid, roadmap, *patches, atoms, options, label_size, frame, write_label);
    std::fprintf(out, " grestore\n");
    std::fprintf(out, "%%%% End of labeling the residues\n");
    return labels;
}

}  // namespace talvex
