// The atoms of a bond search sorted into the bins of a grid: a dense table
// while the grid has at most a few bins per atom, else the occupied bins'
// keys, sorted and searched.  Either way the atoms of a run of bins along
// the first axis are one range of the sorted atoms.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <utility>
#include <vector>

#include "molecule/bond_search.h"

namespace vexil::molecule::search {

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
    Bins(std::size_t n, const int64_t count[3], bool dense, const Key& key, const std::vector<Atom>& at,
         const std::vector<double>& radius, unsigned threads);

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

    std::vector<uint32_t> order;  // atom indices by bin, each bin's in index order
    std::vector<Packed> packed;   // in the same order

  private:
    std::pair<std::size_t, std::size_t> sorted_range(int64_t z, int64_t y, int64_t x0, int64_t x1) const;
    void sort_dense(std::size_t total, const std::vector<Atom>& at, const std::vector<double>& radius,
                    unsigned parts);
    void sort_keys();
    void pack(const std::vector<Atom>& at, const std::vector<double>& radius, unsigned parts);

    int64_t count_[3];
    bool dense_;
    std::vector<uint32_t> cell_of_;  // dense: per atom
    std::vector<BinKey> key_of_;     // sorted: per atom
    std::vector<BinKey> keys_;       // sorted: the occupied bins
    std::vector<uint32_t> start_;    // per bin (dense) or occupied bin (sorted), plus one
};

template <class Key>
Bins::Bins(std::size_t n, const int64_t count[3], bool dense, const Key& key, const std::vector<Atom>& at,
           const std::vector<double>& radius, unsigned threads)
    : count_{count[0], count[1], count[2]}, dense_(dense) {
    const unsigned parts = n < 16384 ? 1 : threads;
    if (dense) {
        cell_of_.resize(n);
        in_parts(parts, [&](unsigned t) {
            for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
                const BinKey k = key(i);
                cell_of_[i] = static_cast<uint32_t>((k.z * count_[1] + k.y) * count_[0] + k.x);
            }
        });
        sort_dense(static_cast<std::size_t>(count_[0] * count_[1] * count_[2]), at, radius, parts);
    } else {
        key_of_.resize(n);
        for (std::size_t i = 0; i < n; ++i) key_of_[i] = key(i);
        sort_keys();
        pack(at, radius, parts);
    }
}

}  // namespace vexil::molecule::search
