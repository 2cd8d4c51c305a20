// Warnings a user must see even when standard output goes to a log: an input
// that is not what it was taken for, an option that cannot take effect.
#pragma once

#include <string>

namespace talvex {

// Prints the text (a whole line or more) on standard output, in its place
// among the reports, and on standard error.
void warn(const std::string& text);

// Standard output is standard error while the page goes down the run's own
// standard output: a warning is printed once.
void set_reports_on_standard_error(bool on);

}  // namespace talvex
