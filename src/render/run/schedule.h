// The second pass of a `vexil render` run over several frames: the frames
// of the plan, each drawn as it is read, small ones several at a time.
#pragma once

#include <cstdio>

#include "render/run/frame_plan.h"
#include "render/run/input.h"
#include "render/run/settings.h"
#include "render/run/run_plan.h"

namespace vexil::render {

// Draws the frames `plan` names (reading the first selected one too when
// --bonds first needs its bonds); returns how many were drawn, and adds the
// seconds spent reading and finding bonds to `reading`.  A frame that has
// gone bad since the first pass ends the run through fail(), after the
// pictures already traced are written.  The phases count in `stats`, when
// given.
long draw_frames(const Settings& o, const RunPlan& plan, const Survey& s, Input& input, int threads, std::FILE* err,
                 double& reading, RunStats* stats = nullptr);

}  // namespace vexil::render
