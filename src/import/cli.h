// The vexil-import command, callable in-process.
#pragma once

#include <cstdio>
#include <string>

namespace vexil::import {

// Runs the command with its arguments (argv[0] is the program name).
// Returns the exit status: 0 on success or --help, 1 on any failure.
int run_import(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace vexil::import
