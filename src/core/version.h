#pragma once

// The program's version, shown by the banner, the information block of every
// page and --version. CMake reads its project version from this line, so the
// package and the man page carry the same number.
#define TALVEX_VERSION "4.2"
