#include "roadmap/roadmap_plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "atoms/color_residues.h"
#include "control/fatal.h"
#include "control/verbose.h"
#include "plot/colors.h"
#include "plot/ps_text.h"

namespace talvex {

namespace {

// The offsets of a label and the room it needs grow by this many inches per
// unit of font size.
constexpr double POINT_INCH = 0.0625;
constexpr double FIRST_FIT = 1.5;   // whole patch against the label box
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

void print_rgb(std::FILE* out, const char* format, int color) {
    const Rgb c = get_rgb(color);
    std::fprintf(out, format, c.red, c.green, c.blue);
}

void move_to(std::FILE* out, Point2 p) { std::fprintf(out, " %8.4f inch %8.4f inch moveto\n", p.x, p.y); }

void edge(std::FILE* out, const PsParams& frame, int polar, double theta0, double phi0, double theta1,
          double phi1) {
    move_to(out, polar2ps(frame, polar, theta0, phi0));
    const Point2 e = polar2ps(frame, polar, theta1, phi1);
    std::fprintf(out, " %8.4f inch %8.4f inch lineto\n", e.x, e.y);
    std::fprintf(out, " stroke\n");
}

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
    return !(box.width() < (0.4 * L - 0.2) * fit * POINT_INCH || box.height() < (0.2 * L + 0.4) * fit * POINT_INCH);
}

const PdbAtom& atom_of(const PolarGrid& grid, const std::vector<PdbAtom>& atoms, int index) {
    return atoms.at(static_cast<size_t>(grid[static_cast<size_t>(index)].atom));
}

void trace_skipped(const PdbAtom& a) {
    if (verbose < 99) return;
    std::printf("%s\n", a.res_name);
    std::printf("%3d\n", a.res_no);
}

}  // namespace

void RegionList::start(size_t grid_points) {
    entries_.clear();
    if (position_.size() != grid_points) position_.assign(grid_points, 0);
}

int RegionList::find(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= position_.size()) return -1;
    const int k = position_[static_cast<size_t>(index)];
    if (k < count() && entries_[static_cast<size_t>(k)].index == index) return k;
    return -1;
}

void RegionList::push(int index) {
    if (index < 0 || static_cast<size_t>(index) >= position_.size()) return;
    position_[static_cast<size_t>(index)] = count();
    entries_.push_back({index, -1});
}

void add_index(RegionList& list, int index) {
    if (list.holds(index)) return;
    list.push(index);
    if (list.count() >= MAX_CONNECT - 1) {
        std::printf("The angular step is too small that lead to the labeling difficulties\n");
        std::printf("Ask Marlo to recompile the program using bigger MAX_CONNECT\n");
        std::printf("Aborting!!!!\n");
        error_exit(101);
    }
}

int same_residue(const PolarGrid& grid, const std::vector<PdbAtom>& atoms, int a, int b) {
    const GridPoint& pa = grid[static_cast<size_t>(a)];
    const GridPoint& pb = grid[static_cast<size_t>(b)];
    if (pa.atom == -1 || pb.atom == -1) return pa.atom == pb.atom ? 1 : 0;
    const PdbAtom& ra = atoms.at(static_cast<size_t>(pa.atom));
    const PdbAtom& rb = atoms.at(static_cast<size_t>(pb.atom));
    return std::strcmp(ra.chain, rb.chain) == 0 && ra.res_no == rb.res_no && pa.symm == pb.symm ? 1 : 0;
}

