// How `vexil render` ends a run that cannot go on: the message on standard
// error with a pointer to the help, and the exit status carried out of the
// run by an exception that run_render catches.
#pragma once

#include <cstdio>
#include <string>

namespace vexil::render {

inline constexpr const char* kHelpPointer = "Run 'vexil render --help' for the options.\n";

struct Failure {
    int status;
};

// Reports `message` on `err` and throws Failure{status}.
[[noreturn]] void fail(std::FILE* err, int status, const std::string& message);

}  // namespace vexil::render
