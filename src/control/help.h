// The program's manual: banner, synopsis, the six option sections (the
// entries of the option table, command_line_options.h) and the tail with
// the exit statuses, the example matrix file and usage examples.
#pragma once

#include <string>

namespace talvex {

// What the manual shows: the whole of it, the banner and synopsis, or the
// banner, synopsis and one option section. The values of the sections are
// also the exit codes of the refusals they cover.
enum class HelpSection {
    WHOLE = 0,
    SYNOPSIS = 1,
    PLOT_REGION = 2,   // section 1: the polar grid and the region
    MAPS = 3,          // section 2: the maps
    PDB = 4,           // section 3: the atomic model
    MAP_AND_PDB = 5,   // section 4: colours, axes, matrices
    ADDITIONAL = 6,    // section 5: the user's marks and the rest
    BANNER = 7,        // the banner alone, at the start of a run
    LONG_OPTIONS = 8,  // section 6: the long options, shown with section 5
};

void help(const std::string& version, const std::string& last_modified, HelpSection section);

// The section of a refusal code 2..6 (any other: the synopsis).
HelpSection section_of_code(int code);

}  // namespace talvex
