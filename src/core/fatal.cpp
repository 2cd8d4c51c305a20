#include "core/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace talvex {

namespace {

// A fixed buffer: a refusal for want of memory must not need any.
char reason[512];

}  // namespace

void error_exit(int code) {
    std::printf("error code %d\n", code);
    throw ProcessExit{code};
}

int exit_status_of(int code) {
    if (code == TOO_MANY_ATOMS) return TOO_MANY_ATOMS_STATUS;
    if (code == TOO_MANY_AXES) return TOO_MANY_AXES_STATUS;
    return code >= 0 && code <= 255 ? code : INTERNAL_ERROR;
}

void quiet_exit(int code) {
    throw ProcessExit{code};
}

void print_refusal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    std::vprintf(format, args);
    va_end(args);
    char text[sizeof reason];
    std::vsnprintf(text, sizeof text, format, again);
    va_end(again);
    keep_refusal_reason(text);
}

void keep_refusal_reason(const char* text) {
    // The first line with anything on it, without the blanks around it.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    size_t n = std::strcspn(p, "\n");
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\r')) --n;
    if (n >= sizeof reason) n = sizeof reason - 1;
    std::memmove(reason, p, n);
    reason[n] = '\0';
}

const char* refusal_reason() {
    return reason;
}

void clear_refusal_reason() {
    reason[0] = '\0';
}

}  // namespace talvex
