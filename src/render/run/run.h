// A whole run of the command: its input read, its frames surveyed, framed
// and drawn into picture files, the notes and summary on `err`.
#pragma once

#include <cstdio>

#include "render/run/settings.h"

namespace vexil::render {

// Returns 0, or 1 when the input went bad after the frames before it were
// drawn; throws RunError (and the label and reading errors) when the run
// cannot go on.
int run_pictures(const Settings& o, std::FILE* err);

}  // namespace vexil::render
