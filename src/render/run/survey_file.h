// The run's survey kept in a file and read back (--survey-out, --survey), so
// that each shard of a run draws its frames without reading the others:
// the numbers every picture's camera, framing and colour bar come from,
// for one input (each file's size, time and first bytes) and the settings
// that shape them.
#pragma once

#include <memory>
#include <string>

#include "render/run/frame_plan.h"
#include "render/run/settings.h"

namespace vexil::render {

// Writes `s` to --survey-out's file (a temporary name, then renamed); a
// RunError (file) when it cannot.  A survey is of a run of several frames:
// check_survey_settings refuses the rest first.
void write_survey(const Settings& o, const Survey& s);

// The survey --survey names, its decorations, tally and colour bar made
// again from the settings, with the run's grid `volume`.  A RunError
// (usage) when the file is no survey of this version, or was made for
// another input, the input as it was before it changed, or other settings.
Survey read_survey(const Settings& o, std::shared_ptr<const VolumeRun> volume);

// A usage error when --survey or --survey-out cannot be: at most one frame
// selected, or standard input.
void check_survey_settings(const Settings& o);

}  // namespace vexil::render
