// The search for the distance bonds, in a molecule or across a periodic
// cell, on a grid (bond_grid.h).  A grid says
// which atoms lie near an atom, and by which translation of the cell (none
// for a molecule): each pair within bonding distance is found once, from its
// atom with the larger radius, and an atom's bonds are bounded to its
// kMostBondsPerAtom nearest.  A Space says what a pair is: two atoms, or an
// atom and an image of another.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "molecule/bond_rules.h"
#include "molecule/bonds.h"
#include "molecule/molecule.h"
#include "base/threads.h"
#include "molecule/bond_grid.h"

namespace vexil::molecule::bond_grid {

// Sorts the file's bonds (their orders with them) and removes duplicates; false when there is
// nothing for the distance rule to find (no atoms, every bond listed).
bool sort_listed(Molecule& m);

// The threads worth making for a search of `n` atoms: the runs of atoms
// are at least 4096 long.
inline int crew_size(unsigned threads, std::size_t n) {
    return static_cast<int>(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(n / 4096, 1)));
}

// Each atom's covalent radius, the largest, and the one the grid cells fit
// (common_radius).
struct Radii {
    std::vector<double> radius;
    double max = 0.0, common = 0.0;
};
Radii radii_of(const std::vector<Atom>& atoms, Crew& crew);

// Most candidates an atom's cells may hold for the grid search: beyond it
// the atoms crowd far more densely than in any structure (normal density
// gives tens), and crowded_pairs finds each atom's nearest instead.
inline constexpr std::uint64_t kCrowdedWork = 2048;

// add_distance_bonds for a cell that repeats along some direction, the pairs
// within `tolerance` over the covalent radii kept where `table` (if any) bonds
// them.
std::size_t add_periodic_bonds(Molecule& m, double tolerance, unsigned threads, const PairTable* table);

// The atoms as they lie: no translation.
struct Home {};

// The atoms of a grid cell moved by a lattice translation.
struct Image {
    double dx, dy, dz;  // t0 a + t1 b + t2 c
    int32_t t[3];
};

// The squared distance from `a` to `p` moved by the shift.  Taken from
// either end (with the opposite shift) it is the same bits: the differences
// and the translation only change sign.
template <class P, class Q>
double distance2(const P& a, const Q& p, Home) {
    const double dx = p.x - a.x, dy = p.y - a.y, dz = p.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}
template <class P, class Q>
double distance2(const P& a, const Q& p, const Image& s) {
    const double dx = (p.x - a.x) + s.dx, dy = (p.y - a.y) + s.dy, dz = (p.z - a.z) + s.dz;
    return dx * dx + dy * dy + dz * dz;
}

// Where an atom's bonded neighbours rank: nearer first, then by index, then
// by translation.
struct Rank {
    double d2;
    uint32_t j;
    int32_t t[3];
    bool operator<(const Rank& o) const {
        if (d2 != o.d2) return d2 < o.d2;
        if (j != o.j) return j < o.j;
        return std::lexicographical_compare(t, t + 3, o.t, o.t + 3);
    }
    bool operator<=(const Rank& o) const { return !(o < *this); }
};

// The pairs found from the atoms of one run, and how many there were
// before each atom's were cut to its kMostBondsPerAtom nearest.
template <class Pair>
struct Found {
    std::vector<Pair> pairs;
    std::size_t count = 0;
    bool cut = false;
};

// What the search reads of the atoms: positions (as the grid holds them),
// radii, which atoms the file lists all bonds of, and the pairs' windows
// when the rules are not the covalent ones.
struct Atoms {
    const Atom* at;
    std::size_t n;
    const std::vector<double>& radius;
    const std::vector<bool>& listed;
    const PairTable* table = nullptr;
};

// Whether atoms of radii ra and rb at squared distance d2 lie within
// bonding distance: the test most candidates fail, made first.
inline bool within_reach(double ra, double rb, double tolerance, double d2) {
    const double most = ra + rb + tolerance;
    return d2 <= most * most && d2 >= kMinDistance * kMinDistance;
}

// Whether the distance rule may bond atom a (listed or not) to atom j
// within reach at squared distance d2.
inline bool may_bond(const Atoms& m, const Atom& a, bool a_listed, uint32_t j, double d2) {
    if (a_listed && m.listed[j]) return false;
    return !m.table || m.table->bonds(a.number, m.at[j].number, d2);
}

