#pragma once

namespace talvex {

// Thrown to end the run with an exit status; main() turns it into the
// process status. Unwinding instead of calling exit() lets the tests and the
// fuzzers drive whole runs in one process.
struct ProcessExit {
    int code;
};

// Prints "error code N" and ends the run with that code.
[[noreturn]] void error_exit(int code);

// Ends the run with a status but prints nothing (-h).
[[noreturn]] void quiet_exit(int code);

}  // namespace talvex
