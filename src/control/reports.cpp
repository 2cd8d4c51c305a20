#include "control/reports.h"

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace talvex {

namespace {

double seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

}  // namespace

Clock read_clock() {
    Clock c;
    const std::time_t now = std::time(nullptr);
    const char* text = std::ctime(&now);
    c.time_text = text != nullptr ? text : "\n";
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    c.system = seconds(self.ru_stime) + seconds(children.ru_stime);
    c.user = seconds(self.ru_utime) + seconds(children.ru_utime);
    c.total = c.system + c.user;
    c.faults = self.ru_majflt + children.ru_majflt;
    return c;
}

void print_clock_line(const char* label, const Clock& c) {
    std::printf("%s %sCPU Time: %fs System: %fs User: %fs Page Fault: %d\n", label, c.time_text.c_str(), c.total,
                c.system, c.user, static_cast<int>(c.faults));
}

void limits_report(const RunOptions& options, const MapOptions& map, const PolarGrid& grid) {
    std::printf("*******************   Limitation   *******************\n");
    if (options.atom_x_min != -UNSET) std::printf("x_min is : %f\n", options.atom_x_min);
    if (options.atom_x_max != UNSET) std::printf("x_max is : %f\n", options.atom_x_max);
    if (options.atom_y_min != -UNSET) std::printf("y_min is : %f\n", options.atom_y_min);
    if (options.atom_y_max != UNSET) std::printf("y_max is : %f\n", options.atom_y_max);
    if (options.atom_z_min != -UNSET) std::printf("z_min is : %f\n", options.atom_z_min);
    if (options.atom_z_max != UNSET) std::printf("z_max is : %f\n", options.atom_z_max);
    if (map.begR > 0) std::printf("begR is     : %f\n", map.begR);
    if (map.endR < UNSET) std::printf("endR is     : %f\n", map.endR);
    std::printf("delta_R     : %f\n", map.delta_R);
    std::printf("begPhi is   : %f\n", options.begPhi);
    std::printf("endPhi is   : %f\n", options.endPhi);
    std::printf("begTheta is : %f\n", options.begTheta);
    std::printf("endTheta is : %f\n", options.endTheta);
    if (options.region_x_min != -UNSET) std::printf("The X min limit is : %f\n", options.region_x_min);
    if (options.region_x_max != UNSET) std::printf("The X max limit is : %f\n", options.region_x_max);
    if (options.region_y_min != -UNSET) std::printf("The Y min limit is : %f\n", options.region_y_min);
    if (options.region_y_max != UNSET) std::printf("The Y max limit is : %f\n", options.region_y_max);
    if (options.region_z_min != -UNSET) std::printf("The Z min limit is : %f\n", options.region_z_min);
    if (options.region_z_max != UNSET) std::printf("The Z max limit is : %f\n", options.region_z_max);
    std::printf("Angle Step size        : %f\n", options.delta_angle);
    std::printf("Number of Phi          : %d\n", grid.num_phi());
    std::printf("Number of Theta        : %d\n", grid.num_theta());
}

void sampling_report(const DensityStats& density) {
    std::printf("Output electron density map in the limit range:\n");
    std::printf("Density Range: %8.3f - %8.3f\n", density.min, density.max);
    std::printf("Density Averge: %8.3f\n", density.average);
    std::printf("Density R.M.S.D.: %8.3f\n", density.rmsd);
}

// The ranges of the atoms a stage has seen, as the reports print them.
void box_range_lines(const AtomRanges& l) {
    std::printf("X range: %8.3f - %8.3f\nY range: %8.3f - %8.3f\nZ range: %8.3f - %8.3f\n", l.x_low, l.x_high, l.y_low,
                l.y_high, l.z_low, l.z_high);
    std::printf("Atom Radius Range: %8.3f - %8.3f\n", l.radius_low, l.radius_high);
    std::printf("R range: %8.3f - %8.3f\n", l.R_low, l.R_high);
}

void angle_range_lines(const AtomRanges& l) {
    std::printf("Theta range: %6.2f - %6.2f\n", l.theta_low, l.theta_high);
    std::printf("Phi   range: %6.2f - %6.2f\n", l.phi_low, l.phi_high);
}

void atom_range_lines(const AtomRanges& l) {
    box_range_lines(l);
    angle_range_lines(l);
}

}  // namespace talvex
