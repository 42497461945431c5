#include "render/pipeline/bands.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vexil::render {

bool render_bands(int height, size_t row_bytes, int threads, const RowFunction& row,
                  image::RowWriter& writer, const ProgressFunction& progress) {
    const BandFunction band = [&](int first, int last, uint8_t* out) {
        for (int y = first; y < last; ++y) row(y, out + (y - first) * row_bytes);
    };
    return render_bands(height, row_bytes, threads, band, writer, progress);
}

bool render_bands(int height, size_t row_bytes, int threads, const BandFunction& draw,
                  image::RowWriter& writer, const ProgressFunction& progress, int min_draw_rows) {
    threads = std::max(1, threads);
    // Bands of about 64 KiB of output: small enough that threads share the
    // work evenly, large enough to deflate well on their own.  A draw is
    // `group` bands at once.
    const int band_rows = static_cast<int>(std::clamp<size_t>(65536 / std::max<size_t>(row_bytes, 1), 1, 256));
    const int bands = (height + band_rows - 1) / band_rows;
    const int group = std::max(1, (min_draw_rows + band_rows - 1) / band_rows);
    const int group_rows = group * band_rows;
    const int draws = (bands + group - 1) / group;
    const int window = std::min(draws, 4 * threads);
    std::vector<std::vector<uint8_t>> slots(window, std::vector<uint8_t>(row_bytes * group_rows));
    std::vector<int> ready(window, -1);  // the draw a slot holds when complete
    std::vector<std::vector<image::EncodedBand>> encoded(window, std::vector<image::EncodedBand>(group));
    const bool encode = writer.encodes_bands();

    std::mutex mutex;
    std::condition_variable changed;
    int next = 0, written = 0;
    bool stop = false;

    auto work = [&] {
        for (;;) {
            int d;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= draws || next < written + window; });
                if (stop || next >= draws) return;
                d = next++;
            }
            uint8_t* out = slots[d % window].data();
            const int first = d * group_rows, last = std::min(height, first + group_rows);
            draw(first, last, out);
            for (int b = 0; encode && first + b * band_rows < last; ++b) {
                const int top = first + b * band_rows, bottom = std::min(last, top + band_rows);
                encoded[d % window][b] =
                    writer.encode_band(out + (top - first) * row_bytes, bottom - top, bottom == height);
            }
            {
                std::lock_guard lock(mutex);
                ready[d % window] = d;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);

    bool ok = true;
    for (int d = 0; d < draws && ok; ++d) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ready[d % window] == d; });
        }
        const uint8_t* data = slots[d % window].data();
        const int first = d * group_rows, last = std::min(height, first + group_rows);
        for (int b = 0; ok && first + b * band_rows < last; ++b) {
            const int top = first + b * band_rows, bottom = std::min(last, top + band_rows);
            if (encode) {
                ok = writer.write_band(encoded[d % window][b]);
                encoded[d % window][b] = {};
            } else {
                for (int y = top; y < bottom && ok; ++y) ok = writer.write_row(data + (y - first) * row_bytes);
            }
            if (progress) progress(bottom);
        }
        {
            std::lock_guard lock(mutex);
            written = d + 1;
            if (!ok) stop = true;
        }
        changed.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (auto& t : pool) t.join();
    return ok;
}

}  // namespace vexil::render