CellBox single_space_spread(const PolarGrid& grid, int index, const RunParams& params, const PsParams& frame) {
    const int T = params.numTheta;
    const int N = params.numPhi * params.numTheta;
    const double h = params.delta_angle / 2.0;
    const GridPoint& g = grid[static_cast<size_t>(index)];
    double phi_low = g.phi - h, phi_high = g.phi + h;
    double theta_low = g.theta - h, theta_high = g.theta + h;
    if (index < T) phi_low = g.phi;
    if (index >= N - T) phi_high = g.phi;
    if (index % T == 0) theta_low = g.theta;
    if (index % T == T - 1) theta_high = g.theta;
    const Point2 corners[4] = {
        polar2ps(frame, params.polar, theta_low, phi_low), polar2ps(frame, params.polar, theta_low, phi_high),
        polar2ps(frame, params.polar, theta_high, phi_low), polar2ps(frame, params.polar, theta_high, phi_high)};
    CellBox box{corners[0].x, corners[0].x, corners[0].y, corners[0].y};
    for (const Point2& c : corners) {
        box.x_low = std::min(box.x_low, c.x);
        box.x_high = std::max(box.x_high, c.x);
        box.y_low = std::min(box.y_low, c.y);
        box.y_high = std::max(box.y_high, c.y);
    }
    return box;
}

int found_label_position(PolarGrid& grid, const std::vector<PdbAtom>& atoms, const RunParams& params, int i,
                         int j, const PsParams& frame, double& x, double& y) {
    LabelSearch work;
    return found_label_position(grid, atoms, params, i, j, frame, x, y, work);
}

