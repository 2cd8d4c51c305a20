#include "control/verbose.h"

namespace talvex {

int verbose = 1;

}  // namespace talvex
