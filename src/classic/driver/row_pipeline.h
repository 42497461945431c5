// Rows in parallel: workers render bands of rows into a bounded window of
// band buffers (base/band_pipeline.h), and the calling thread hands the
// finished rows to the writer one at a time in file order, so that the
// output, and everything printed as rows are written, is the same for any
// number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "classic/trace/prepared.h"

namespace vexil {

// The number of workers: VEXIL_THREADS when it holds a whole number from 1
// up, else every core the machine reports.
int worker_count();

struct RowTotals {
    uint64_t sphere_tests = 0;
    uint64_t cylinder_tests = 0;
};

// Renders every row of the picture with `workers` workers (1: on the calling
// thread alone) and calls `write_row(y, bytes, size)` for y = 0, 1, ... in
// order on the calling thread.  `stop` is asked on the calling thread before
// each row is written; once it says yes no further row is written and false
// is returned.
bool render_rows(const PreparedScene& p, int workers, const std::function<bool()>& stop,
                 const std::function<void(int, const uint8_t*, std::size_t)>& write_row, RowTotals* totals);

}  // namespace vexil
