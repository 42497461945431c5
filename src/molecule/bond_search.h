// The search for the distance bonds on a grid of cells (bond_grid.h): each
// atom's pairs among the cells around it, on several threads, and the bound
// on an atom's bonds.  Templates over the two kinds of grid.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/threads.h"
#include "molecule/bond_grid.h"
#include "molecule/bonds.h"
#include "molecule/molecule.h"

namespace vexil::molecule::bond_grid {

// Function objects rather than functions, so that the sorts inline them.
inline constexpr auto bond_less = [](const Bond& p, const Bond& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; };
inline constexpr auto bond_same = [](const Bond& p, const Bond& q) { return p.a == q.a && p.b == q.b; };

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
// before each atom's were cut to its kMostBondsPerAtom nearest.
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
// An atom keeps at most its kMostBondsPerAtom nearest of the pairs it tests, so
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

// Whether some atom has more than kMostBondsPerAtom of the pairs.
inline bool any_crowded(const std::vector<Bond>& bonds, std::size_t n) {
    std::vector<uint8_t> degree(n, 0);
    for (const Bond& b : bonds)
        for (uint32_t i : {b.a, b.b})
            if (++degree[i] > kMostBondsPerAtom) return true;
    return false;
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

}  // namespace vexil::molecule::bond_grid
