// The command line: options and up to two file names into the run's
// options, each value checked as it is read, by the rows of the option table
// (command_line_options.h).
#pragma once

#include "core/run_options.h"

namespace talvex {

// Parses argv[1..argc-1] into options, which must hold the template's
// defaults; options may come before, between and after the file names.
// Every value is held against its kind and range here, before any input is
// opened. Returns 0 when every word was accepted, or 2..6 after printing the
// reason; the code also names the help section to show. No argument at all,
// an unrecognised option, a file name beyond the map and the page (beyond
// the page under -O), -h, --help and --version end the run from here.
int parse_command_line(int argc, char** argv, RunOptions& options);

}  // namespace talvex
