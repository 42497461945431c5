/*
 * Splits the picture into bands of rows, renders them on worker threads and writes the finished
 * rows in order. draw_bands_in_order gets two callbacks: one renders a band into its slot, the
 * other asks stop and passes that slot's rows on. Each thread index has its own scratch, whose
 * counters are added up at the end.
 */
#include "classic/driver/row_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "base/band_pipeline.h"
#include "classic/driver/rows.h"

namespace vexil {

int worker_count() {
    if (const char* text = std::getenv("VEXIL_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // The whole text must be a number of at least 1: "8x", "0" and an empty text fall through
        // to the core count, while "5000" becomes 1024.
        if (end != text && *end == '\0' && n >= 1) return n > 1024 ? 1024 : static_cast<int>(n);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    // The library returns 0 when it cannot tell the number of cores.
    return cores == 0 ? 1 : static_cast<int>(cores);
}

bool render_rows(const PreparedScene& p, int workers, const std::function<bool()>& stop,
                 const std::function<void(int, const uint8_t*, std::size_t)>& write_row, RowTotals* totals) {
    const int height = static_cast<int>(p.height);
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(p.width);
    if (height <= 0) return true;
    workers = std::max(workers, 1);
    // Bands as the other command cuts them, but at least about eight per
    // worker, so that the workers share a small picture evenly too.
    const int rows = std::clamp(height / (8 * workers), 1, band_rows_for(row_bytes));
    BandJob job;
    // Rounded up so that a short last band is kept: 400 rows in bands of 12 give 34 bands, the
    // last with rows 396 to 399.
    job.bands = (height + rows - 1) / rows;
    job.threads = workers;
    job.window = 4 * workers;
    std::vector<std::vector<uint8_t>> slots(std::min(job.window, job.bands),
                                            std::vector<uint8_t>(row_bytes * rows));
    std::vector<std::unique_ptr<RowScratch>> scratch(std::min(workers, job.bands));
    const bool complete = draw_bands_in_order(
        job,
        [&](int band, int slot, int thread) {
            // Made on a thread's first band, so an index that never got one stays null and is
            // skipped when the totals are added.
            if (!scratch[thread]) scratch[thread] = std::make_unique<RowScratch>();
            for (int y = band * rows; y < std::min(height, (band + 1) * rows); ++y)
                render_row(p, *scratch[thread], y, slots[slot].data() + (y - band * rows) * row_bytes);
        },
        [&](int band, int slot) {
            for (int y = band * rows; y < std::min(height, (band + 1) * rows); ++y) {
                if (stop()) return false;
                write_row(y, slots[slot].data() + (y - band * rows) * row_bytes, row_bytes);
            }
            return true;
        });
    if (totals)
        for (const auto& s : scratch)
            if (s) {
                totals->sphere_tests += s->ray.sphere_tests;
                totals->cylinder_tests += s->ray.cylinder_tests;
            }
    return complete;
}

}  // namespace vexil
