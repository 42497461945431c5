// The grid of a run, read once before its frames are drawn: the field each
// frame's scene gets, and what the summary line says of it.
#pragma once

#include <memory>
#include <string>

#include "base/run_stats.h"
#include "render/run/settings.h"
#include "render/scene/field.h"
#include "volume/grid.h"

namespace vexil::render {

struct VolumeRun {
    FieldSpec params;
    std::string summary;  // ", iso +0.02,-0.02 on orbital 12 (80 x 80 x 80 points)"
    // Points of the molecule's space the framing takes in: the corners of
    // the box of the points inside a level (a grid that repeats is framed
    // by its cell).
    std::vector<Vec> frame_points;
};

// The file whose grid the run draws: --volume, else the input when it is
// a grid file; empty when there is none.
std::string volume_path(const Settings& o);

// Reads the grid the settings ask for and works out its levels; null when
// they ask for none.  What is wrong ends the run (RunError): bad input, a
// file that cannot be read, a surface asked of no grid (usage).
// `given`: the grid to draw, instead of a file's (the Python module's
// arrays).  The reading counts in `stats`' read phase, when given.
std::shared_ptr<const VolumeRun> load_volume(const Settings& o, int threads,
                                             std::shared_ptr<const volume::Grid> given = nullptr,
                                             RunStats* stats = nullptr);

}  // namespace vexil::render
