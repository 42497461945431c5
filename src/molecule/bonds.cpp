#include "molecule/bonds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

#include "molecule/element_data.h"
#include "molecule/parallel.h"
#include "molecule/elements.h"

namespace vexil::molecule {

namespace {

constexpr double kMinDistance = 0.4;

// The atoms ordered by grid cell, with what the distance test needs close
// together in memory.
struct Packed {
    double x, y, z, r;
};

// Function objects rather than functions, so that the sorts inline them.
constexpr auto bond_less = [](const Bond& p, const Bond& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; };
constexpr auto bond_same = [](const Bond& p, const Bond& q) { return p.a == q.a && p.b == q.b; };

// Cell coordinates along one axis, counted from the one of the lowest atom.
// Cells are cut at multiples of the cell size from the origin rather than from
// the lowest atom, so that a cell number carries the rounding of v / cell
// alone, small where v is, however far away other atoms are.  The clamp only
// ever merges cells, never splits them, so neighbours stay neighbours.
struct Axis {
    double cell, first;  // first: the lowest atom's cell, floor(lo / cell)
    int64_t count;
    int64_t of(double v) const {
        double c = std::floor(v / cell) - first;
        return c < 0 ? 0 : c >= static_cast<double>(count) ? count - 1 : static_cast<int64_t>(c);
    }
};

// At most 2^50 cells along an axis, so that cell numbers and their
// neighbours' stay far inside 64 bits.
constexpr int64_t kMaxCellsPerAxis = int64_t(1) << 50;
// A cell a little wider than the pairs it fits, and a reach that rounds up a
// little, so that rounding in the distance never puts a pair at the bonding
// limit one cell beyond the reach.
constexpr double kCellMargin = 1 + 2e-6, kReachMargin = 1 + 1e-6;

// The squared distance of two atoms (`p` an Atom or its Packed copy).
// Taken from either end it is the same bits: the differences only change sign.
template <class P>
double distance2(const Atom& a, const P& p) {
    const double dx = p.x - a.x, dy = p.y - a.y, dz = p.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

// Where an atom's bonded neighbours rank: nearer first, then by index.
struct Rank {
    double d2;
    uint32_t j;
    bool operator<(const Rank& o) const { return d2 != o.d2 ? d2 < o.d2 : j < o.j; }
    bool operator<=(const Rank& o) const { return !(o < *this); }
};

// The pairs found from the atoms of one run, and how many there were
// before each atom's were cut to its kMostBonds nearest.
struct Found {
    std::vector<Bond> bonds;
    std::size_t pairs = 0;
    bool cut = false;
};

// Visits the atoms j within bonding distance of atom i, among the cells
// `reach` around it, that the distance rule may bond to it.
template <class Cells, class F>
void bonded_near(const Molecule& m, const std::vector<double>& radius, double tolerance, const Cells& cells,
                 std::size_t i, int64_t reach, F&& visit) {
    const std::vector<bool>& listed = m.bonds_listed;
    const bool a_listed = !listed.empty() && listed[i];
    const Atom& a = m.atoms[i];
    const double ra = radius[i];
    cells.around(i, reach, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            // the distance first: most candidates fail it
            const Packed& p = cells.packed[k];
            const double d2 = distance2(a, p);
            const double most = ra + p.r + tolerance;
            if (d2 > most * most || d2 < kMinDistance * kMinDistance) continue;
            const uint32_t j = cells.order[k];
            if (j == i || (a_listed && listed[j])) continue;
            visit(j, p.r, d2);
        }
    });
}

// Each pair is tested from its atom with the larger radius (the lower index
// on a tie), which looks `reach` cells around itself: enough for 2 r +
// tolerance.  So the cells can fit the common small atoms while a rare large
// one (an ion, a metal) looks farther, instead of making every cell larger.
// An atom keeps at most its kMostBonds nearest of the pairs it tests, so
// that the pairs stay linear in the atoms however densely they are packed.
template <class Cells>
void find_pairs(const Molecule& m, const std::vector<double>& radius, const std::vector<uint8_t>& reach,
                double tolerance, const Cells& cells, std::size_t begin, std::size_t end, Found& found,
                std::vector<Rank>& ranks) {
    for (std::size_t i = begin; i < end; ++i) {
        const double ra = radius[i];
        const std::size_t mark = found.bonds.size();
        bonded_near(m, radius, tolerance, cells, i, reach[i], [&](uint32_t j, double rj, double) {
            if (rj > ra || (rj == ra && j <= i)) return;
            found.bonds.push_back({std::min(static_cast<uint32_t>(i), j), std::max(static_cast<uint32_t>(i), j)});
        });
        const std::size_t got = found.bonds.size() - mark;
        found.pairs += got;
        if (got <= kMostBondsPerAtom) continue;
        found.cut = true;
        ranks.clear();
        for (std::size_t k = mark; k < found.bonds.size(); ++k) {
            const Bond& b = found.bonds[k];
            const uint32_t j = b.a == i ? b.b : b.a;
            ranks.push_back({distance2(m.atoms[i], m.atoms[j]), j});
        }
        std::nth_element(ranks.begin(), ranks.begin() + kMostBondsPerAtom, ranks.end());
        found.bonds.resize(mark);
        for (std::size_t k = 0; k < kMostBondsPerAtom; ++k) {
            const uint32_t j = ranks[k].j;
            found.bonds.push_back({std::min(static_cast<uint32_t>(i), j), std::max(static_cast<uint32_t>(i), j)});
        }
    }
}

// The atoms in `threads` runs of consecutive indices, one thread each; the
// pairs are sorted afterwards, so the result is the same for any count.
template <class Cells>
Found find_all_pairs(const Molecule& m, const std::vector<double>& radius, const std::vector<uint8_t>& reach,
                     double tolerance, const Cells& cells, unsigned threads) {
    const std::size_t n = m.atoms.size();
    const std::size_t runs = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(n / 4096, 1));
    std::vector<Found> found(runs);
    auto run = [&](unsigned r) {
        std::vector<Rank> ranks;
        found[r].bonds.reserve((n / runs) * 5 / 4);
        find_pairs(m, radius, reach, tolerance, cells, n * r / runs, n * (r + 1) / runs, found[r], ranks);
        std::sort(found[r].bonds.begin(), found[r].bonds.end(), bond_less);
    };
    in_parts(static_cast<unsigned>(runs), run);
    Found all;
    for (const Found& f : found) {
        all.pairs += f.pairs;
        all.cut = all.cut || f.cut;
    }
    if (runs == 1) {
        all.bonds = std::move(found[0].bonds);
        return all;
    }
    std::size_t total = 0;
    for (const Found& f : found) total += f.bonds.size();
    all.bonds.reserve(total);
    std::vector<std::size_t> ends;
    for (Found& f : found) {
        all.bonds.insert(all.bonds.end(), f.bonds.begin(), f.bonds.end());
        ends.push_back(all.bonds.size());
        f.bonds = {};
    }
    // merge neighbouring sorted runs pairwise until one is left
    std::vector<Bond>& b = all.bonds;
    for (std::size_t width = 1; width < runs; width *= 2)
        for (std::size_t r = 0; r + width < runs; r += 2 * width) {
            const std::size_t first = r == 0 ? 0 : ends[r - 1];
            const std::size_t middle = ends[r + width - 1], last = ends[std::min(r + 2 * width, runs) - 1];
            std::inplace_merge(b.begin() + first, b.begin() + middle, b.begin() + last, bond_less);
        }
    return all;
}

