// CCP4 and MRC maps, through gemmi's reader (kept to this file): the map's
// bytes are read whole, once the header shows they fit the file, then its
// axes put in x, y, z order.  A map of the whole cell repeats with it.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <gemmi/ccp4.hpp>

#include "molecule/read.h"
#include "volume/readers.h"

namespace vexil::volume {

namespace {

// Turns a CCP4 or MRC map into a Grid in two steps: the header's counts, mode and lengths are
// checked against the byte bound first, and only then are the remaining bytes read and given to
// gemmi, which puts the axes in order. Steps, origin and values are taken from gemmi's map after
// that. word() reads header word w, counted from 1, so word 4 starts at byte 12, and reverses its
// bytes on request.
int32_t word(const std::string& head, int w, bool swap) {
    uint32_t u;
    std::memcpy(&u, head.data() + 4 * (w - 1), 4);
    if (swap) u = __builtin_bswap32(u);
    int32_t v;
    std::memcpy(&v, &u, 4);
    return v;
}

}  // namespace

Grid read_ccp4_grid(std::istream& in, const std::string& name, uint64_t most_bytes) {
    const auto fail = [&](const std::string& what) -> void { throw molecule::InputError(name, 0, what); };
    std::string data(1024, '\0');
    in.read(data.data(), 1024);
    if (in.gcount() < 1024) fail("the file ends inside the map's 1024-byte header");
    if (data.compare(208, 4, "MAP ") != 0) fail("not a CCP4 or MRC map: no \"MAP \" at byte 209");
    // This byte tells the byte order: 0x11 has word() reverse each word, without which a count of
    // 100 would read as 1677721600.
    const bool swap = static_cast<unsigned char>(data[212]) == 0x11;
    int64_t n[3];
    for (int k = 0; k < 3; ++k) n[k] = word(data, 1 + k, swap);
    const int mode = word(data, 4, swap);
    const int64_t extended = word(data, 24, swap);
    const int64_t bytes = mode == 0 ? 1 : mode == 1 || mode == 6 ? 2 : mode == 2 ? 4 : -1;
    if (bytes < 0) fail("map mode " + std::to_string(mode) + " is not read: modes 0, 1, 2 and 6 are");
    // Has to come before the casts to unsigned below, where a negative count would turn into a
    // huge one.
    for (int k = 0; k < 3; ++k)
        if (n[k] < 2) fail("the map has " + std::to_string(n[k]) + " points along an axis: it needs at least 2");
    if (extended < 0 || extended > (int64_t(1) << 30)) fail("the extended header's length is out of range");
    const uint64_t points = uint64_t(n[0]) * uint64_t(n[1]) * uint64_t(n[2]);
    if (points > kMostPoints) fail("the map has more than " + std::to_string(kMostPoints) + " points");
    // A 100 x 100 x 100 map of mode 2 without an extended header needs 1024 + 4000000 = 4001024
    // bytes. The comparison comes before the resize, so a claim beyond the bound allocates
    // nothing.
    const uint64_t need = 1024 + uint64_t(extended) + points * uint64_t(bytes);
    if (need > most_bytes) fail("the header announces " + std::to_string(need) + " bytes, more than the file holds");
    data.resize(need);
    in.read(data.data() + 1024, static_cast<std::streamsize>(need - 1024));
    if (static_cast<uint64_t>(in.gcount()) != need - 1024)
        fail("the file ends before the " + std::to_string(points) + " values its header announces");
    gemmi::Ccp4<float> map;
    try {
        map.read_ccp4_from_memory(data.data(), data.size(), name);
        data = std::string();
        map.setup(NAN, gemmi::MapSetup::ReorderOnly);
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
    Grid g;
    const auto& cell = map.grid.unit_cell;
    const std::array<int, 3> sampling = map.header_3i32(8), start = map.header_3i32(5);
    g.n = {static_cast<uint32_t>(map.grid.nu), static_cast<uint32_t>(map.grid.nv), static_cast<uint32_t>(map.grid.nw)};
    for (int k = 0; k < 3; ++k) {
        // Column k of the matrix is cell edge k, so a 50 Å edge sampled 100 times gives steps of
        // 0.5 Å. The sampling divides it rather than the map's own count, since a map may cover
        // only part of the cell.
        const double s = sampling[k] > 0 ? sampling[k] : g.n[k];
        for (int c = 0; c < 3; ++c) g.step[k][c] = cell.orth.mat[c][k] / s;
    }
    // The first point: the start in grid units, and an MRC file's origin.
    for (int c = 0; c < 3; ++c) {
        g.origin[c] = map.header_float(50 + c);
        // A start of -10 at steps of 0.5 Å shifts the first point by -5 Å along that axis.
        for (int k = 0; k < 3; ++k) g.origin[c] += start[k] * g.step[k][c];
    }
    g.periodic = map.full_cell();
    g.what = "map";
    const std::string problem = grid_problem(g);
    if (!problem.empty()) fail(problem);
    for (float v : map.grid.data)
        if (!std::isfinite(v)) fail("the map holds a value that is not a finite number");
    // Moved without reordering: gemmi keeps u fastest, as Grid keeps i.
    g.values = std::move(map.grid.data);
    return g;
}

}  // namespace vexil::volume
