#include "molecule/bonds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

#include "base/threads.h"
#include "molecule/bond_grid.h"
#include "molecule/bond_orders.h"
#include "molecule/bond_search.h"
#include "molecule/element_data.h"
#include "molecule/elements.h"

namespace vexil::molecule {

namespace {

using bond_grid::Home;
using bond_grid::Packed;
using bond_grid::kCellMargin;
using bond_grid::kMinDistance;
using bond_grid::kReachMargin;
using bond_grid::Axis;
using bond_grid::Layout;
using bond_grid::lay_out;
using bond_grid::common_radius;

constexpr auto bond_less = [](const Bond& p, const Bond& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; };

// A molecule: a pair is two atoms, tested from the lower index on a tie.
struct Plain {
    using Pair = Bond;
    const Atom* at;

    static bool after(uint32_t j, Home, uint32_t i) { return j > i; }
    static Bond pair(uint32_t i, uint32_t j, Home) { return {std::min(i, j), std::max(i, j)}; }
    static bond_grid::Rank rank_at(double d2, uint32_t j, Home) { return {d2, j, {0, 0, 0}}; }
    static bool less(const Bond& p, const Bond& q) { return bond_less(p, q); }
    // The pair's other end, seen from its atom i, and from b.
    bond_grid::Rank rank(uint32_t i, const Bond& b) const {
        const uint32_t j = b.a == i ? b.b : b.a;
        return {bond_grid::distance2(at[i], at[j], Home{}), j, {0, 0, 0}};
    }
    bond_grid::Rank rank_back(const Bond& b) const {
        return {bond_grid::distance2(at[b.b], at[b.a], Home{}), b.a, {0, 0, 0}};
    }
    Bond pair_of(uint32_t i, const bond_grid::Rank& r) const { return pair(i, r.j, Home{}); }
};

// The bins around an atom: cubes of the grid over the atoms' bounding box.
struct Grid {
    const bond_grid::Bins& bins;

    template <class F>
    void around(std::size_t i, int64_t r, F&& visit) const {
        const bond_grid::BinKey c = bins.key(i);
        const int64_t nx = bins.count(0), ny = bins.count(1), nz = bins.count(2);
        const int64_t x0 = std::max<int64_t>(c.x - r, 0), x1 = std::min(c.x + r, nx - 1);
        for (int64_t z = std::max<int64_t>(c.z - r, 0); z <= std::min(c.z + r, nz - 1); ++z)
            for (int64_t y = std::max<int64_t>(c.y - r, 0); y <= std::min(c.y + r, ny - 1); ++y) {
                const auto [first, last] = bins.range(z, y, x0, x1);
                visit(first, last, Home{});
            }
    }
};

}  // namespace

namespace bond_grid {

bool sort_listed(Molecule& m) {
    const std::size_t n = m.atoms.size();
    sort_bonds(m.bonds, m.bond_orders);
    if (n == 0) return false;
    if (!m.bonds_listed.empty()) m.bonds_listed.resize(n, false);  // atoms added after reading list nothing
    // the file lists every bond
    return m.bonds_listed.empty() ||
           std::find(m.bonds_listed.begin(), m.bonds_listed.end(), false) != m.bonds_listed.end();
}

Radii radii_of(const std::vector<Atom>& atoms, Crew& crew) {
    const std::size_t n = atoms.size();
    Radii r;
    r.radius.resize(n);
    struct Part {
        std::size_t per_element[elements::kCount + 1] = {};
        double max = 0.0;
    };
    const unsigned parts = n < 65536 ? 1 : static_cast<unsigned>(crew.size());
    std::vector<Part> part(parts);
    in_parts(crew, parts, [&](unsigned t) {
        Part& p = part[t];
        for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
            r.radius[i] = elements::properties(atoms[i].number).covalent_radius;
            p.max = std::max(p.max, r.radius[i]);
            if (atoms[i].number >= 1 && atoms[i].number <= elements::kCount) ++p.per_element[atoms[i].number];
        }
    });
    std::size_t per_element[elements::kCount + 1] = {};
    for (const Part& p : part) {
        r.max = std::max(r.max, p.max);
        for (int z = 0; z <= elements::kCount; ++z) per_element[z] += p.per_element[z];
    }
    r.common = common_radius(per_element, n, r.max);
    return r;
}

}  // namespace bond_grid

