// The grid bonds are found on: atoms sorted into bins a little wider than
// the bonds they fit, held densely (bin ranges by direct indexing) while
// that takes a few bins per atom, else as the occupied bins' sorted keys.
// Either way the atoms of a run of bins along the first axis are one range
// of the sorted atoms.  A molecule's bins are cubes over its bounding box
// (lay_out); a periodic cell's follow its vectors (periodic_bonds.cpp).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/threads.h"
#include "molecule/molecule.h"

namespace vexil::molecule::bond_grid {

// No two atoms closer than this are bonded.
inline constexpr double kMinDistance = 0.4;
// How many candidate pairs the searches have tested for distance since the
// program started, on every thread: the work of the search, for tests.
inline std::atomic<std::uint64_t> pairs_examined{0};
// A cell a little wider than the pairs it fits, and a reach that rounds up a
// little, so that rounding in the distance never puts a pair at the bonding
// limit one cell beyond the reach.
inline constexpr double kCellMargin = 1 + 2e-6, kReachMargin = 1 + 1e-6;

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

// A bin by its place along each axis, the third first.
struct BinKey {
    int64_t z, y, x;
    auto operator<=>(const BinKey&) const = default;
};

// A dense table while it takes at most 8 bins per atom (and 32-bit bin
// numbers).
inline double dense_limit(std::size_t atoms) {
    return std::min(std::max(8.0 * static_cast<double>(atoms), 4096.0), 4.0e9);
}

// The bin size for a grid that `layout(size)` lays out, returning its bin
// count: the fitting size, grown up to twice that while the bins are more
// than `limit`; the fitting size when even that is too many (sorted bins).
template <class Layout>
double bin_size(double fitting, double limit, Layout&& layout) {
    if (layout(fitting) <= limit) return fitting;
    for (double size = fitting * 1.125; size <= 2 * fitting; size *= 1.125)
        if (layout(size) <= limit) return size;
    return fitting;
}

class Bins {
  public:
    // `key(i)` is atom i's bin, each part within count[0..2] (x, y, z);
    // `dense` when the product of the counts is within dense_limit.  The
    // packed atoms take their positions from `at`.
    template <class Key>
    Bins(std::size_t n, const int64_t count[3], bool dense, const Key& key, const Atom* at,
         const std::vector<double>& radius, Crew& crew);

    BinKey key(std::size_t i) const {
        if (!dense_) return key_of_[i];
        const int64_t c = cell_of_[i];
        return {c / (count_[0] * count_[1]), (c / count_[0]) % count_[1], c % count_[0]};
    }
    // The sorted atoms of bins x0..x1 of row (z, y), all inside the grid.
    std::pair<std::size_t, std::size_t> range(int64_t z, int64_t y, int64_t x0, int64_t x1) const {
        if (dense_) {
            const std::size_t row = static_cast<std::size_t>((z * count_[1] + y) * count_[0]);
            return {start_[row + x0], start_[row + x1 + 1]};  // a row's bins are contiguous
        }
        return sorted_range(z, y, x0, x1);
    }
    int64_t count(int k) const { return count_[k]; }

    // The atom indices by bin, each bin's in index order, and the atoms
    // packed in the same order.
    const uint32_t* order() const { return order_.get(); }
    const Packed* packed() const { return packed_.get(); }

  private:
    std::pair<std::size_t, std::size_t> sorted_range(int64_t z, int64_t y, int64_t x0, int64_t x1) const;
    void sort_dense(std::size_t total, const Atom* at, const std::vector<double>& radius, unsigned parts,
                    Crew& crew);
    void sort_keys();
    void pack(const Atom* at, const std::vector<double>& radius, unsigned parts, Crew& crew);

    int64_t count_[3];
    bool dense_;
    std::size_t n_;
    // Not vectors: filled on threads without being zeroed first.
    std::unique_ptr<uint32_t[]> order_;
    std::unique_ptr<Packed[]> packed_;
    std::vector<uint32_t> cell_of_;  // dense: per atom
    std::vector<BinKey> key_of_;     // sorted: per atom
    std::vector<BinKey> keys_;       // sorted: the occupied bins
    std::unique_ptr<uint32_t[]> start_;  // per bin (dense) or occupied bin (sorted), plus one
};

template <class Key>
Bins::Bins(std::size_t n, const int64_t count[3], bool dense, const Key& key, const Atom* at,
           const std::vector<double>& radius, Crew& crew)
    : count_{count[0], count[1], count[2]}, dense_(dense), n_(n), order_(new uint32_t[n]), packed_(new Packed[n]) {
    const unsigned parts = n < 16384 ? 1 : static_cast<unsigned>(crew.size());
    if (dense) {
        cell_of_.resize(n);
        in_parts(crew, parts, [&](unsigned t) {
            for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
                const BinKey k = key(i);
                cell_of_[i] = static_cast<uint32_t>((k.z * count_[1] + k.y) * count_[0] + k.x);
            }
        });
        sort_dense(static_cast<std::size_t>(count_[0] * count_[1] * count_[2]), at, radius, parts, crew);
    } else {
        key_of_.resize(n);
        for (std::size_t i = 0; i < n; ++i) key_of_[i] = key(i);
        sort_keys();
        pack(at, radius, parts, crew);
    }
}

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

}  // namespace vexil::molecule::bond_grid