// Visits the atoms j (with the shift of their image) within bonding distance
// of atom i, among the grid cells `reach` around it, that the distance rule
// may bond to it.  Past `most` candidates it visits no more and returns
// false: the cells are too crowded for this search.
template <class Cells, class Reach, class F>
bool bonded_near(const Atoms& m, double tolerance, const Cells& cells, std::size_t i, const Reach& reach, F&& visit,
                 std::uint64_t most = UINT64_MAX) {
    const bool a_listed = !m.listed.empty() && m.listed[i];
    const Atom& a = m.at[i];
    const double ra = m.radius[i];
    const Packed* packed = cells.bins.packed();
    const uint32_t* order = cells.bins.order();
    std::uint64_t examined = 0;
    bool crowded = false;
    // inlined into every place a grid calls it, as the loop the search is
    cells.around(i, reach, [&](std::size_t first, std::size_t last, const auto& shift) __attribute__((always_inline)) {
        if (crowded || (crowded = examined + (last - first) > most)) return;
        examined += last - first;
        for (std::size_t k = first; k < last; ++k) {
            const Packed& p = packed[k];
            const double d2 = distance2(a, p, shift);
            if (!within_reach(ra, p.r, tolerance, d2)) continue;
            const uint32_t j = order[k];
            if (may_bond(m, a, a_listed, j, d2)) visit(j, p.r, d2, shift);
        }
    });
    pairs_examined.fetch_add(examined, std::memory_order_relaxed);
    return !crowded;
}

// Each pair is tested from its atom with the larger radius (on a tie, the
// one the Space says), which looks far enough around itself for 2 r +
// tolerance.  So the cells can fit the common small atoms while a rare large
// one (an ion, a metal) looks farther, instead of making every cell larger.
// An atom keeps at most its kMostBondsPerAtom nearest of the pairs it tests,
// so that the pairs stay linear in the atoms however densely they are packed.
// With `crowded`, an atom whose cells hold more than kCrowdedWork atoms
// stops the search on every thread and sets it.
template <class Space, class Cells, class Reach>
void find_pairs(const Space& space, const Atoms& m, double tolerance, const Cells& cells, std::size_t begin,
                std::size_t end, const Reach& reach, Found<typename Space::Pair>& found, std::vector<Rank>& ranks,
                std::atomic<bool>* crowded) {
    const std::uint64_t most = crowded ? kCrowdedWork : UINT64_MAX;
    for (std::size_t i = begin; i < end; ++i) {
        const double ra = m.radius[i];
        const uint32_t self = static_cast<uint32_t>(i);
        const std::size_t mark = found.pairs.size();
        if (crowded && crowded->load(std::memory_order_relaxed)) return;
        const bool searched = bonded_near(m, tolerance, cells, i, reach(i), [&](uint32_t j, double rj, double, const auto& shift) {
            if (rj > ra || (rj == ra && !Space::after(j, shift, self))) return;
            found.pairs.push_back(Space::pair(self, j, shift));
        }, most);
        if (!searched) {
            crowded->store(true, std::memory_order_relaxed);
            return;
        }
        const std::size_t got = found.pairs.size() - mark;
        found.count += got;
        if (got <= kMostBondsPerAtom) continue;
        found.cut = true;
        ranks.clear();
        for (std::size_t k = mark; k < found.pairs.size(); ++k) ranks.push_back(space.rank(self, found.pairs[k]));
        std::nth_element(ranks.begin(), ranks.begin() + kMostBondsPerAtom, ranks.end());
        found.pairs.resize(mark);
        for (std::size_t k = 0; k < kMostBondsPerAtom; ++k) found.pairs.push_back(space.pair_of(self, ranks[k]));
    }
}

