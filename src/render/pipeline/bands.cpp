#include "render/pipeline/bands.h"

#include <algorithm>
#include <vector>

#include "base/band_pipeline.h"

namespace vexil::render {

bool render_bands(int height, size_t row_bytes, int threads, const BandFunction& draw,
                  image::RowWriter& writer, const ProgressFunction& progress) {
    threads = std::max(1, threads);
    // A deflated band is a piece of the file: its rows must not depend on
    // the threads.
    const int band_rows = band_rows_for(row_bytes);
    BandJob job;
    job.bands = (height + band_rows - 1) / band_rows;
    job.threads = threads;
    job.window = 4 * threads;
    const int slots = std::min(job.bands, job.window);
    std::vector<std::vector<uint8_t>> rows(slots, std::vector<uint8_t>(row_bytes * band_rows));
    std::vector<image::EncodedBand> encoded(slots);
    const bool encode = writer.encodes_bands();
    auto span = [&](int band) { return std::pair{band * band_rows, std::min(height, (band + 1) * band_rows)}; };
    return draw_bands_in_order(
        job,
        [&](int band, int slot, int) {
            const auto [first, last] = span(band);
            uint8_t* out = rows[slot].data();
            draw(first, last, out);
            if (encode) encoded[slot] = writer.encode_band(out, last - first, last == height);
        },
        [&](int band, int slot) {
            const auto [first, last] = span(band);
            bool ok = true;
            if (encode) {
                ok = writer.write_band(encoded[slot]);
                encoded[slot] = {};
            } else {
                const uint8_t* data = rows[slot].data();
                for (int y = first; y < last && ok; ++y) ok = writer.write_row(data + (y - first) * row_bytes);
            }
            if (ok && progress) progress(last);
            return ok;
        });
}

}  // namespace vexil::render
