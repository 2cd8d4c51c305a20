// The program's manual: banner, synopsis, the five option sections and the
// tail with the example matrix file and usage examples.
#pragma once

#include <string>

namespace talvex {

// mode 0: everything; 1: banner and synopsis; 2..6: banner, synopsis and
// section mode-1; 7: banner only; any other: banner, synopsis and tail.
void help(const std::string& version, const std::string& last_modified, int mode);

}  // namespace talvex
