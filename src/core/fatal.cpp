#include "core/fatal.h"

#include <cstdio>

namespace talvex {

void error_exit(int code) {
    std::printf("error code %d\n", code);
    throw ProcessExit{code};
}

void quiet_exit(int code) {
    throw ProcessExit{code};
}

}  // namespace talvex
