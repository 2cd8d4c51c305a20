#include "core/warning.h"

#include <cstdio>

namespace talvex {

namespace {

bool reports_on_standard_error = false;

}  // namespace

void warn(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!reports_on_standard_error) std::fputs(text.c_str(), stderr);
}

void set_reports_on_standard_error(bool on) {
    reports_on_standard_error = on;
}

}  // namespace talvex
