// The grid the distance bonds are found on: atoms sorted into cubic cells
// a little wider than the bonds they fit, held densely (cell ranges by
// direct indexing) while that takes a few cells per atom, else as sorted
// keys; both visit the atoms of the cells around an atom row by row.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "molecule/molecule.h"

namespace vexil::molecule::bond_grid {

// No two atoms closer than this are bonded.
inline constexpr double kMinDistance = 0.4;

// The atoms ordered by grid cell, with what the distance test needs close
// together in memory.
struct Packed {
    double x, y, z, r;
};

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
inline constexpr int64_t kMaxCellsPerAxis = int64_t(1) << 50;
// A cell a little wider than the pairs it fits, and a reach that rounds up a
// little, so that rounding in the distance never puts a pair at the bonding
// limit one cell beyond the reach.
inline constexpr double kCellMargin = 1 + 2e-6, kReachMargin = 1 + 1e-6;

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

// The cell size and the cells over the box lo..hi of `n` atoms: the cells
// just fit pairs `fitting` apart, or up to twice that for a dense grid of
// at most 8 cells per atom; else sorted cells at the fitting size.
struct Layout {
    Axis ax[3];
    double cell_size;
    double cells;  // their count
    bool dense;
};
Layout lay_out(const double lo[3], const double hi[3], std::size_t n, double fitting);

// The radius the cells fit the pairs of: that of all but the largest atoms,
// at most 1 in 64 of the `n`.  `per_element`: the atoms of each element,
// by atomic number.
double common_radius(const std::size_t* per_element, std::size_t n, double max_radius);

// The atoms of `m` (with their radii) on the dense grid of the axes `ax`,
// of `total` cells.
DenseCells dense_cells(const Molecule& m, const std::vector<double>& radius, const Axis ax[3], std::size_t total,
                       unsigned threads);
// The atoms of `m` (with their radii) in sorted cells on the axes `ax`.
SortedCells sorted_cells(const Molecule& m, const std::vector<double>& radius, const Axis ax[3]);

}  // namespace vexil::molecule::bond_grid