// Whether some atom has more than kMostBondsPerAtom of the pairs.
bool any_crowded(const std::vector<Bond>& bonds, std::size_t n) {
    std::vector<uint8_t> degree(n, 0);
    for (const Bond& b : bonds)
        for (uint32_t i : {b.a, b.b})
            if (++degree[i] > kMostBondsPerAtom) return true;
    return false;
}

// Where an atom's own bound lies: the rank of its kMostBondsPerAtom-th
// nearest bonded neighbour among all it has (found from either end, looking
// `reach` cells around it), or none when it has no more than that many.
// A pair is kept when each of its atoms ranks within the other's bound.
template <class Cells, class Reach>
void keep_nearest(const Molecule& m, const std::vector<double>& radius, double tolerance, const Cells& cells,
                  const Reach& reach, unsigned threads, std::vector<Bond>& bonds) {
    const std::size_t n = m.atoms.size();
    constexpr Rank kNone{INFINITY, UINT32_MAX};
    std::vector<Rank> bound(n, kNone);
    const unsigned parts =
        static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(n / 1024, 1)));
    in_parts(parts, [&](unsigned t) {
        std::vector<Rank> ranks;
        for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
            ranks.clear();
            bonded_near(m, radius, tolerance, cells, i, reach(i), [&](uint32_t j, double, double d2) {
                ranks.push_back({d2, j});
            });
            if (ranks.size() <= kMostBondsPerAtom) continue;
            std::nth_element(ranks.begin(), ranks.begin() + (kMostBondsPerAtom - 1), ranks.end());
            bound[i] = ranks[kMostBondsPerAtom - 1];
        }
    });
    auto within = [&](const Bond& b) {
        const double d2 = distance2(m.atoms[b.a], m.atoms[b.b]);
        return Rank{d2, b.b} <= bound[b.a] && Rank{d2, b.a} <= bound[b.b];
    };
    bonds.erase(std::remove_if(bonds.begin(), bonds.end(), [&](const Bond& b) { return !within(b); }), bonds.end());
}

