#include "classic/driver/rows.h"

#include <algorithm>
#include <cstring>

#include "classic/shade/illumination.h"
#include "image/targa.h"

namespace vexil {

namespace {

void put(uint8_t* out, Bgr c) {
    out[0] = c.b;
    out[1] = c.g;
    out[2] = c.r;
}

// Pixels [from, to) of the row in one colour: the first written, then the
// written part copied onto the rest, doubling.
void fill(uint8_t* out, int from, int to, Bgr c) {
    if (from >= to) return;
    uint8_t* start = out + 3 * from;
    put(start, c);
    const std::size_t total = 3 * static_cast<std::size_t>(to - from);
    for (std::size_t done = 3; done < total;) {
        const std::size_t n = std::min(done, total - done);
        std::memcpy(start + done, start, n);
        done += n;
    }
}

}  // namespace

void render_row(const PreparedScene& p, RowScratch& scratch, int y, uint8_t* out) {
    const SceneTables& scene = p.scene;
    const int width = static_cast<int>(p.width);
    const int16_t row = static_cast<int16_t>(y);
    const Bgr background = pixel_bytes(scene.background);
    scratch.sweep.start_row(p.cull, y);
    int x = 0;
    while (x < width) {
        const int pattern = pixel_pattern(scene.viewer, static_cast<int16_t>(x), row);
        int run_end;
        const ObjectSet candidates = scratch.sweep.at(p.cull, x, pattern, &run_end);
        const int end = std::min(run_end, width);
        if (candidates.empty()) {
            // Nothing can be met in the run: the trace would return the
            // background.
            fill(out, x, end, background);
            x = end;
            continue;
        }
        // The pixels of the run share the candidates.
        for (; x < end; ++x) {
            const Ray ray = get_ray(scene.viewer, static_cast<int16_t>(x), row, 0);
            const Closest closest = closest_primary_hit(p, candidates, ray, scratch.ray);
            Bgr c = background;
            if (closest.object != kNoObject)
                c = pixel_bytes(get_local_cont(scene, ray, get_intersect_info(p, ray, closest)));
            put(out + 3 * x, c);
        }
    }
}

}  // namespace vexil
