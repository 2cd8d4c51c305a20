#include "core/warning.h"

#include <cstdio>

namespace talvex {

void warn(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
}

}  // namespace talvex
