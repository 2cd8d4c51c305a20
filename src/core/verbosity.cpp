#include "core/verbosity.h"

namespace talvex {

int verbose = REPORTS;

}  // namespace talvex
