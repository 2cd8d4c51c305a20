#pragma once

namespace talvex {

// Process-wide verbosity: 0 quiet, 1 reports and clock lines, 2 density table
// and matrices, 3 per-record dumps, 99 algorithm traces.
extern int verbose;

}  // namespace talvex
