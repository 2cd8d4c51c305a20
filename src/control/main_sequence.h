// The run from command line to page: inputs read once, the polar grid, the
// limits report and one PostScript page per output file.
#pragma once

namespace talvex {

// Runs talvex on a command line and returns the process status: 1 after a
// complete run, 0 after -h, otherwise the code of the refusal or failure
// that ended it (core/fatal.h names those of their own, and the statuses
// of the codes above 255: exit_status_of). Nothing a stage
// throws escapes it; a refusal's reason is the last line of standard error.
int run_talvex(int argc, char** argv);

}  // namespace talvex
