// `vexil render`: a molecule file to a picture in one command.
#pragma once

#include <cstdio>

namespace vexil::render {

// argv[0] is "render".  Returns the exit status: 0, 1 for bad input or a
// failed write, 2 for a usage error.
int run_render(int argc, char** argv, std::FILE* out, std::FILE* err);

// argv[0] is "concat": joins the segments of a sharded movie.  Returns 0,
// 1 when they cannot be joined, 2 for a usage error.
int run_concat(int argc, char** argv, std::FILE* out, std::FILE* err);

// The overview of the program's commands, for `vexil --help`.
void print_overview(std::FILE* out);
void print_version(std::FILE* out);

}  // namespace vexil::render
