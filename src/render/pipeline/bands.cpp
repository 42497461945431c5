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
                  image::RowWriter& writer, const ProgressFunction& progress) {
    threads = std::max(1, threads);
    // Bands of about 64 KiB of output: small enough that threads share the
    // work evenly, large enough to deflate well on their own.
    const int band_rows = static_cast<int>(std::clamp<size_t>(65536 / std::max<size_t>(row_bytes, 1), 1, 256));
    const int bands = (height + band_rows - 1) / band_rows;
    const int window = std::min(bands, 4 * threads);
    std::vector<std::vector<uint8_t>> slots(window, std::vector<uint8_t>(row_bytes * band_rows));
    std::vector<int> ready(window, -1);  // the band a slot holds when complete
    std::vector<image::EncodedBand> encoded(window);
    const bool encode = writer.encodes_bands();

    std::mutex mutex;
    std::condition_variable changed;
    int next = 0, written = 0;
    bool stop = false;

    auto work = [&] {
        for (;;) {
            int band;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= bands || next < written + window; });
                if (stop || next >= bands) return;
                band = next++;
            }
            uint8_t* out = slots[band % window].data();
            const int first = band * band_rows, last = std::min(height, first + band_rows);
            draw(first, last, out);
            if (encode) encoded[band % window] = writer.encode_band(out, last - first, last == height);
            {
                std::lock_guard lock(mutex);
                ready[band % window] = band;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);

    bool ok = true;
    for (int band = 0; band < bands && ok; ++band) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ready[band % window] == band; });
        }
        const uint8_t* data = slots[band % window].data();
        const int first = band * band_rows, last = std::min(height, first + band_rows);
        if (encode) {
            ok = writer.write_band(encoded[band % window]);
            encoded[band % window] = {};
        } else {
            for (int y = first; y < last && ok; ++y) ok = writer.write_row(data + (y - first) * row_bytes);
        }
        {
            std::lock_guard lock(mutex);
            written = band + 1;
            if (!ok) stop = true;
        }
        changed.notify_all();
        if (progress) progress(last);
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