int found_label_position(PolarGrid& grid, const std::vector<PdbAtom>& atoms, const RunParams& params, int i,
                         int j, const PsParams& frame, double& x, double& y, LabelSearch& work) {
    const bool trace = verbose >= 99;
    const int T = params.numTheta;
    const int N = params.numPhi * params.numTheta;
    const double L = params.label_size;
    const int seed = i * T + j;
    const PdbAtom& resid = atom_of(grid, atoms, seed);
    auto at_page = [&](int index) {
        const GridPoint& g = grid[static_cast<size_t>(index)];
        return polar2ps(frame, params.polar, g.theta, g.phi);
    };

    // 1. The patch: every point 4-connected to the seed through points of
    // its residue, each scored with its number of such neighbours.
    RegionList& region = work.region;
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
            if (!s.exists || !same_residue(grid, atoms, p, s.index)) continue;
            add_index(region, s.index);
            region[k].score += 1;
            if (trace) {
                const GridPoint& g = grid[static_cast<size_t>(s.index)];
                std::printf("%s: Phi Theta connectivities %f %f %d %d res_name %s res_num %d\n", s.name, g.phi,
                            g.theta, s.index, region[k].score, resid.res_name, resid.res_no);
            }
        }
    }

    // 2. The whole patch must hold the label; from here on it is consumed.
    Union patch;
    for (int k = 0; k < region.count(); ++k) {
        const int p = region[k].index;
        patch.add(single_space_spread(grid, p, params, frame));
        if (trace) {
            const GridPoint& g = grid[static_cast<size_t>(p)];
            std::printf(" Phi Theta covered blocks %f %f %d %d\n", g.phi, g.theta, p, region[k].score);
        }
        if (p != seed) grid[static_cast<size_t>(p)].atom = -1;
    }
    if (trace) {
        const GridPoint& g = grid[static_cast<size_t>(seed)];
        std::printf(" theta, phi, X, Y: %f, %f res_name %s res_num %d max_connection %d numTheta %d numPhi %d\n",
                    g.theta, g.phi, resid.res_name, resid.res_no, region.count(), params.numTheta, params.numPhi);
    }
    if (!label_fits(patch, L, FIRST_FIT)) {
        trace_skipped(resid);
        return 0;
    }

    // 3. Points on the border of the grid are cut off, and the points
    // inside them lose the neighbour they counted (stepping inward from a
    // corner reaches the diagonal neighbour).
    bool inside = false;
    for (int k = 0; k < region.count() && !inside; ++k) {
        const int p = region[k].index;
        inside = p - T > 0 && p + T < N && p % T != 0 && p % T != T - 1;
    }
    if (inside) {
        auto lose_neighbour = [&](int q) {
            const int m = region.find(q);
            if (m >= 0) region[m].score -= 1;
        };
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
        if (trace) std::printf("after edge remove\n");
    }

    // 4. Only the best connected points stay.
    int best = -1;
    for (int k = 0; k < region.count(); ++k) best = std::max(best, region[k].score);
    RegionList& kept = work.kept;
    kept.start(static_cast<size_t>(N));
    for (int k = 0; k < region.count(); ++k) {
        if (region[k].score != best) continue;
        kept.push(region[k].index);
        kept[kept.count() - 1].score = region[k].score;
        if (trace) std::printf("%d %d atom %d\n", k, region[k].index, grid[static_cast<size_t>(region[k].index)].atom);
    }
    if (trace) std::printf("after small remove connect_num %d\n", kept.count());
    if (kept.count() == 0) {
        trace_skipped(resid);
        return 0;
    }

    // 5. They too must hold the label, a little more tightly.
    Union core;
    for (int k = 0; k < kept.count(); ++k) core.add(single_space_spread(grid, kept[k].index, params, frame));
    const double cx = (core.x_low + core.x_high) / 2.0;
    const double cy = (core.y_low + core.y_high) / 2.0;
    if (trace) {
        const GridPoint& g = grid[static_cast<size_t>(seed)];
        std::printf(" 2 theta, phi, X, Y: %f, %f res_name %s res_num %d max_connection %d xrange: %f yrange %f "
                    "label_x %f label_y %f\n",
                    g.theta, g.phi, resid.res_name, resid.res_no, kept.count(), core.width(), core.height(), cx, cy);
    }
    if (!label_fits(core, L, SECOND_FIT)) {
        trace_skipped(resid);
        return 0;
    }

    // 6. A single point takes the label.
    if (kept.count() == 1) {
        const Point2 at = at_page(kept[0].index);
        x = at.x;
        y = at.y;
        if (trace) std::printf(" final X Y %f %f\n", x, y);
        return 1;
    }

    // 7. Depth of each point: the fewest points of the kept set that follow
    // it in a straight line in any of the four grid directions.
    auto present = [&](int index) {
        const int m = kept.find(index);
        return m >= 0 && kept[m].score != -1;
    };
    for (int k = 0; k < kept.count(); ++k) {
        if (kept[k].score == -1) continue;
        const int p = kept[k].index;
        const int column = p % T;
        int up = 0, down = 0, left = 0, right = 0;
        while (p - (up + 1) * T >= 0 && present(p - (up + 1) * T)) ++up;
        while (p + (down + 1) * T < N && present(p + (down + 1) * T)) ++down;
        while (left + 1 <= column && present(p - (left + 1))) ++left;
        while (column + right + 1 <= T - 1 && present(p + right + 1)) ++right;
        if (trace) {
            std::printf("To the left i %d index_center %d index %d conect %d\n", k, p, p - left, left);
            std::printf("To the right i %d index_center %d index %d conect %d\n", k, p, p + right, right);
            std::printf("To the up i %d index_center %d index %d conect %d\n", k, p, p - up * T, up);
            std::printf("To the botton i %d index_center %d index %d conect %d\n", k, p, p + down * T, down);
        }
        kept[k].score = std::min({10000, up, down, left, right});
    }
    if (trace) std::printf("after search distance %d\n", kept.count());

    // 8. The deepest points stay. When every point was cut off as border
    // there is no place for the label.
    int deepest = -1;
    for (int k = 0; k < kept.count(); ++k)
        if (kept[k].score != -1) deepest = std::max(deepest, kept[k].score);
    std::vector<int> deep;
    for (int k = 0; k < kept.count(); ++k) {
        if (kept[k].score == -1 || kept[k].score != deepest) continue;
        deep.push_back(kept[k].index);
        if (trace) std::printf("%d %d\n", k, kept[k].index);
    }
    if (trace) std::printf("after num_same remove %d\n", static_cast<int>(deep.size()));
    if (deep.empty()) {
        trace_skipped(resid);
        return 0;
    }
    if (deep.size() == 1) {
        const Point2 at = at_page(deep[0]);
        x = at.x;
        y = at.y;
        if (trace) std::printf(" final X Y %f %f\n", x, y);
        return 1;
    }

    // 9. Groups of deepest points: each joins the group of a point listed
    // before it below, left or right of it (the last of these found).
    kept.start(static_cast<size_t>(N));
    for (int p : deep) kept.push(p);
    std::vector<int> group(deep.size(), 0);
    int highest = 0;
    for (size_t k = 1; k < deep.size(); ++k) {
        const int p = deep[k];
        int g = -1;
        const bool exists[3] = {p + T < N, p % T > 0, p % T < T - 1};
        const int probes[3] = {p + T, p - 1, p + 1};
        for (int s = 0; s < 3; ++s) {
            if (!exists[s]) continue;
            const int m = kept.find(probes[s]);
            if (m >= 0 && static_cast<size_t>(m) < k) g = group[static_cast<size_t>(m)];
        }
        if (g == -1) g = ++highest;
        group[k] = g;
        if (trace) std::printf("num_same %d connect_index max %d\n", static_cast<int>(k), highest);
    }
    std::vector<int> size(static_cast<size_t>(highest) + 1, 0);
    for (int g : group) size[static_cast<size_t>(g)] += 1;
    int largest = 0, same_size = 0;
    for (int g = 0; g <= highest; ++g) {
        const int s = size[static_cast<size_t>(g)];
        if (s > largest) {
            if (trace) std::printf("Sum %d Previous Max %d\n", s, largest);
            largest = s;
            same_size = 1;
        } else if (s == largest) {
            same_size += 1;
        }
        if (trace) std::printf("Sum %d Current Max %d numwith same max %d \n", s, largest, same_size);
    }
    if (trace) std::printf("max group %d num with same max %d\n", largest, same_size);

    // 10. Of the largest groups the one whose mean lies nearest to the
    // middle of the best connected part takes the label.
    bool found = false;
    double nearest = 0.0;
    for (int g = 0; g <= highest; ++g) {
        if (size[static_cast<size_t>(g)] != largest) continue;
        double sx = 0.0, sy = 0.0;
        for (size_t k = 0; k < deep.size(); ++k) {
            if (group[k] != g) continue;
            const Point2 at = at_page(deep[k]);
            if (trace) {
                const GridPoint& gp = grid[static_cast<size_t>(deep[k])];
                std::printf(" index %d Theta Phi %f %f X Y %f %f\n", deep[k], gp.theta, gp.phi, at.x, at.y);
            }
            sx += at.x;
            sy += at.y;
        }
        const double mx = sx / largest, my = sy / largest;
        const double dist = std::sqrt((mx - cx) * (mx - cx) + (my - cy) * (my - cy));
        if (!found || dist < nearest) {
            if (trace && found) std::printf("find the same max with num_same %d\n", g);
            found = true;
            nearest = dist;
            x = mx;
            y = my;
        }
    }
    if (trace) std::printf(" final X Y %f %f\n", x, y);
    return 1;
}

