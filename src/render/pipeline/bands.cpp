#include "render/pipeline/bands.h"

#include <algorithm>
#include <vector>

#include "base/band_pipeline.h"

namespace vexil::render {

bool render_bands(int height, size_t row_bytes, int threads, const BandFunction& draw,
                  image::RowWriter& writer, const ProgressFunction& progress, int min_draw_rows,
                  SharedPhases* phases) {
    threads = std::max(1, threads);
    // A deflated band is a piece of the file: its rows must not depend on
    // the threads, nor on how many are drawn at once.  A draw is `group`
    // bands.
    const int band_rows = band_rows_for(row_bytes);
    const int bands = (height + band_rows - 1) / band_rows;
    const int group = std::max(1, (min_draw_rows + band_rows - 1) / band_rows);
    const int group_rows = group * band_rows;
    BandJob job;
    job.bands = (bands + group - 1) / group;
    job.threads = threads;
    job.window = 4 * threads;
    const int slots = std::min(job.bands, job.window);
    std::vector<std::vector<uint8_t>> rows(slots, std::vector<uint8_t>(row_bytes * group_rows));
    std::vector<std::vector<image::EncodedBand>> encoded(slots, std::vector<image::EncodedBand>(group));
    const bool encode = writer.encodes_bands();
    auto span = [&](int d) { return std::pair{d * group_rows, std::min(height, (d + 1) * group_rows)}; };
    // Band b of draw d: its first row, and the row after its last.
    const auto timed = [phases](Phase phase, auto&& f) {
        if (phases) {
            phases->time(phase, f);
        } else {
            f();
        }
    };
    auto part = [&](int d, int b) {
        const int top = d * group_rows + b * band_rows;
        return std::pair{top, std::min({height, top + band_rows, span(d).second})};
    };
    return draw_bands_in_order(
        job,
        [&](int d, int slot, int) {
            const int first = span(d).first, last = span(d).second;  // named: lambdas below capture them
            uint8_t* out = rows[slot].data();
            draw(first, last, out);
            if (encode) timed(Phase::encode, [&] {
                for (int b = 0; part(d, b).first < last; ++b) {
                    const auto [top, bottom] = part(d, b);
                    encoded[slot][b] =
                        writer.encode_band(out + (top - first) * row_bytes, bottom - top, bottom == height);
                }
            });
        },
        [&](int d, int slot) {
            const int first = span(d).first, last = span(d).second;  // named: lambdas below capture them
            bool ok = true;
            for (int b = 0; ok && part(d, b).first < last; ++b) timed(Phase::write, [&] {
                const auto [top, bottom] = part(d, b);
                if (encode) {
                    ok = writer.write_band(encoded[slot][b]);
                    encoded[slot][b] = {};
                } else {
                    const uint8_t* data = rows[slot].data();
                    for (int y = top; y < bottom && ok; ++y) ok = writer.write_row(data + (y - first) * row_bytes);
                }
                if (ok && progress) progress(bottom);
            });
            return ok;
        });
}

}  // namespace vexil::render
