#include "molecule/bonds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

#include "molecule/bond_grid.h"
#include "molecule/bond_search.h"
#include "molecule/element_data.h"
#include "molecule/elements.h"

namespace vexil::molecule {

using namespace bond_grid;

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
    const double common = common_radius(per_element, n, max_radius);
    // A dense grid while it takes at most 8 cells per atom, growing the cells
    // up to twice the fitting size for that; else sorted cells.
    const double fitting = std::max(2 * common + tolerance, kMinDistance) * kCellMargin;
    const Layout grid = lay_out(lo, hi, n, fitting);
    const Axis* ax = grid.ax;
    const double cell_size = grid.cell_size;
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
    if (grid.dense)
        dropped = bonds_on(m, radius, reach, tolerance,
                           dense_cells(m, radius, ax, static_cast<std::size_t>(grid.cells), threads), reach_all,
                           threads, found);
    else
        dropped = bonds_on(m, radius, reach, tolerance, sorted_cells(m, radius, ax), reach_all, threads, found);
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
