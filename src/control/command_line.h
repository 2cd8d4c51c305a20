// The command line: options and up to two positional words into the run
// parameters, each option validated as it is read.
#pragma once

#include "core/run_options.h"
#include "plot/ps_document.h"

namespace talvex {

// Parses argv[1..argc-1] into options, which must hold the template's
// defaults; options may come before, between and after the file names.
// Returns 0 when every word was accepted, or 2..6 after printing the reason;
// the code also names the help section to show. No argument at all, an
// unrecognised option, a file name beyond the map and the page (beyond the
// page under -O) and -h end the run from here.
int get_inputs(int argc, char** argv, RunOptions& options);

// What the parser cannot see word by word, once the banner is out: -N axis
// symbols brought to a size and fold the page can draw (their symbols join
// the table), -L lines clipped into the plot region, each with its warning;
// then a run that cannot be drawn (no output name, an additional map
// without a file, an empty region, a colour range no gradient can use, -Q
// with nothing to move) is refused before any file is opened. The options
// are final afterwards.
void settle_options(RunOptions& options, AxisSymbolTable& symbols);

}  // namespace talvex
