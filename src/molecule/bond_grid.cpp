/*
 * Chooses the cells for the bond search and sorts the atoms into them. common_radius gives a
 * radius that suits nearly all atoms, and lay_out turns a fitting size into axes and decides
 * between dense and sorted cells. The matching builder must then be given those same axes. Both
 * builders leave atoms in cell order, and in index order within a cell.
 */
#include "molecule/bond_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/threads.h"
#include "molecule/element_data.h"
#include "molecule/elements.h"

namespace vexil::molecule::bond_grid {

double common_radius(const std::size_t* per_element, std::size_t n, double max_radius) {
    double common = max_radius;
    std::vector<std::pair<double, std::size_t>> by_radius;
    for (int z = 1; z <= elements::kCount; ++z)
        if (per_element[z]) by_radius.push_back({elements::properties(z).covalent_radius, per_element[z]});
    // Largest radius first. With 640 atoms up to 10 may be left out: if the largest radii have 4,
    // 5 and 3 atoms, the first two groups go (9) and the third would make 12, so its radius is
    // returned. Below 64 atoms none may be left out and max_radius stands.
    std::sort(by_radius.rbegin(), by_radius.rend());
    std::size_t left_out = 0;
    for (std::size_t k = 0; k + 1 < by_radius.size(); ++k) {
        left_out += by_radius[k].second;
        if (left_out > n / 64) break;
        common = by_radius[k + 1].first;
    }
    return common;
}

Layout lay_out(const double lo[3], const double hi[3], std::size_t n, double fitting) {
    const double dense_limit = std::min(std::max(8.0 * static_cast<double>(n), 4096.0), 4.0e9);  // 32-bit cells
    Axis ax[3];
    auto layout = [&](double size) {
        // Counted as a double, because the product of three axes can exceed 64 bits.
        double cells = 1;
        for (int k = 0; k < 3; ++k) {
            const double half_span = hi[k] / 2 - lo[k] / 2;  // finite for any finite lo, hi
            const double cell = std::max(size, half_span / static_cast<double>(kMaxCellsPerAxis / 2));
            const double first = std::floor(lo[k] / cell);
            // With lo -1, hi 5 and cell 2 the first cell is -1 and the last is 2, which makes 4
            // cells.
            const double count = std::floor(hi[k] / cell) - first + 1;
            ax[k] = {cell, first, std::min(static_cast<int64_t>(count), kMaxCellsPerAxis)};
            cells *= static_cast<double>(ax[k].count);
        }
        return cells;
    };
    double cell_size = fitting;
    double cells = layout(fitting);
    // Tries up to five larger sizes, since 1.125 to the fifth is about 1.8 and the sixth power
    // passes 2.
    for (double size = fitting * 1.125; cells > dense_limit && size <= 2 * fitting; size *= 1.125) {
        cell_size = size;
        cells = layout(size);
    }
    if (cells > dense_limit) {  // sorted cells, at the fitting size
        cell_size = fitting;
        // Each call of layout overwrites the axes, so they must be laid out again to match the
        // size returned.
        cells = layout(fitting);
    }
    return {{ax[0], ax[1], ax[2]}, cell_size, cells, cells <= dense_limit};
}

DenseCells dense_cells(const Molecule& m, const std::vector<double>& radius, const Axis ax[3], std::size_t total,
                       unsigned threads) {
    const std::size_t n = m.atoms.size();
    DenseCells g;
    std::copy(ax, ax + 3, g.ax);
    g.cell_of.resize(n);
    // The extra last entry is never counted into, so the sums below turn it into n, the end of the
    // last cell.
    g.start.assign(total + 1, 0);
    const unsigned parts = n < 16384 ? 1 : threads;
    in_parts(parts, [&](unsigned t) {
        for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
            const Atom& a = m.atoms[i];
            // x runs fastest, so a row's cells have consecutive numbers, which DenseCells::around
            // relies on. With 4 by 3 cells in x and y, the cell x 1, y 2, z 1 is (1 * 3 + 2) * 4 +
            // 1 = 21.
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
    // Cells of 2, 0 and 3 atoms give the ends 2, 2, 5, 5; filling lowers them to the beginnings 0,
    // 2, 2, 5.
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
    return g;
}

SortedCells sorted_cells(const Molecule& m, const std::vector<double>& radius, const Axis ax[3]) {
    const std::size_t n = m.atoms.size();
    SortedCells g;
    g.key_of.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Atom& a = m.atoms[i];
        // With z first and x last, the cells of one row sort next to each other.
        g.key_of[i] = {ax[2].of(a.z), ax[1].of(a.y), ax[0].of(a.x)};
    }
    g.order.resize(n);
    for (std::size_t i = 0; i < n; ++i) g.order[i] = static_cast<uint32_t>(i);
    // The index breaks ties, so the order is fully determined although std::sort is not stable.
    std::sort(g.order.begin(), g.order.end(), [&](uint32_t p, uint32_t q) {
        return g.key_of[p] != g.key_of[q] ? g.key_of[p] < g.key_of[q] : p < q;
    });
    g.packed.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const uint32_t i = g.order[k];
        // A change of key opens a new cell; the test for k == 0 keeps back() off an empty list.
        if (k == 0 || g.key_of[i] != g.keys.back()) {
            g.keys.push_back(g.key_of[i]);
            g.start.push_back(static_cast<uint32_t>(k));
        }
        g.packed[k] = {m.atoms[i].x, m.atoms[i].y, m.atoms[i].z, radius[i]};
    }
    // Closes the last cell: cells of 2 and 3 atoms give 0, 2, 5.
    g.start.push_back(static_cast<uint32_t>(n));
    return g;
}

}  // namespace vexil::molecule::bond_grid
