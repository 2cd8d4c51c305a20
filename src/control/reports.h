// The reports of a run on standard output: the clock lines, the limits of
// the plot region and the ranges a stage has seen.
#pragma once

#include <string>

#include "core/ranges.h"
#include "core/polar_grid.h"
#include "core/run_options.h"

namespace talvex {

// Wall-clock time and the processor time and page faults used so far.
struct Clock {
    std::string time_text;  // ctime text, ends with a newline
    double total;
    double system;
    double user;
    long faults;
};

Clock read_clock();

// "<label> <time>CPU Time: ..." with a clock reading.
void print_clock_line(const char* label, const Clock& c);

// The plot region, the radial range of the main map (as sampled, when it
// was read) and the grid size.
void limits_report(const RunOptions& options, const MapOptions& main_map, const PolarGrid& grid);

// The density range, average and r.m.s.d. of a map's sampling.
void sampling_report(const DensityStats& density);

// The coordinate, atom radius and R ranges; the theta and phi ranges; both.
void box_range_lines(const AtomRanges& l);
void angle_range_lines(const AtomRanges& l);
void atom_range_lines(const AtomRanges& l);

}  // namespace talvex
