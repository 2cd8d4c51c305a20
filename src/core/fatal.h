#pragma once

namespace talvex {

// Thrown to end the run with an exit status; main() turns it into the
// process status. Unwinding instead of calling exit() lets the tests and the
// fuzzers drive whole runs in one process.
struct ProcessExit {
    int code;
};

// The statuses a run ends with besides the codes of its refusals, which the
// manual lists (-h) with them.
constexpr int RUN_COMPLETE = 1;         // every page written
constexpr int RUN_COMPLETE_EXIT_ZERO = 0;  // every page written, under --exit-zero
constexpr int USAGE_ERROR = 64;         // no arguments, an unknown option, no file name
constexpr int INTERNAL_ERROR = 70;      // a stage failed in a way no check foresaw
constexpr int CONVERTER_FAILED = 69;    // ghostscript is missing or failed to make a .pdf or .png page
constexpr int OUT_OF_MEMORY = 71;       // an allocation failed where none was foreseen
constexpr int PAGE_NOT_WRITTEN = 74;    // a write to a page failed (full disk, ...)
constexpr int REPORTS_NOT_WRITTEN = 75; // standard output could not be written
// A refusal the manual lists by itself, for scripts that sort entries.
constexpr int NOT_A_ROTATION = 121;     // an NCS operator is no proper rotation

// Two refusals print codes that no process status holds; each ends the run
// with a status of its own that no other code uses (the one the code's low
// byte always gave).
constexpr int TOO_MANY_ATOMS = 999;  // a model or colour file of more atoms than -a
constexpr int TOO_MANY_ATOMS_STATUS = 231;
constexpr int TOO_MANY_AXES = 500;  // more symmetry axes than a page holds
constexpr int TOO_MANY_AXES_STATUS = 244;

// The process status a run that ended with code ends with: the code itself
// from 0 to 255.
int exit_status_of(int code);

// Prints "error code N" and ends the run with that code.
[[noreturn]] void error_exit(int code);

// Ends the run with a status but prints nothing (-h).
[[noreturn]] void quiet_exit(int code);

// The reason of a refusal. Scripts read a refusal's message on standard
// output, a person at a terminal looks at the last line of standard error:
// the message is printed on standard output as it always was, and its first
// line is kept so that the run, once it has ended, repeats it on standard
// error. A later reason replaces an earlier one.
void print_refusal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keeps the first line of text as the reason without printing it: a refusal
// whose standard output shows only the manual, or a reason that says more
// than its message on standard output.
void keep_refusal_reason(const char* text);

// The reason kept last (one line, no newline); empty when there is none.
const char* refusal_reason();
void clear_refusal_reason();

}  // namespace talvex
