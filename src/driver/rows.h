// The pixel loop of one row: the candidates of each pixel from the row
// sweep, a primary ray where anything can be met, and the background written
// as whole spans where nothing can.
#pragma once

#include <cstdint>

#include "cull/candidates.h"
#include "trace/trace.h"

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
