// What the command line's words cannot show one at a time, settled once the
// banner is out and before any file is opened.
#pragma once

#include "core/run_options.h"
#include "plot/ps_document.h"

namespace talvex {

// -N axis symbols brought to a size and fold the page can draw (their
// symbols join the table), -L lines clipped into the plot region, each with
// its warning; then a run that cannot be drawn (no output name, an
// additional map without a file, an empty region, a colour range no gradient
// can use, -Q with nothing to move) is refused. The options are final
// afterwards.
void settle_options(RunOptions& options, AxisSymbolTable& symbols);

}  // namespace talvex