// The atoms in runs of consecutive indices, one a thread of `crew`.  A
// pair belongs to the run of its first atom: each run hands the pairs it
// found to their runs, and each run puts what it was handed in order (by
// first atom, by counting, then each atom's few), so that the runs one after
// the other are the pairs in order, the same for any count.
template <class Space, class Cells, class Reach>
Found<typename Space::Pair> find_all_pairs(const Space& space, const Atoms& m, double tolerance, const Cells& cells,
                                           const Reach& reach, Crew& crew, std::atomic<bool>* crowded) {
    const std::size_t threads = static_cast<std::size_t>(crew.size());
    using Pair = typename Space::Pair;
    // a function object, so that the sorts inline it
    constexpr auto less = [](const Pair& p, const Pair& q) { return Space::less(p, q); };
    const std::size_t n = m.n;
    const std::size_t runs = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(n / 4096, 1));
    auto first_of = [&](std::size_t r) { return n * r / runs; };
    auto run_of = [&](uint32_t a) {
        std::size_t r = static_cast<std::size_t>(a) * runs / n;  // first_of is exact up to one run
        while (r + 1 < runs && first_of(r + 1) <= a) ++r;
        while (r > 0 && first_of(r) > a) --r;
        return r;
    };
    std::vector<Found<Pair>> found(runs);
    std::vector<std::vector<std::vector<Pair>>> handed(runs, std::vector<std::vector<Pair>>(runs));
    in_parts(crew, static_cast<unsigned>(runs), [&](unsigned r) {
        std::vector<Rank> ranks;
        found[r].pairs.reserve((n / runs) * 5 / 4);
        find_pairs(space, m, tolerance, cells, first_of(r), first_of(r + 1), reach, found[r], ranks, crowded);
        if (runs == 1) {
            handed[0][0] = std::move(found[0].pairs);
            return;
        }
        for (const Pair& p : found[r].pairs) handed[r][run_of(p.a)].push_back(p);
        found[r].pairs = {};
    });
    Found<Pair> all;
    for (const auto& f : found) {
        all.count += f.count;
        all.cut = all.cut || f.cut;
    }
    if (crowded && *crowded) return all;
    std::vector<std::vector<Pair>> mine(runs);
    // Each atom's few pairs among `pairs`, already by first atom, in order.
    auto order_each = [&](std::vector<Pair>& pairs) {
        for (std::size_t k = 0, end; k < pairs.size(); k = end) {
            for (end = k + 1; end < pairs.size() && pairs[end].a == pairs[k].a;) ++end;
            if (end - k == 2) {
                if (less(pairs[k + 1], pairs[k])) std::swap(pairs[k], pairs[k + 1]);
            } else if (end - k > 2) {
                std::sort(pairs.begin() + k, pairs.begin() + end, less);
            }
        }
    };
    in_parts(crew, static_cast<unsigned>(runs), [&](unsigned q) {
        // Where each pair was found from its first atom (the atoms all
        // alike, say), the run's own pairs come by first atom already.
        std::size_t sources = 0;
        for (std::size_t r = 0; r < runs; ++r) sources += !handed[r][q].empty();
        std::vector<Pair>& own = handed[q][q];
        if (sources <= 1 && std::is_sorted(own.begin(), own.end(), [](const Pair& p, const Pair& o) { return p.a < o.a; })) {
            mine[q] = std::move(own);
            order_each(mine[q]);
            return;
        }
        const std::size_t first = first_of(q), atoms = first_of(q + 1) - first;
        std::vector<uint32_t> at(atoms + 1, 0);  // where each atom's pairs start
        for (std::size_t r = 0; r < runs; ++r)
            for (const Pair& p : handed[r][q]) ++at[p.a - first + 1];
        for (std::size_t k = 0; k < atoms; ++k) at[k + 1] += at[k];
        mine[q].resize(at[atoms]);
        std::vector<uint32_t> next(at.begin(), at.end() - 1);
        for (std::size_t r = 0; r < runs; ++r) {
            for (const Pair& p : handed[r][q]) mine[q][next[p.a - first]++] = p;
            handed[r][q] = {};
        }
        for (std::size_t k = 0; k < atoms; ++k)
            if (at[k + 1] - at[k] > 1) std::sort(mine[q].begin() + at[k], mine[q].begin() + at[k + 1], less);
    });
    if (runs == 1) {
        all.pairs = std::move(mine[0]);
        return all;
    }
    std::vector<std::size_t> at(runs + 1, 0);
    for (std::size_t q = 0; q < runs; ++q) at[q + 1] = at[q] + mine[q].size();
    all.pairs.resize(at[runs]);
    in_parts(crew, static_cast<unsigned>(runs), [&](unsigned q) {
        std::copy(mine[q].begin(), mine[q].end(), all.pairs.begin() + at[q]);
        mine[q] = {};
    });
    return all;
}