void ps_roadmap(std::FILE* out, PolarGrid& grid, const std::vector<PdbAtom>& atoms, const PsParams& frame,
                const RunParams& params) {
    const int polar = params.polar;
    const int num_phi = params.numPhi;
    const int T = params.numTheta;
    const double h = params.delta_angle / 2.0;
    const double width = params.border_width == 0.0 ? auto_border_width(params.delta_angle) : params.border_width;

    std::fprintf(out, "%%%% Start drawing the border of each residue\n");
    std::fprintf(out, " gsave\n");
    std::fprintf(out, " %f setlinewidth\n", width);
    print_rgb(out, "  %8.4f %8.4f %8.4f setrgbcolor\n", params.border_color);
    for (int i = 0; i < num_phi; ++i) {
        for (int j = 0; j < T; ++j) {
            const int g = i * T + j;
            const GridPoint& point = grid[static_cast<size_t>(g)];
            if (verbose >= 99 && point.atom != -1) {
                const PdbAtom& a = atom_of(grid, atoms, g);
                std::printf(" atom_num %d resname %s res_num %d at_name %s at_xyz %f %f %f\n", point.atom,
                            a.res_name, a.res_no, a.atom_name, a.x, a.y, a.z);
            }
            if (i < num_phi - 1 && !same_residue(grid, atoms, g, g + T)) {
                const double from = j == 0 ? point.theta : point.theta - h;
                const double to = j == T - 1 ? point.theta : point.theta + h;
                edge(out, frame, polar, from, point.phi + h, to, point.phi + h);
            }
            if (j < T - 1 && !same_residue(grid, atoms, g, g + 1)) {
                const double from = i == 0 ? point.phi : point.phi - h;
                const double to = i == num_phi - 1 ? point.phi : point.phi + h;
                edge(out, frame, polar, point.theta + h, from, point.theta + h, to);
            }
        }
    }
    std::fprintf(out, " grestore\n");
    std::fprintf(out, "%% End of drawing border of residue\n");

    if (params.label_on == 0) return;

    RunParams sized = params;
    if (sized.label_size == 0) sized.label_size = auto_label_size(params.delta_angle);
    const double L = sized.label_size;
    const double dx = (0.1 - 0.2 * L) * POINT_INCH;
    const double dy_name = (0.1 * L - 0.2) * POINT_INCH;
    const double dy_number = (-0.1 * L - 0.2) * POINT_INCH;

    std::fprintf(out, "%%%% Start labeling the residue\n");
    std::fprintf(out, " gsave\n");
    std::fprintf(out, " %d TRfont\n", sized.label_size);
    print_rgb(out, "  %8.4f %8.4f %8.4f setrgbcolor\n", params.label_color);
    LabelSearch work;
    for (int i = 0; i < num_phi; ++i) {
        for (int j = 0; j < T; ++j) {
            const int g = i * T + j;
            if (grid[static_cast<size_t>(g)].atom == -1) continue;
            double X = 0.0, Y = 0.0;
            if (found_label_position(grid, atoms, sized, i, j, frame, X, Y, work) == 0) continue;
            const PdbAtom& a = atom_of(grid, atoms, g);
            const int color = get_res_color(a.res_name);
            if (verbose >= 99) {
                std::printf("sym_n %d\n", grid[static_cast<size_t>(g)].symm);
                std::printf("in ps_roadmap X Y %f %f colorid %d color_mode %d\n", X, Y, color, params.color_method);
            }
            // Positive residues coloured blue on the map read better in yellow.
            const bool own_color = color == 0 && params.color_method == 1;
            if (own_color) print_rgb(out, " gsave %8.4f %8.4f %8.4f setrgbcolor\n", 4);

            // Lys rather than LYS; the newline stays inside the string.
            char name[sizeof a.res_name];
            std::memcpy(name, a.res_name, sizeof name);
            name[sizeof name - 1] = '\0';
            for (size_t c = 1; c < 3 && name[c] != '\0'; ++c)
                name[c] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[c])));
            move_to(out, Point2{X + dx, Y + dy_name});
            std::fprintf(out, " (%s\n) show\n", ps_escape(name).c_str());

            char number[16];
            std::snprintf(number, sizeof number, "%3d", a.res_no);
            move_to(out, Point2{X + dx, Y + dy_number});
            std::fprintf(out, " (%s\n) show\n", ps_escape(number).c_str());

            if (own_color) std::fprintf(out, " grestore\n");
        }
    }
    std::fprintf(out, " grestore\n");
    std::fprintf(out, "%%%% End of labeling the residues\n");
}

}  // namespace talvex