// The distance bonds on the grid `cells`; returns how many pairs within
// bonding distance were left out by the bound on an atom's bonds.
template <class Cells, class Reach>
std::size_t bonds_on(const Molecule& m, const std::vector<double>& radius, const std::vector<uint8_t>& reach,
                     double tolerance, const Cells& cells, const Reach& reach_all, unsigned threads,
                     std::vector<Bond>& out) {
    Found found = find_all_pairs(m, radius, reach, tolerance, cells, threads);
    out = std::move(found.bonds);
    if (!found.cut && !any_crowded(out, m.atoms.size())) return 0;
    keep_nearest(m, radius, tolerance, cells, reach_all, threads, out);
    return found.pairs - out.size();
}

// A dense grid over the bounding box: cell ranges by direct indexing.
struct DenseCells {
    Axis ax[3];
    std::vector<uint32_t> cell_of;  // per atom
    std::vector<uint32_t> start;    // per cell, plus one
    std::vector<uint32_t> order;    // atom indices by cell
    std::vector<Packed> packed;     // in the same order

    template <class F>
    void around(std::size_t i, int64_t r, F&& visit) const {
        const int64_t nx = ax[0].count, ny = ax[1].count, nz = ax[2].count;
        const int64_t c = cell_of[i];
        const int64_t cx = c % nx, cy = (c / nx) % ny, cz = c / (nx * ny);
        const int64_t x0 = std::max<int64_t>(cx - r, 0), x1 = std::min(cx + r, nx - 1);
        for (int64_t z = std::max<int64_t>(cz - r, 0); z <= std::min(cz + r, nz - 1); ++z)
            for (int64_t y = std::max<int64_t>(cy - r, 0); y <= std::min(cy + r, ny - 1); ++y) {
                const int64_t row = (z * ny + y) * nx;
                visit(start[row + x0], start[row + x1 + 1]);  // a row's cells are contiguous
            }
    }
};

// Sorted cell keys for a sparse or huge box, found by binary search.
struct SortedCells {
    struct Key {
        int64_t z, y, x;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> key_of;      // per atom
    std::vector<Key> keys;        // distinct, sorted
    std::vector<uint32_t> start;  // per distinct key, plus one
    std::vector<uint32_t> order;
    std::vector<Packed> packed;

