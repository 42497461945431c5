/*
 * Prints text to a redirectable stream and failure causes to standard error, flushing the first so
 * that the two appear in order.
 */
#include "classic/driver/console.h"

#include <cstdarg>

namespace vexil {

std::FILE* console = stdout;

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(console, format, args);
    va_end(args);
}

void say_flush() { std::fflush(console); }

void say_cause(const char* name, const char* cause) {
    say_flush();
    std::fprintf(stderr, "vexil: %s: %s\n", name, cause);
}

}  // namespace vexil
