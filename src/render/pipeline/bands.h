// Rows rendered on several threads and handed to the writer in order
// (base/band_pipeline.h): the picture is cut into bands of rows; at most a
// fixed number of bands are in flight, so memory does not grow with the
// picture.
#pragma once

#include <cstdint>
#include <functional>

#include "base/run_stats.h"
#include "image/row_writer.h"

namespace vexil::render {

// Renders rows first .. last - 1 into a buffer of their bytes, one after the
// other: a band drawn at once, for work that spans rows.
using BandFunction = std::function<void(int first, int last, uint8_t* out)>;
// Told the number of rows written so far.
using ProgressFunction = std::function<void(int rows_done)>;

// Renders `height` rows of `row_bytes` each on `threads` threads and writes
// them in order; false as soon as a write fails (the remaining rows are
// not rendered).  The band function is called on at least `min_draw_rows`
// rows at a time, several bands, for work that pays for each call; each
// band is still encoded and written on its own, so the bytes stay the same.
// The encoding and writing count in `phases`, when given.
bool render_bands(int height, size_t row_bytes, int threads, const BandFunction& band,
                  image::RowWriter& writer, const ProgressFunction& progress, int min_draw_rows = 1,
                  SharedPhases* phases = nullptr);

}  // namespace vexil::render