    template <class F>
    void around(std::size_t i, int64_t r, F&& visit) const {
        const Key k = key_of[i];
        for (int64_t dz = -r; dz <= r; ++dz)
            for (int64_t dy = -r; dy <= r; ++dy) {
                // the cells of one row in x are neighbours in `keys`
                auto it = std::lower_bound(keys.begin(), keys.end(), Key{k.z + dz, k.y + dy, k.x - r});
                for (; it != keys.end() && it->z == k.z + dz && it->y == k.y + dy && it->x <= k.x + r; ++it) {
                    const std::size_t c = static_cast<std::size_t>(it - keys.begin());
                    visit(start[c], start[c + 1]);
                }
            }
    }
};

}  // namespace

std::size_t add_distance_bonds(Molecule& m, double tolerance, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t n = m.atoms.size();
    if (!std::is_sorted(m.bonds.begin(), m.bonds.end(), bond_less)) std::sort(m.bonds.begin(), m.bonds.end(), bond_less);
    m.bonds.erase(std::unique(m.bonds.begin(), m.bonds.end(), bond_same), m.bonds.end());
    if (n < 2) return 0;
    if (!m.bonds_listed.empty()) m.bonds_listed.resize(n, false);  // atoms added after reading list nothing
    if (!m.bonds_listed.empty() && std::find(m.bonds_listed.begin(), m.bonds_listed.end(), false) == m.bonds_listed.end())
        return 0;  // the file lists every bond

    std::vector<double> radius(n);
    double lo[3] = {m.atoms[0].x, m.atoms[0].y, m.atoms[0].z}, hi[3] = {lo[0], lo[1], lo[2]};
    std::size_t per_element[elements::kCount + 1] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const Atom& a = m.atoms[i];
        radius[i] = elements::properties(a.number).covalent_radius;
        if (a.number >= 1 && a.number <= elements::kCount) ++per_element[a.number];
        const double v[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    const double max_radius = *std::max_element(radius.begin(), radius.end());
    if (!(2 * max_radius + tolerance >= kMinDistance)) return 0;  // no distance passes both bounds

    // The cell fits the pairs of all but the largest atoms, at most 1 in 64.
    double common = max_radius;
    {
        std::vector<std::pair<double, std::size_t>> by_radius;
        for (int z = 1; z <= elements::kCount; ++z)
            if (per_element[z]) by_radius.push_back({elements::properties(z).covalent_radius, per_element[z]});
        std::sort(by_radius.rbegin(), by_radius.rend());
        std::size_t left_out = 0;
        for (std::size_t k = 0; k + 1 < by_radius.size(); ++k) {
            left_out += by_radius[k].second;
            if (left_out > n / 64) break;
            common = by_radius[k + 1].first;
        }
    }
    // A dense grid while it takes at most 8 cells per atom, growing the cells
    // up to twice the fitting size for that; else sorted cells.
    const double fitting = std::max(2 * common + tolerance, kMinDistance) * kCellMargin;
    const double dense_limit = std::min(std::max(8.0 * static_cast<double>(n), 4096.0), 4.0e9);  // 32-bit cells
    Axis ax[3];
    auto layout = [&](double size) {
        double cells = 1;
        for (int k = 0; k < 3; ++k) {
            const double half_span = hi[k] / 2 - lo[k] / 2;  // finite for any finite lo, hi
            const double cell = std::max(size, half_span / static_cast<double>(kMaxCellsPerAxis / 2));
            const double first = std::floor(lo[k] / cell);
            const double count = std::floor(hi[k] / cell) - first + 1;
            ax[k] = {cell, first, std::min(static_cast<int64_t>(count), kMaxCellsPerAxis)};
            cells *= static_cast<double>(ax[k].count);
        }
        return cells;
    };
    double cell_size = fitting;
    double cells = layout(fitting);
    for (double size = fitting * 1.125; cells > dense_limit && size <= 2 * fitting; size *= 1.125) {
        cell_size = size;
        cells = layout(size);
    }
    if (cells > dense_limit) {  // sorted cells, at the fitting size
        cell_size = fitting;
        cells = layout(fitting);
    }
    // v / cell is off by a few units in its last place, for an atom and for
    // its partner: nothing for the coordinates of molecules, a cell or so
    // 10^15 Å from the origin, where the reach grows to make up.  (Past about
    // 10^17 Å, where the reach stops growing, doubles are too coarse for
    // two atoms to lie a bond apart.)
    // The cells around atom i that hold every atom within `span` of it.
    auto reach_for = [&](std::size_t i, double span) {
        const Atom& a = m.atoms[i];
        const double drift = std::max({std::fabs(a.x) / ax[0].cell, std::fabs(a.y) / ax[1].cell,
                                       std::fabs(a.z) / ax[2].cell}) * 0x1p-48;
        return static_cast<uint8_t>(std::clamp(std::ceil(span / cell_size * kReachMargin + drift), 1.0, 255.0));
    };
    std::vector<uint8_t> reach(n);
    for (std::size_t i = 0; i < n; ++i) reach[i] = reach_for(i, 2 * radius[i] + tolerance);
    // Far enough for every bonded neighbour, found from either end.
    auto reach_all = [&](std::size_t i) -> int64_t { return reach_for(i, radius[i] + max_radius + tolerance); };
    std::size_t dropped = 0;

    std::vector<Bond> found;
    if (cells <= dense_limit) {
        DenseCells g;
        std::copy(ax, ax + 3, g.ax);
        const std::size_t total = static_cast<std::size_t>(cells);
        g.cell_of.resize(n);
        g.start.assign(total + 1, 0);
        const unsigned parts = n < 16384 ? 1 : threads;
        in_parts(parts, [&](unsigned t) {
            for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
                const Atom& a = m.atoms[i];
                g.cell_of[i] = static_cast<uint32_t>(
                    (ax[2].of(a.z) * ax[1].count + ax[1].of(a.y)) * ax[0].count + ax[0].of(a.x));
            }
        });
        // Each part owns a range of cells and passes over all atoms for the
        // ones in them: no two threads touch one cell.  start[c] counts cell
        // c, then becomes its end; the atoms, taken last to first, fill each
        // cell from its end, so that the cell holds them in index order and
        // start[c] ends at its beginning.
        auto cells_of = [&](unsigned t) { return std::pair{total * t / parts, total * (t + 1) / parts}; };
        in_parts(parts, [&](unsigned t) {
            const auto [first, last] = cells_of(t);
            for (std::size_t i = 0; i < n; ++i)
                if (g.cell_of[i] >= first && g.cell_of[i] < last) ++g.start[g.cell_of[i]];
        });
        for (std::size_t c = 1; c <= total; ++c) g.start[c] += g.start[c - 1];
        g.order.resize(n);
        g.packed.resize(n);
        in_parts(parts, [&](unsigned t) {
            const auto [first, last] = cells_of(t);
            for (std::size_t i = n; i-- > 0;) {
                const uint32_t c = g.cell_of[i];
                if (c < first || c >= last) continue;
                const uint32_t k = --g.start[c];
                g.order[k] = static_cast<uint32_t>(i);
                g.packed[k] = {m.atoms[i].x, m.atoms[i].y, m.atoms[i].z, radius[i]};
            }
        });
        dropped = bonds_on(m, radius, reach, tolerance, g, reach_all, threads, found);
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
        dropped = bonds_on(m, radius, reach, tolerance, g, reach_all, threads, found);
    }
    if (m.bonds.empty()) {
        m.bonds = std::move(found);
        return dropped;
    }
    std::vector<Bond> all;
    all.reserve(m.bonds.size() + found.size());
    std::merge(m.bonds.begin(), m.bonds.end(), found.begin(), found.end(), std::back_inserter(all), bond_less);
    all.erase(std::unique(all.begin(), all.end(), bond_same), all.end());
    m.bonds = std::move(all);
    return dropped;
}

}  // namespace vexil::molecule
