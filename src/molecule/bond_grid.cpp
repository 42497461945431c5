/*
 * Chooses the grid for a bond search and sorts the atoms into its bins. common_radius finds a
 * radius that covers nearly all atoms, and lay_out turns a bin size into three axes and tells
 * whether a dense table is affordable. Bins are then filled by counting (sort_dense) or by sorting
 * keys (sort_keys, with pack copying the atoms once order_ is set). Either way start_ has one
 * closing entry, so that a bin's atoms end where the next bin's begin.
 */
#include "molecule/bond_grid.h"

#include <algorithm>

#include "molecule/element_data.h"
#include "molecule/elements.h"

namespace vexil::molecule::bond_grid {

double common_radius(const std::size_t* per_element, std::size_t n, double max_radius) {
    double common = max_radius;
    std::vector<std::pair<double, std::size_t>> by_radius;
    for (int z = 1; z <= elements::kCount; ++z)
        if (per_element[z]) by_radius.push_back({elements::properties(z).covalent_radius, per_element[z]});
    std::sort(by_radius.rbegin(), by_radius.rend());
    std::size_t left_out = 0;
    // Drops the largest radii while their atoms together are at most n / 64. With 6400 atoms, 40
    // of radius 2.0, 50 of 1.5 and the rest of 0.8, the sums 40 and 90 stay within 100 and the
    // result is 0.8. Below 64 atoms the allowance is 0; the smallest radius is never dropped.
    for (std::size_t k = 0; k + 1 < by_radius.size(); ++k) {
        left_out += by_radius[k].second;
        if (left_out > n / 64) break;
        common = by_radius[k + 1].first;
    }
    return common;
}

Layout lay_out(const double lo[3], const double hi[3], std::size_t n, double fitting) {
    Axis ax[3];
    auto layout = [&](double size) {
        double cells = 1;
        for (int k = 0; k < 3; ++k) {
            const double half_span = hi[k] / 2 - lo[k] / 2;  // finite for any finite lo, hi
            // An axis too long for `size` gets larger cells of its own, which bounds its count.
            const double cell = std::max(size, half_span / static_cast<double>(kMaxCellsPerAxis / 2));
            const double first = std::floor(lo[k] / cell);
            // Both end cells count: lo -1, hi 5 and cell 2 give cells -1 to 2, so 4. This extra
            // one can exceed the maximum, hence the clip below.
            const double count = std::floor(hi[k] / cell) - first + 1;
            ax[k] = {cell, first, std::min(static_cast<int64_t>(count), kMaxCellsPerAxis)};
            cells *= static_cast<double>(ax[k].count);
        }
        return cells;
    };
    const double limit = dense_limit(n);
    const double cell_size = bin_size(fitting, limit, layout);
    // layout() overwrites ax at each call, and bin_size may return a size other than the last it
    // tried. This call makes ax match the chosen size.
    const double cells = layout(cell_size);
    return {{ax[0], ax[1], ax[2]}, cell_size, cells, cells <= limit};
}

// Each part owns a range of bins and passes over all atoms for the ones in
// them: no two threads touch one bin.  start[c] counts bin c, then becomes
// its end (each part sums its own bins, after the parts before it); the
// atoms, taken last to first, fill each bin from its end, so that the bin
// holds them in index order and start[c] ends at its beginning.
void Bins::sort_dense(std::size_t total, const Atom* at, const std::vector<double>& radius, unsigned parts,
                      Crew& crew) {
    const std::size_t n = cell_of_.size();
    // The array starts uninitialised; each part zeroes its own bins in the first pass.
    start_ = std::unique_ptr<uint32_t[]>(new uint32_t[total + 1]);
    uint32_t* start = start_.get();
    start[total] = static_cast<uint32_t>(n);
    auto bins_of = [&](unsigned t) { return std::pair{total * t / parts, total * (t + 1) / parts}; };
    std::vector<std::size_t> before(parts + 1, 0);
    in_parts(crew, parts, [&](unsigned t) {
        const auto [first, last] = bins_of(t);
        std::fill(start + first, start + last, 0u);
        for (std::size_t i = 0; i < n; ++i)
            if (cell_of_[i] >= first && cell_of_[i] < last) ++start[cell_of_[i]];
        for (std::size_t c = first; c < last; ++c) before[t + 1] += start[c];
    });
    // Turns the parts' atom counts into the number of atoms in all earlier parts, where each
    // part's sums start.
    for (unsigned t = 0; t < parts; ++t) before[t + 1] += before[t];
    in_parts(crew, parts, [&](unsigned t) {
        const auto [first, last] = bins_of(t);
        uint32_t sum = static_cast<uint32_t>(before[t]);
        for (std::size_t c = first; c < last; ++c) start[c] = sum += start[c];
    });
    in_parts(crew, parts, [&](unsigned t) {
        const auto [first, last] = bins_of(t);
        // For atoms in bins 1, 0, 1 the ends are 1 and 3. Going backwards, atom 2 takes slot 2,
        // atom 1 slot 0 and atom 0 slot 1, leaving starts 0 and 1.
        for (std::size_t i = n; i-- > 0;) {
            const uint32_t c = cell_of_[i];
            if (c < first || c >= last) continue;
            const uint32_t k = --start[c];
            order_[k] = static_cast<uint32_t>(i);
            packed_[k] = {at[i].x, at[i].y, at[i].z, radius[i]};
        }
    });
}

void Bins::sort_keys() {
    const std::size_t n = key_of_.size();
    for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
    // std::sort is not stable, so equal keys are ordered by atom index, as sort_dense leaves them.
    std::sort(order_.get(), order_.get() + n, [&](uint32_t p, uint32_t q) {
        return key_of_[p] != key_of_[q] ? key_of_[p] < key_of_[q] : p < q;
    });
    std::vector<uint32_t> starts;
    for (std::size_t k = 0; k < n; ++k) {
        const BinKey& key = key_of_[order_[k]];
        if (k == 0 || key != keys_.back()) {
            keys_.push_back(key);
            starts.push_back(static_cast<uint32_t>(k));
        }
    }
    starts.push_back(static_cast<uint32_t>(n));
    start_ = std::unique_ptr<uint32_t[]>(new uint32_t[starts.size()]);
    std::copy(starts.begin(), starts.end(), start_.get());
}

void Bins::pack(const Atom* at, const std::vector<double>& radius, unsigned parts, Crew& crew) {
    const std::size_t n = n_;
    in_parts(crew, parts, [&](unsigned t) {
        // Each part writes its own slots, so no locking is needed: 10 atoms in 4 parts split at 2,
        // 5 and 7.
        for (std::size_t k = n * t / parts; k < n * (t + 1) / parts; ++k) {
            const Atom& a = at[order_[k]];
            packed_[k] = {a.x, a.y, a.z, radius[order_[k]]};
        }
    });
}

std::pair<std::size_t, std::size_t> Bins::sorted_range(int64_t z, int64_t y, int64_t x0, int64_t x1) const {
    // Keys sort by z, y, then x, so a row's run is contiguous. With bins 2, 5 and 9 occupied,
    // asking for 3 to 5 finds bin 5 alone. If none is occupied both bounds agree and the range is
    // empty; past the last key, the closing entry is read.
    const auto first = std::lower_bound(keys_.begin(), keys_.end(), BinKey{z, y, x0});
    const auto last = std::lower_bound(first, keys_.end(), BinKey{z, y, x1 + 1});
    return {start_[first - keys_.begin()], start_[last - keys_.begin()]};
}

}  // namespace vexil::molecule::bond_grid
