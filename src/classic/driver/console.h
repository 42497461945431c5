// Console output.  Everything the program prints goes through `say`, so that
// tests can capture it; stars of the progress bar are flushed as they appear.
#pragma once

#include <cstdio>

namespace vexil {

extern std::FILE* console;  // stdout unless a test redirects it

[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);
void say_flush();

// The system's cause of a failure the console has just reported, on standard
// error: the console's own texts stay as they are.
void say_cause(const char* name, const char* cause);

}  // namespace vexil
