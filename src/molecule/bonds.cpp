#include "molecule/bonds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "molecule/element_data.h"
#include "molecule/elements.h"

namespace vexil::molecule {

namespace {

constexpr double kMinDistance = 0.4;

// The atoms ordered by grid cell, with what the distance test needs close
// together in memory.
struct Packed {
    double x, y, z, r;
};

bool bond_less(const Bond& p, const Bond& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; }
bool bond_same(const Bond& p, const Bond& q) { return p.a == q.a && p.b == q.b; }

// Cell coordinates along one axis.  The cell is at least the bond reach, so a
// bonded pair lies in the same or neighbouring cells; the clamp keeps far-out
// coordinates from overflowing and only ever merges cells, never splits them.
struct Axis {
    double lo, cell;
    int64_t count;
    int64_t of(double v) const {
        double c = std::floor((v - lo) / cell);
        return c < 0 ? 0 : c >= static_cast<double>(count) ? count - 1 : static_cast<int64_t>(c);
    }
};

constexpr int64_t kMaxCellsPerAxis = int64_t(1) << 40;

template <class Cells>
void find_pairs(const Molecule& m, const std::vector<double>& radius, double tolerance, const Cells& cells,
                std::vector<Bond>& found) {
    const std::vector<bool>& listed = m.bonds_listed;
    const bool any_listed = !listed.empty();
    const std::size_t n = m.atoms.size();
    std::vector<Bond> mine;
    for (std::size_t i = 0; i < n; ++i) {
        const Atom& a = m.atoms[i];
        const bool a_listed = any_listed && listed[i];
        const double ra = radius[i];
        mine.clear();
        cells.around(i, [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                const uint32_t j = cells.order[k];
                if (j <= i) continue;
                if (a_listed && listed[j]) continue;
                const Packed& p = cells.packed[k];
                const double dx = p.x - a.x, dy = p.y - a.y, dz = p.z - a.z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                const double reach = ra + p.r + tolerance;
                if (d2 <= reach * reach && d2 >= kMinDistance * kMinDistance)
                    mine.push_back({static_cast<uint32_t>(i), j});
            }
        });
        std::sort(mine.begin(), mine.end(), bond_less);
        found.insert(found.end(), mine.begin(), mine.end());
    }
}

// A dense grid over the bounding box: cell ranges by direct indexing.
struct DenseCells {
    Axis ax[3];
    std::vector<uint32_t> cell_of;  // per atom
    std::vector<uint32_t> start;    // per cell, plus one
    std::vector<uint32_t> order;    // atom indices by cell
    std::vector<Packed> packed;     // in the same order

    template <class F>
    void around(std::size_t i, F&& visit) const {
        const int64_t nx = ax[0].count, ny = ax[1].count, nz = ax[2].count;
        const int64_t c = cell_of[i];
        const int64_t cx = c % nx, cy = (c / nx) % ny, cz = c / (nx * ny);
        for (int64_t z = std::max<int64_t>(cz - 1, 0); z <= std::min(cz + 1, nz - 1); ++z)
            for (int64_t y = std::max<int64_t>(cy - 1, 0); y <= std::min(cy + 1, ny - 1); ++y) {
                const int64_t row = (z * ny + y) * nx;
                const int64_t x0 = std::max<int64_t>(cx - 1, 0), x1 = std::min(cx + 1, nx - 1);
                // the cells of a row are contiguous in `order`
                visit(start[row + x0], start[row + x1 + 1]);
            }
    }
};

// Sorted cell keys for a sparse or huge box, found by binary search.
struct SortedCells {
    struct Key {
        int64_t z, y, x;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> key_of;     // per atom
    std::vector<Key> keys;       // distinct, sorted
    std::vector<uint32_t> start; // per distinct key, plus one
    std::vector<uint32_t> order;
    std::vector<Packed> packed;

    template <class F>
    void around(std::size_t i, F&& visit) const {
        const Key k = key_of[i];
        for (int64_t dz = -1; dz <= 1; ++dz)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    Key q{k.z + dz, k.y + dy, k.x + dx};
                    auto it = std::lower_bound(keys.begin(), keys.end(), q);
                    if (it == keys.end() || *it != q) continue;
                    std::size_t c = static_cast<std::size_t>(it - keys.begin());
                    visit(start[c], start[c + 1]);
                }
    }
};

}  // namespace

