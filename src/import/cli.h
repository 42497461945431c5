// The vexil-import command, callable in-process.
#pragma once

#include <cstdio>
#include <string>

namespace vexil::import {

// Runs the command with its arguments (argv[0] is the program name).
// Returns the exit status: 0 on success or --help, 1 on any failure.
int run_import(int argc, char** argv, std::FILE* out, std::FILE* err);

// Writes text to path so that the file appears whole or not at all: through
// a temporary file beside it and a rename.  A device or pipe (/dev/stdout)
// is written directly.  Returns false with errno set on failure.
bool write_whole_file(const std::string& path, const std::string& text);

}  // namespace vexil::import
