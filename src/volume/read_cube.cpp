// A cube file's grid: its values run with the last axis fastest, all the
// orbitals listed for one point before the next point's.
#include <algorithm>

#include "molecule/cube_header.h"
#include "volume/grid_text.h"
#include "volume/readers.h"

namespace vexil::volume {

// Reads one value per point of a cube file into a Grid. read_cube_grid() takes the header, settles
// which of each point's values to keep, and has check_and_size() refuse a bad geometry or more
// values than the file can hold before the array is allocated and zeroed. The numbers then go
// through GridText, whose threads place them straight into that array, and only blank lines may
// follow them.
void check_and_size(Grid& g, const std::string& name, long line, uint64_t values, uint64_t most_values) {
    const std::string problem = grid_problem(g);
    if (!problem.empty()) throw molecule::InputError(name, line, problem);
    if (values > most_values)
        throw molecule::InputError(name, line,
                                   "the header announces " + std::to_string(values) +
                                       " values, more than the file can hold: a grid that does not fit the file");
    g.values.assign(g.points(), 0.0f);
}

Grid read_cube_grid(std::istream& in, const std::string& name, const VolumeOptions& options, uint64_t most_values) {
    molecule::Lines lines(in, name);
    const molecule::CubeHeader h = molecule::read_cube_header(lines, nullptr);
    Grid g;
    for (int k = 0; k < 3; ++k) {
        if (h.counts[k] > UINT32_MAX)
            throw molecule::InputError(name, h.counts_line + k, "too many points along the axis");
        g.n[k] = static_cast<uint32_t>(h.counts[k]);
        g.step[k] = h.step[k];
    }
    g.origin = h.origin;
    uint64_t pick = 0;  // which of a point's values is drawn
    if (!h.orbitals.empty()) {
        g.orbital = true;
        if (options.orbital) {
            const auto at = std::find(h.orbitals.begin(), h.orbitals.end(), *options.orbital);
            if (at == h.orbitals.end()) {
                std::string listed;
                for (int o : h.orbitals) listed += (listed.empty() ? "" : ", ") + std::to_string(o);
                throw molecule::InputError(
                    name, 0, "the file holds no orbital " + std::to_string(*options.orbital) + ": it holds " + listed);
            }
            pick = static_cast<uint64_t>(at - h.orbitals.begin());
        }
        g.what = "orbital " + std::to_string(h.orbitals[pick]);
    } else if (options.orbital) {
        throw molecule::InputError(name, 0, "the file lists no orbitals: --orbital needs a cube file that does");
    }
    const uint64_t per = static_cast<uint64_t>(h.values_per_point);
    const uint64_t points = uint64_t(h.counts[0]) * uint64_t(h.counts[1]) * uint64_t(h.counts[2]);
    // The division tests for a product above 2^62 without forming it, and such a count becomes
    // UINT64_MAX, beyond the largest bound read_volume() works out for a cube. `per` has to be at
    // least 1 here.
    const uint64_t values = points > (uint64_t(1) << 62) / per ? UINT64_MAX : points * per;
    check_and_size(g, name, h.counts_line, values, most_values);
    if (!lines.can_take()) throw molecule::InputError(name, lines.number(), "the cube's header reads on");
    // Goes on in the same stream with the header's line count, so the stream must stand just after
    // the header for numbers and error lines to be right.
    GridText text(in, name, lines.number(), options.threads);
    const uint64_t nz = g.n[2], ny = g.n[1], nx = g.n[0];
    float* out = g.values.data();
    text.numbers(values, "values", [&](uint64_t r, float v) {
        // With nx, ny, nz = 2, 3, 4, per = 2 and pick = 1, r = 35 is kept: p = 17, so k = 1, j =
        // 1, i = 1, and the value goes to out[9]. Each r kept has an element of its own, so the
        // threads need no lock.
        if (r % per != pick) return;
        const uint64_t p = r / per;  // (i ny + j) nz + k
        const uint64_t k = p % nz, j = (p / nz) % ny, i = p / (nz * ny);
        out[i + nx * (j + ny * k)] = v;
    });
    std::string rest;
    while (text.next(rest))
        if (!molecule::trim(rest).empty())
            text.fail(text.line(),
                      "the file goes on after the " + std::to_string(values) + " values its header announces");
    return g;
}

}  // namespace vexil::volume
