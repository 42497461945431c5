// Console output.  Everything the program prints goes through `say`, so that
// tests can capture it; stars of the progress bar are flushed as they appear.
#pragma once

#include <cstdio>

namespace vexil {

extern std::FILE* console;  // stdout unless a test redirects it

[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);
void say_flush();

}  // namespace vexil
