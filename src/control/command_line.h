// The command line: options and up to two positional words into the run
// parameters, each option validated as it is read.
#pragma once

#include "control/run_params.h"

namespace talvex {

// Parses argv[1..argc-1] into params, which must hold the template's
// defaults. Returns 0 when every word was accepted, or 2..6 after printing
// the reason; the code also names the help section to show. No argument at
// all, an unrecognised option and -h end the run from here.
int get_inputs(int argc, char** argv, RunParams& params);

}  // namespace talvex