void add_distance_bonds(Molecule& m, double tolerance) {
    const std::size_t n = m.atoms.size();
    if (!std::is_sorted(m.bonds.begin(), m.bonds.end(), bond_less)) std::sort(m.bonds.begin(), m.bonds.end(), bond_less);
    m.bonds.erase(std::unique(m.bonds.begin(), m.bonds.end(), bond_same), m.bonds.end());
    if (n < 2) return;
    if (!m.bonds_listed.empty() && std::find(m.bonds_listed.begin(), m.bonds_listed.end(), false) == m.bonds_listed.end())
        return;  // the file lists every bond

    std::vector<double> radius(n);
    double max_radius = 0;
    double lo[3] = {m.atoms[0].x, m.atoms[0].y, m.atoms[0].z}, hi[3] = {lo[0], lo[1], lo[2]};
    for (std::size_t i = 0; i < n; ++i) {
        const Atom& a = m.atoms[i];
        radius[i] = elements::properties(a.number).covalent_radius;
        max_radius = std::max(max_radius, radius[i]);
        const double v[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    const double reach = 2 * max_radius + tolerance;
    if (!(reach >= kMinDistance)) return;  // no distance can pass both bounds

    Axis ax[3];
    double cells = 1;
    for (int k = 0; k < 3; ++k) {
        const double span = hi[k] - lo[k];
        // Wide enough that rounding in (v - lo) / cell cannot move a bonded
        // pair two cells apart, and that the count fits in 64 bits.
        const double cell = std::max(reach, span / static_cast<double>(kMaxCellsPerAxis));
        ax[k] = {lo[k], cell, static_cast<int64_t>(std::floor(span / cell)) + 1};
        if (ax[k].count > kMaxCellsPerAxis) ax[k].count = kMaxCellsPerAxis;
        cells *= static_cast<double>(ax[k].count);
    }

    std::vector<Bond> found;
    found.reserve(n + n / 4);
    const double dense_limit = std::max(8.0 * static_cast<double>(n), 4096.0);
    if (cells <= dense_limit && cells < 4.0e9) {
        DenseCells g;
        std::copy(ax, ax + 3, g.ax);
        const std::size_t total = static_cast<std::size_t>(cells);
        g.cell_of.resize(n);
        g.start.assign(total + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Atom& a = m.atoms[i];
            const int64_t c = (ax[2].of(a.z) * ax[1].count + ax[1].of(a.y)) * ax[0].count + ax[0].of(a.x);
            g.cell_of[i] = static_cast<uint32_t>(c);
            ++g.start[c + 1];
        }
        for (std::size_t c = 0; c < total; ++c) g.start[c + 1] += g.start[c];
        g.order.resize(n);
        g.packed.resize(n);
        std::vector<uint32_t> fill(g.start.begin(), g.start.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const uint32_t k = fill[g.cell_of[i]]++;
            g.order[k] = static_cast<uint32_t>(i);
            g.packed[k] = {m.atoms[i].x, m.atoms[i].y, m.atoms[i].z, radius[i]};
        }
        fill = {};
        find_pairs(m, radius, tolerance, g, found);
    } else {
        SortedCells g;
        g.key_of.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Atom& a = m.atoms[i];
            g.key_of[i] = {ax[2].of(a.z), ax[1].of(a.y), ax[0].of(a.x)};
        }
        g.order.resize(n);
        for (std::size_t i = 0; i < n; ++i) g.order[i] = static_cast<uint32_t>(i);
        std::sort(g.order.begin(), g.order.end(), [&](uint32_t p, uint32_t q) {
            return g.key_of[p] != g.key_of[q] ? g.key_of[p] < g.key_of[q] : p < q;
        });
        g.packed.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const uint32_t i = g.order[k];
            if (k == 0 || g.key_of[i] != g.keys.back()) {
                g.keys.push_back(g.key_of[i]);
                g.start.push_back(static_cast<uint32_t>(k));
            }
            g.packed[k] = {m.atoms[i].x, m.atoms[i].y, m.atoms[i].z, radius[i]};
        }
        g.start.push_back(static_cast<uint32_t>(n));
        find_pairs(m, radius, tolerance, g, found);
    }

    if (m.bonds.empty()) {
        m.bonds = std::move(found);
        return;
    }
    std::vector<Bond> all;
    all.reserve(m.bonds.size() + found.size());
    std::merge(m.bonds.begin(), m.bonds.end(), found.begin(), found.end(), std::back_inserter(all), bond_less);
    all.erase(std::unique(all.begin(), all.end(), bond_same), all.end());
    m.bonds = std::move(all);
}

}  // namespace vexil::molecule
