// The pixel loop of one row: the row sweep cuts the row into runs of pixels
// with the same candidates; a run with candidates gets a primary ray per
// pixel, one without is filled with the background as a whole span.
#pragma once

#include <cstdint>

#include "classic/cull/candidates.h"
#include "classic/trace/prepared.h"

namespace vexil {

// What one worker owns while it renders rows.
struct RowScratch {
    RowSweep sweep;
    RayScratch ray;
};

// Renders row y (0 is the first row of the file) into `out`, three bytes a
// pixel, blue first.
void render_row(const PreparedScene& p, RowScratch& scratch, int y, uint8_t* out);

}  // namespace vexil