double search_tolerance(const Molecule& m, double tolerance, const BondRules& rules) {
    return PairTable(rules, m, tolerance).reach();
}

std::size_t add_distance_bonds(Molecule& m, double tolerance, unsigned threads, const BondRules& rules) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // Rules other than the covalent one: the pairs the search finds within
    // the widest window are kept where the table bonds them.
    const PairTable table(rules, m, tolerance);
    const PairTable* windows = table.plain() ? nullptr : &table;
    tolerance = table.reach();
    if (m.cell && (m.cell->periodic[0] || m.cell->periodic[1] || m.cell->periodic[2]))
        return bond_grid::add_periodic_bonds(m, tolerance, threads, windows);
    const std::size_t n = m.atoms.size();
    if (!bond_grid::sort_listed(m) || n < 2) return 0;

    Crew crew(bond_grid::crew_size(threads, n));  // made once for every part of the search
    const bond_grid::Radii radii = bond_grid::radii_of(m.atoms, crew);
    const std::vector<double>& radius = radii.radius;
    const double max_radius = radii.max, common = radii.common;
    if (!(2 * max_radius + tolerance >= kMinDistance)) return 0;  // no distance passes both bounds
    const unsigned parts = n < 65536 ? 1 : static_cast<unsigned>(crew.size());
    double lo[3] = {m.atoms[0].x, m.atoms[0].y, m.atoms[0].z}, hi[3] = {lo[0], lo[1], lo[2]};
    {
        std::vector<std::array<double, 6>> box(parts, {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
        in_parts(crew, parts, [&](unsigned t) {
            std::array<double, 6>& b = box[t];
            for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
                const Atom& a = m.atoms[i];
                const double v[3] = {a.x, a.y, a.z};
                for (int k = 0; k < 3; ++k) b[k] = std::min(b[k], v[k]), b[k + 3] = std::max(b[k + 3], v[k]);
            }
        });
        for (const auto& b : box)
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], b[k]), hi[k] = std::max(hi[k], b[k + 3]);
    }
    // Atoms that all lie within kMinDistance of each other (a pile of
    // coincident ones) have no pair to bond: every difference is at most the
    // box's along its axis, and so is its rounding, so no pair's squared
    // distance as the search takes it reaches the box diagonal's.
    {
        const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        if (dx * dx + dy * dy + dz * dz < kMinDistance * kMinDistance) return 0;
    }

    // A dense grid while it takes at most 8 cells per atom, growing the cells
    // up to twice the fitting size for that; else sorted cells.
    const double fitting = std::max(2 * common + tolerance, kMinDistance) * kCellMargin;
    const Layout layout = lay_out(lo, hi, n, fitting);
    const Axis* ax = layout.ax;
    const double cell_size = layout.cell_size;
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
    in_parts(crew, parts, [&](unsigned t) {
        for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) reach[i] = reach_for(i, 2 * radius[i] + tolerance);
    });
    // Far enough for every bonded neighbour, found from either end.
    auto reach_all = [&](std::size_t i) -> int64_t { return reach_for(i, radius[i] + max_radius + tolerance); };
    auto reach_own = [&](std::size_t i) -> int64_t { return reach[i]; };

    const int64_t count[3] = {ax[0].count, ax[1].count, ax[2].count};
    const bond_grid::Bins bins(n, count, layout.dense, [&](std::size_t i) {
        const Atom& a = m.atoms[i];
        return bond_grid::BinKey{ax[2].of(a.z), ax[1].of(a.y), ax[0].of(a.x)};
    }, m.atoms.data(), radius, crew);
    const Grid grid{bins};
    const bond_grid::Atoms atoms{m.atoms.data(), n, radius, m.bonds_listed, windows};
    std::vector<Bond> found;
    std::atomic<bool> crowded{false};
    std::size_t dropped = bond_grid::pairs_on(Plain{m.atoms.data()}, atoms, tolerance, grid, reach_own, reach_all,
                                              crew, found, &crowded);
    if (crowded) dropped = bond_grid::crowded_pairs(atoms, tolerance, crew, found);
    merge_bonds_with_orders(m.bonds, m.bond_orders, std::move(found));
    return dropped;
}

}  // namespace vexil::molecule
