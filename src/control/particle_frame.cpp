#include "control/particle_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "control/inputs.h"
#include "core/fatal.h"
#include "core/verbosity.h"
#include "core/warning.h"
#include "geometry/particle_centre.h"
#include "radial/operator_fit.h"

namespace talvex {

namespace {

std::string format(const char* f, double a, double b, double c) {
    char text[160];
    std::snprintf(text, sizeof text, f, a, b, c);
    return text;
}

std::string point_text(const Vec3& p) {
    // + 0.0: a coordinate of -0 is written 0.
    return format("%.3f %.3f %.3f", p.x + 0.0, p.y + 0.0, p.z + 0.0);
}

std::string number_text(const char* f, double v) {
    char text[64];
    std::snprintf(text, sizeof text, f, v);
    return text;
}

// A line of the centre report: on standard output among the reports, and
// on standard error, where a user looking at a page that went wrong sees it.
void report_line(const std::string& line) {
    if (reporting()) std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

void report_map_centre(const MapData& map) {
    const MapHeader& h = map.header;
    report_line(std::string("Centre of map ") + shown(map.file) + ": the middle of its box, voxel " +
                std::to_string(h.actual[0] / 2) + " " + std::to_string(h.actual[1] / 2) + " " +
                std::to_string(h.actual[2] / 2) + " (counted from 0), at " +
                point_text({map.box_middle[0], map.box_middle[1], map.box_middle[2]}) +
                " A in the frame of its header\n");
}

// "the model (-p a.pdb)", "the models (-p a.pdb, -q b.pdb)", or empty.
std::string models_moved(const RunOptions& options) {
    std::string files;
    int n = 0;
    if (options.pdb_given) {
        files += std::string("-p ") + shown(options.pdb_file.c_str());
        ++n;
    }
    if (needs_second_structure(options.color_method)) {
        files += std::string(n > 0 ? ", " : "") + "-q " + shown(options.against_pdb_file.c_str());
        ++n;
    }
    if (n == 0) return "";
    return std::string(n == 1 ? "the model (" : "the models (") + files + ")";
}

// What the centre moves, once it is settled.
void report_moved(const RunOptions& options, const Matrices& before, const Vec3& c) {
    const std::string models = models_moved(options);
    const std::string by = point_text({-c.x, -c.y, -c.z});
    std::string line;
    if (!models.empty()) {
        line = models + " moved by " + by + " A";
        line[0] = 'T';
        if (before.ncs_n > 0) line += "; the NCS operators re-centred to turn about the origin";
    } else if (before.ncs_n > 0) {
        line = "The NCS operators re-centred by " + by + " A to turn about the origin";
    }
    if (!line.empty()) report_line(line + "\n");
    const MatrixEntry* skew = before.skew();
    if (skew != nullptr && (skew->transform.vec[0] != 0.0 || skew->transform.vec[1] != 0.0 || skew->transform.vec[2] != 0.0))
        report_line("The skew matrix keeps its rotation; its vector " +
                    point_text({skew->transform.vec[0], skew->transform.vec[1], skew->transform.vec[2]}) +
                    " A is left out, so that the particle centre stays at the origin\n");
}

const char* rotation_fault_text(const RotationCheck& c, char* text, size_t size) {
    switch (c.fault) {
        case RotationFault::ZERO:
            std::snprintf(text, size, "every element of its matrix is 0");
            break;
        case RotationFault::SINGULAR:
            std::snprintf(text, size, "it flattens space (determinant %.4f)", c.det);
            break;
        case RotationFault::SCALED:
            std::snprintf(text, size, "it is a rotation scaled by %.4f (determinant %.4f)", c.scale, c.det);
            break;
        case RotationFault::MIRROR:
            if (std::fabs(c.scale - 1.0) <= ROTATION_TOLERANCE)
                std::snprintf(text, size, "it is a mirror image (determinant %.4f)", c.det);
            else
                std::snprintf(text, size, "it is a mirror image scaled by %.4f (determinant %.4f)", c.scale, c.det);
            break;
        case RotationFault::DISTORTED:
            std::snprintf(text, size, "its rows are not of length 1 at right angles to each other (determinant %.4f)",
                          c.det);
            break;
        case RotationFault::NONE:
            text[0] = '\0';
            break;
    }
    return text;
}

// "2, 5, 7-60": operator numbers, ascending, runs joined.
std::string number_ranges(const std::vector<int>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(numbers[i]);
        if (j > i) text += (j == i + 1 ? ", " : "-") + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace

void refuse_improper_operators(const Matrices& matrices, const RunOptions& options) {
    for (int q = 0; q < matrices.ncs_n; ++q) {
        const MatrixEntry& op = matrices.ncs_operator(q);
        if (op.use != MatrixUse::FORWARD) continue;
        const RotationCheck check = op.transform.rotation_check();
        if (check.fault == RotationFault::NONE) continue;
        char what[160];
        print_refusal("NCS operator %d of the matrix file %s is not a rotation: %s\n", q + 1,
                      shown(options.matrix_file.c_str()), rotation_fault_text(check, what, sizeof what));
        std::printf("Every NCS operator must be a rotation: R^T R = I and det R = +1, each to within %g. "
                    "Aborting!!!\n",
                    ROTATION_TOLERANCE);
        error_exit(NOT_A_ROTATION);
    }
}

Vec3 centre_model_frame(const RunOptions& options, const MapData* main_map, const std::vector<MapData>& add_maps,
                        Matrices& matrices) {
    if (reporting()) std::printf("*****************  Particle Centres  *****************\n");
    if (main_map != nullptr) report_map_centre(*main_map);
    for (const MapData& map : add_maps) report_map_centre(map);

    const Vec3 origin{0.0, 0.0, 0.0};
    const std::string file = shown(options.matrix_file.c_str());
    const FixedPoint fixed = common_fixed_point(matrices);
    const Matrices before = matrices;
    if (options.center_at_given) {
        const Vec3 c{options.center_at[0], options.center_at[1], options.center_at[2]};
        report_line("Centre of the model: " + point_text(c) + " A, given by --center-at\n");
        if (fixed.operators > 0) {
            int worst_operator = 0;
            const double worst = worst_displacement(matrices, c, worst_operator);
            if (worst <= CENTRE_TOLERANCE)
                report_line("The " + std::to_string(fixed.operators) + " NCS operators of " + file +
                            " fix it, each to within " + number_text("%.4f", worst) + " A\n");
            else
                warn("Warning! The NCS operators of " + file + " do not fix the centre --center-at gives: operator " +
                     std::to_string(worst_operator) + " moves it by " + number_text("%.3f", worst) + " A (" +
                     (fixed.kind == FixedPoint::POINT ? "they fix " + point_text(fixed.c) + " A"
                                                      : std::string("they fix no one point")) +
                     "). They are re-centred on it all the same: their copies of the model will not lie around "
                     "the origin, nor their axes through the particle's centre\n");
        }
        if (models_moved(options).empty() && matrices.ncs_n == 0)
            warn("Warning! --center-at moves nothing: there is no model (-p, -q) and no NCS operator\n");
        recentre_operators(matrices, c);
        report_moved(options, before, c);
        return c;
    }
    switch (fixed.kind) {
        case FixedPoint::POINT:
            report_line("Centre of the model: " + point_text(fixed.c) + " A, the point the " +
                        std::to_string(fixed.operators) + " NCS operators of " + file + " fix (each to within " +
                        number_text("%.4f", fixed.worst) + " A)\n");
            recentre_operators(matrices, fixed.c);
            report_moved(options, before, fixed.c);
            return fixed.c;
        case FixedPoint::NO_COMMON:
            warn("Warning! The " + std::to_string(fixed.operators) + " NCS operators of " + file +
                 " fix no common point within " + number_text("%.1f", CENTRE_TOLERANCE) +
                 " A (operator " + std::to_string(fixed.worst_operator) + " moves the nearest, " +
                 point_text(fixed.c) + " A, by " + number_text("%.3f", fixed.worst) +
                 " A): the model and the operators stay where they are. Check the matrix file, or name the "
                 "centre with --center-at X Y Z\n");
            return origin;
        case FixedPoint::NOT_ONE:
            warn("Warning! The NCS operators of " + file +
                 " turn about one axis at most: they fix a whole line, not one centre, and the model and the "
                 "operators stay where they are. Name the centre with --center-at X Y Z\n");
            return origin;
        case FixedPoint::NO_OPERATOR:
            if (!models_moved(options).empty())
                report_line("Centre of the model: none found (no NCS operator, no --center-at): " +
                            models_moved(options) + " stays where its file puts it, its origin taken for the "
                            "particle centre\n");
            return origin;
    }
    return origin;
}

void warn_operators_off_map(const RunOptions& options, const MapData& main_map, const Matrices& matrices) {
    if (main_map.settings.average == AverageMode::ONE_UNIT || matrices.ncs_n == 0) return;
    const OperatorFitCheck check =
        check_operators_on_map(main_map, matrices.slot(matrices.map_matrix), matrices, options.threads);
    if (tracing()) {
        std::printf("Operators against map %s: %d points of the shell, %lld in the map\n", shown(main_map.file),
                    check.points, check.inside);
        for (const OperatorFit& fit : check.operators)
            std::printf("operator %d pairs %lld correlation %.4f verdict %d\n", fit.number, fit.pairs,
                        fit.correlation, static_cast<int>(fit.verdict));
    }
    if (!check.done) return;
    std::vector<int> off;
    bool outside = false, off_density = false;
    double r_low = 1.0, r_high = -1.0;
    for (const OperatorFit& fit : check.operators) {
        if (fit.verdict == OperatorFit::OUTSIDE) outside = true;
        if (fit.verdict == OperatorFit::OFF_DENSITY) {
            off_density = true;
            r_low = std::min(r_low, fit.correlation);
            r_high = std::max(r_high, fit.correlation);
        }
        if (fit.verdict == OperatorFit::OUTSIDE || fit.verdict == OperatorFit::OFF_DENSITY) off.push_back(fit.number);
    }
    if (off.empty()) return;
    const std::string shell = number_text("%.1f", check.r_begin) + "-" + number_text("%.1f", check.r_end) + " A";
    std::string text = std::string("Warning! ") + (off.size() == 1 ? "NCS operator " : "NCS operators ") +
                       number_ranges(off) + " (" + std::to_string(off.size()) + " of " +
                       std::to_string(check.operators.size()) + ") of " + shown(options.matrix_file.c_str()) +
                       (off.size() == 1 ? " does" : " do") + " not fit map " + shown(main_map.file) + ": ";
    if (off_density)
        text += "the density at the images of points of the shell " + shell + " does not follow the density at the "
                "points (correlation " + number_text("%.2f", r_low) +
                (r_high > r_low ? " to " + number_text("%.2f", r_high) : std::string()) + ", where " +
                number_text("%.1f", FIT_CORRELATION) + " or more fits)";
    if (off_density && outside) text += ", and ";
    if (outside) text += "the images of points of the shell " + shell + " in the map fall mostly outside it";
    text += ". Likely causes: ";
    if (!options.center_maps)
        text += "a map and operators in the frame of the map's box without --center; ";
    text += "operators of another frame than the map (another entry's, or a map rotated against them); the wrong "
            "matrix file. The axes, borders and copies drawn from them will be off the density\n";
    warn(text);
}

}  // namespace talvex
