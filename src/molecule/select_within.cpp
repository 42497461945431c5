// `within D of SEL` on a grid of the selected atoms whose cells are at least
// D wide, so each atom looks at the 27 cells around its own; across a
// periodic cell, on a grid of the selected atoms' images.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "molecule/cell.h"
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

// A grid of `sources`, every one of them selected.
Grid make_grid(const std::vector<Atom>& sources, double distance, double hi[3]) {
    Grid g{{INFINITY, INFINITY, INFINITY}, 0.0, {1, 1, 1}, {}, {}};
    hi[0] = hi[1] = hi[2] = -INFINITY;
    for (const Atom& a : sources) {
        const double p[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k) {
            g.lo[k] = std::min(g.lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    if (sources.empty()) return g;
    size_cells(g, hi, distance, static_cast<double>(sources.size()));
    auto cell_of = [&](const Atom& a) {
        auto clamp = [&](int64_t c, int k) { return std::clamp<int64_t>(c, 0, g.count[k] - 1); };
        return g.key(clamp(g.axis(a.x, 0), 0), clamp(g.axis(a.y, 1), 1), clamp(g.axis(a.z, 2), 2));
    };
    g.start.assign(static_cast<std::size_t>(g.count[0] * g.count[1] * g.count[2]) + 1, 0);
    for (const Atom& a : sources) ++g.start[cell_of(a) + 1];
    for (std::size_t k = 1; k < g.start.size(); ++k) g.start[k] += g.start[k - 1];
    g.order.resize(sources.size());
    std::vector<uint32_t> fill(g.start.begin(), g.start.end() - 1);
    for (std::size_t i = 0; i < sources.size(); ++i) g.order[fill[cell_of(sources[i])]++] = static_cast<uint32_t>(i);
    return g;
}

// Whether a source lies at most `distance` from `a`.
bool near_any(const std::vector<Atom>& sources, const Grid& g, const Atom& a, double distance) {
    const int64_t c[3] = {g.axis(a.x, 0), g.axis(a.y, 1), g.axis(a.z, 2)};
    const int64_t z0 = std::max<int64_t>(c[2] - 1, 0), z1 = std::min(c[2] + 1, g.count[2] - 1);
    if (z0 > z1) return false;
    for (int64_t x = std::max<int64_t>(c[0] - 1, 0); x <= std::min(c[0] + 1, g.count[0] - 1); ++x)
        for (int64_t y = std::max<int64_t>(c[1] - 1, 0); y <= std::min(c[1] + 1, g.count[1] - 1); ++y) {
            // cells z0..z1 of one row follow each other
            for (uint32_t k = g.start[g.key(x, y, z0)]; k < g.start[g.key(x, y, z1) + 1]; ++k) {
                const Atom& b = sources[g.order[k]];
                const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
                if (dx * dx + dy * dy + dz * dz <= distance * distance) return true;
            }
        }
    return false;
}

// Each of `atoms` (those selected aside) against the sources.
void near_sources(const std::vector<Atom>& atoms, const std::vector<Atom>& sources, const std::vector<bool>& selected,
                  double distance, std::vector<bool>& out) {
    double hi[3];
    const Grid g = make_grid(sources, distance, hi);
    if (g.order.empty()) return;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const Atom& a = atoms[i];
        if (selected[i]) {
            out[i] = true;
            continue;
        }
        // most atoms of a large molecule lie far outside the selection's box
        if (a.x < g.lo[0] - distance || a.x > hi[0] + distance || a.y < g.lo[1] - distance ||
            a.y > hi[1] + distance || a.z < g.lo[2] - distance || a.z > hi[2] + distance)
            continue;
        out[i] = near_any(sources, g, a, distance);
    }
}

bool repeats(const Molecule& m) {
    return m.cell && (m.cell->periodic[0] || m.cell->periodic[1] || m.cell->periodic[2]) && !cell_problem(*m.cell);
}

// Across the cell: every atom moved into it along its periodic directions,
// the selected ones' images around it as the sources.  No image nearer
// than the nearest counts more, and the nearest lies within half the
// periodic vectors' lengths (rounding each fractional coordinate of the
// difference) plus the difference's part along the others, so the search
// reaches no farther than that.
void within_cell(const Molecule& m, const std::vector<bool>& selected, double distance, std::vector<bool>& out) {
    const Lattice lattice(*m.cell);
    double half = 0.0, across = 0.0;
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const Atom& a : m.atoms) {
        const double p[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    const double extent = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    for (int k = 0; k < 3; ++k) {
        const Vec3& v = lattice.vector(k);
        const double length = std::hypot(v[0], v[1], v[2]);
        if (lattice.periodic(k)) half += length / 2;
        else across += extent * length / lattice.thickness(k);
    }
    const double reach = std::min(distance, half + across);
    int64_t images = 1;
    int64_t most[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        if (lattice.periodic(k)) {
            most[k] = static_cast<int64_t>(std::ceil(reach / lattice.thickness(k))) + 1;
            images *= 2 * most[k] + 1;
        }
    if (static_cast<double>(images) > kMostImages) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "a selection's 'within %g' reaches more than the %.0f images of each atom searched across a "
                      "cell this thin: a smaller distance, or --cell off",
                      distance, kMostImages);
        throw std::invalid_argument(text);
    }
    std::vector<Atom> wrapped(m.atoms.size());
    double qlo[3] = {INFINITY, INFINITY, INFINITY}, qhi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        const Atom& a = m.atoms[i];
        const Vec3 f = lattice.fractional(a.x, a.y, a.z);
        double t[3];
        for (int k = 0; k < 3; ++k) t[k] = lattice.periodic(k) ? std::floor(f[k]) : 0.0;
        const Vec3 shift = lattice.translation(t[0], t[1], t[2]);
        wrapped[i] = {a.number, a.x - shift[0], a.y - shift[1], a.z - shift[2]};
        const double p[3] = {wrapped[i].x, wrapped[i].y, wrapped[i].z};
        for (int k = 0; k < 3; ++k) qlo[k] = std::min(qlo[k], p[k]), qhi[k] = std::max(qhi[k], p[k]);
    }
    std::vector<Atom> sources;
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        if (!selected[i]) continue;
        for (int64_t u = -most[0]; u <= most[0]; ++u)
            for (int64_t v = -most[1]; v <= most[1]; ++v)
                for (int64_t w = -most[2]; w <= most[2]; ++w) {
                    const Vec3 s = lattice.translation(static_cast<double>(u), static_cast<double>(v),
                                                       static_cast<double>(w));
                    const Atom b{0, wrapped[i].x + s[0], wrapped[i].y + s[1], wrapped[i].z + s[2]};
                    if (b.x >= qlo[0] - reach && b.x <= qhi[0] + reach && b.y >= qlo[1] - reach &&
                        b.y <= qhi[1] + reach && b.z >= qlo[2] - reach && b.z <= qhi[2] + reach)
                        sources.push_back(b);
                }
    }
    near_sources(wrapped, sources, selected, reach, out);
}

}  // namespace

std::vector<bool> within(const Molecule& m, const std::vector<bool>& selected, double distance) {
    std::vector<bool> out(m.atoms.size(), false);
    if (std::find(selected.begin(), selected.end(), true) == selected.end()) return out;
    if (repeats(m)) {
        within_cell(m, selected, distance, out);
        return out;
    }
    std::vector<Atom> sources;
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (selected[i]) sources.push_back(m.atoms[i]);
    near_sources(m.atoms, sources, selected, distance, out);
    return out;
}

}  // namespace vexil::molecule
