// The pages of a run: their names never take an input's place, and an
// existing file is moved aside, never overwritten.
#pragma once

#include <cstdio>
#include <string>

#include "core/run_options.h"

namespace talvex {

// The name of page k of a -Q run: "<word>_NNN"; page 0 is the word itself.
std::string page_name(const std::string& output_word, int k);

// Ends the run: a page name (or its backup name) longer than the limit.
[[noreturn]] void name_too_long(const std::string& name);

// Refuses a run whose page names (pages 0 to pages - 1) name an input file.
void check_outputs_apart(const RunOptions& options, const std::string& output_word, int pages);

// Opens a new output file. An existing file of that name is first moved to
// the first free name.N; nothing is ever overwritten. A character device or
// a pipe (/dev/stdout, /dev/null, a fifo) is written to as it is: moving it
// aside would take it away from everything else on the machine.
std::FILE* open_output(const std::string& name);

}  // namespace talvex
