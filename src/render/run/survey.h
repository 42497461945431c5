// The first pass of `vexil render` over its input: every selected frame
// read for the camera the run shares (survey_frames), frames without atoms
// and an empty selection refused, the readers' notes printed.
#pragma once

#include <cstdio>

#include "render/run/frame_plan.h"
#include "render/run/input.h"
#include "render/run/settings.h"

namespace vexil::render {

// A bad frame ends the selection there (Survey::end and error); what leaves
// nothing to draw ends the run through fail().  The reading and the bonds
// found count in `stats`, when given.
// `volume`: the run's grid, framed with the atoms.
Survey survey(const Settings& o, Input& input, std::FILE* err, RunStats* stats = nullptr,
              std::shared_ptr<const VolumeRun> volume = nullptr);

}  // namespace vexil::render