// Whether some atom has more than kMostBondsPerAtom of the pairs.
template <class Pair>
bool any_crowded(const std::vector<Pair>& pairs, std::size_t n, Crew& crew) {
    const std::size_t threads = static_cast<std::size_t>(crew.size());
    const unsigned parts = static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(n / 65536, 1)));
    if (parts == 1) {
        std::vector<uint8_t> degree(n, 0);
        for (const Pair& b : pairs)
            for (uint32_t i : {b.a, b.b})
                if (++degree[i] > kMostBondsPerAtom) return true;
        return false;
    }
    std::unique_ptr<std::atomic<uint32_t>[]> degree(new std::atomic<uint32_t>[n]);
    in_parts(crew, parts, [&](unsigned t) {
        for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) degree[i].store(0, std::memory_order_relaxed);
    });
    std::atomic<bool> crowded{false};
    const std::size_t count = pairs.size();
    in_parts(crew, parts, [&](unsigned t) {
        for (std::size_t k = count * t / parts; k < count * (t + 1) / parts && !crowded.load(std::memory_order_relaxed); ++k)
            for (uint32_t i : {pairs[k].a, pairs[k].b})
                if (degree[i].fetch_add(1, std::memory_order_relaxed) >= kMostBondsPerAtom)
                    crowded.store(true, std::memory_order_relaxed);
    });
    return crowded;
}

// Where an atom's own bound lies: the rank of its kMostBondsPerAtom-th
// nearest bonded neighbour among all it has (found from either end, looking
// `reach_all` around it), or none when it has no more than that many.
// A pair is kept when each of its atoms ranks within the other's bound.
template <class Space, class Cells, class Reach>
void keep_nearest(const Space& space, const Atoms& m, double tolerance, const Cells& cells, const Reach& reach_all,
                  Crew& crew, std::vector<typename Space::Pair>& pairs) {
    const std::size_t threads = static_cast<std::size_t>(crew.size());
    const std::size_t n = m.n;
    const Rank none{INFINITY, UINT32_MAX, {INT32_MAX, INT32_MAX, INT32_MAX}};
    std::vector<Rank> bound(n, none);
    const unsigned parts =
        static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(n / 1024, 1)));
    in_parts(crew, parts, [&](unsigned t) {
        std::vector<Rank> ranks;
        for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
            ranks.clear();
            bonded_near(m, tolerance, cells, i, reach_all(i), [&](uint32_t j, double, double d2, const auto& shift) {
                ranks.push_back(Space::rank_at(d2, j, shift));
            });
            if (ranks.size() <= kMostBondsPerAtom) continue;
            std::nth_element(ranks.begin(), ranks.begin() + (kMostBondsPerAtom - 1), ranks.end());
            bound[i] = ranks[kMostBondsPerAtom - 1];
        }
    });
    auto within = [&](const typename Space::Pair& b) {
        return space.rank(b.a, b) <= bound[b.a] && space.rank_back(b) <= bound[b.b];
    };
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const auto& b) { return !within(b); }), pairs.end());
}

// The pairs on the grid `cells`; returns how many pairs within bonding
// distance were left out by the bound on an atom's bonds.  With `crowded`,
// gives up (setting it) where the cells are too crowded for the grid.
template <class Space, class Cells, class Reach, class ReachAll>
std::size_t pairs_on(const Space& space, const Atoms& m, double tolerance, const Cells& cells, const Reach& reach,
                     const ReachAll& reach_all, Crew& crew, std::vector<typename Space::Pair>& out,
                     std::atomic<bool>* crowded = nullptr) {
    auto found = find_all_pairs(space, m, tolerance, cells, reach, crew, crowded);
    if (crowded && *crowded) return 0;
    out = std::move(found.pairs);
    if (!found.cut && !any_crowded(out, m.n, crew)) return 0;
    keep_nearest(space, m, tolerance, cells, reach_all, crew, out);
    return found.count - out.size();
}

// The pairs of a molecule (no repeating cell) whose atoms crowd too densely
// for the grid: each atom's kMostBondsPerAtom nearest found on a tree, the
// pairs each atom of which is among the other's, sorted.  Returns how many
// pairs within bonding distance that left out, or fewer where the search
// stopped at an atom's nearest (not all pairs are seen then).
std::size_t crowded_pairs(const Atoms& m, double tolerance, Crew& crew, std::vector<Bond>& out);

}  // namespace vexil::molecule::bond_grid
