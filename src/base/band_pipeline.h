// A picture drawn in bands of rows on several threads and handed over in
// order: each band is drawn into a slot of a window of bands in flight, and
// the calling thread hands the bands to the writer one after the other, so
// that the output, and everything said as bands are written, is the same
// for any number of threads.  The calling thread draws bands itself while
// the next one to hand over is not done.
#pragma once

#include <cstddef>
#include <functional>

namespace vexil {

struct BandJob {
    int bands = 0;    // bands 0 .. bands - 1
    int threads = 1;  // wanted, the calling thread counted
    int window = 1;   // slots: bands drawn ahead of the one handed over, at most
};

// Draws band `band` into slot `slot` (band % window); `thread` < threads
// tells which thread draws it, for scratch of its own.
using DrawBand = std::function<void(int band, int slot, int thread)>;
// Hands band `band` over from its slot, on the calling thread; false stops
// the run (no later band is handed over).
using HandBand = std::function<bool(int band, int slot)>;

// Runs the job; false when `hand` said stop.  What `draw` or `hand` throws
// stops the run and is rethrown here once every thread has stopped.
bool draw_bands_in_order(const BandJob& job, const DrawBand& draw, const HandBand& hand);

// The rows of a band of about 64 KiB of output: small enough that threads
// share the work evenly, large enough to deflate well on their own.
int band_rows_for(std::size_t row_bytes);

}  // namespace vexil
