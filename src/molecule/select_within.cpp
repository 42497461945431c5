// `within D of SEL` on a grid of the selected atoms whose cells are at least
// D wide, so each atom looks at the 27 cells around its own.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "molecule/select.h"

namespace vexil::molecule {

namespace {

// At most this many cells per selected atom (and a few for small sets): the
// grid's memory stays linear however far apart the selected atoms lie.
constexpr double kCellsPerAtom = 8.0, kFewestCells = 64.0;
// A cell a little wider than D, so that rounding never puts a pair at the
// limit two cells apart.
constexpr double kCellMargin = 1 + 1e-9;

struct Grid {
    double lo[3], cell;
    int64_t count[3];
    std::vector<uint32_t> start;  // cell k holds order[start[k] .. start[k+1])
    std::vector<uint32_t> order;  // selected atoms by cell

    int64_t axis(double v, int k) const { return static_cast<int64_t>(std::floor((v - lo[k]) / cell)); }
    int64_t key(int64_t x, int64_t y, int64_t z) const { return (x * count[1] + y) * count[2] + z; }
};

// The cell size: D (a little more), doubled until the cells are few enough.
void size_cells(Grid& g, const double hi[3], double distance, double atoms) {
    const double extent = std::max({hi[0] - g.lo[0], hi[1] - g.lo[1], hi[2] - g.lo[2]});
    g.cell = std::max(distance * kCellMargin, (extent + 1.0) * 1e-12);
    const double most = std::max(kCellsPerAtom * atoms, kFewestCells);
    for (;;) {
        double cells = 1.0;
        for (int k = 0; k < 3; ++k) cells *= std::floor((hi[k] - g.lo[k]) / g.cell) + 1.0;
        if (cells <= most) break;
        g.cell *= 2.0;
    }
    for (int k = 0; k < 3; ++k) g.count[k] = static_cast<int64_t>(std::floor((hi[k] - g.lo[k]) / g.cell)) + 1;
}

Grid make_grid(const Molecule& m, const std::vector<bool>& selected, double distance, double hi[3]) {
    Grid g{{INFINITY, INFINITY, INFINITY}, 0.0, {1, 1, 1}, {}, {}};
    hi[0] = hi[1] = hi[2] = -INFINITY;
    std::size_t atoms = 0;
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        if (!selected[i]) continue;
        const double p[3] = {m.atoms[i].x, m.atoms[i].y, m.atoms[i].z};
        for (int k = 0; k < 3; ++k) {
            g.lo[k] = std::min(g.lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        ++atoms;
    }
    if (atoms == 0) return g;
    size_cells(g, hi, distance, static_cast<double>(atoms));
    auto cell_of = [&](const Atom& a) {
        auto clamp = [&](int64_t c, int k) { return std::clamp<int64_t>(c, 0, g.count[k] - 1); };
        return g.key(clamp(g.axis(a.x, 0), 0), clamp(g.axis(a.y, 1), 1), clamp(g.axis(a.z, 2), 2));
    };
    g.start.assign(static_cast<std::size_t>(g.count[0] * g.count[1] * g.count[2]) + 1, 0);
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (selected[i]) ++g.start[cell_of(m.atoms[i]) + 1];
    for (std::size_t k = 1; k < g.start.size(); ++k) g.start[k] += g.start[k - 1];
    g.order.resize(atoms);
    std::vector<uint32_t> fill(g.start.begin(), g.start.end() - 1);
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (selected[i]) g.order[fill[cell_of(m.atoms[i])]++] = static_cast<uint32_t>(i);
    return g;
}

// Whether a selected atom lies at most `distance` from `a`.
bool near_any(const Molecule& m, const Grid& g, const Atom& a, double distance) {
    const int64_t c[3] = {g.axis(a.x, 0), g.axis(a.y, 1), g.axis(a.z, 2)};
    const int64_t z0 = std::max<int64_t>(c[2] - 1, 0), z1 = std::min(c[2] + 1, g.count[2] - 1);
    if (z0 > z1) return false;
    for (int64_t x = std::max<int64_t>(c[0] - 1, 0); x <= std::min(c[0] + 1, g.count[0] - 1); ++x)
        for (int64_t y = std::max<int64_t>(c[1] - 1, 0); y <= std::min(c[1] + 1, g.count[1] - 1); ++y) {
            // cells z0..z1 of one row follow each other
            for (uint32_t k = g.start[g.key(x, y, z0)]; k < g.start[g.key(x, y, z1) + 1]; ++k) {
                const Atom& b = m.atoms[g.order[k]];
                const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
                if (dx * dx + dy * dy + dz * dz <= distance * distance) return true;
            }
        }
    return false;
}

}  // namespace

std::vector<bool> within(const Molecule& m, const std::vector<bool>& selected, double distance) {
    std::vector<bool> out(m.atoms.size(), false);
    double hi[3];
    const Grid g = make_grid(m, selected, distance, hi);
    if (g.order.empty()) return out;
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        const Atom& a = m.atoms[i];
        if (selected[i]) {
            out[i] = true;
            continue;
        }
        // most atoms of a large molecule lie far outside the selection's box
        if (a.x < g.lo[0] - distance || a.x > hi[0] + distance || a.y < g.lo[1] - distance ||
            a.y > hi[1] + distance || a.z < g.lo[2] - distance || a.z > hi[2] + distance)
            continue;
        out[i] = near_any(m, g, a, distance);
    }
    return out;
}

}  // namespace vexil::molecule
