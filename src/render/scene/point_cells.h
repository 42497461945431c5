// Points sorted into cubic cells over their box, for what lies near a
// point: the neighbours of an atom, the atom nearest a surface's point.
// The cells grow while there would be more than a few per point, so that
// scattered points cost no more memory than close ones.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/vec.h"

namespace vexil::render {

class PointCells {
  public:
    PointCells() = default;
    PointCells(const std::vector<Vec>& points, double cell) {
        if (points.empty()) return;
        lo_ = hi_ = points[0];
        for (const Vec& p : points) {
            lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
            hi_ = {std::max(hi_.x, p.x), std::max(hi_.y, p.y), std::max(hi_.z, p.z)};
        }
        const double most = 8.0 * double(points.size()) + 4096.0;
        cell_ = cell;
        for (;;) {
            for (int k = 0; k < 3; ++k) n_[k] = int64_t(std::floor(span(k) / cell_)) + 1;
            if (double(n_[0]) * double(n_[1]) * double(n_[2]) <= most) break;
            cell_ *= 1.25;
        }
        start_.assign(uint64_t(n_[0] * n_[1] * n_[2]) + 1, 0);
        std::vector<uint64_t> at(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) ++start_[(at[i] = index(points[i])) + 1];
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        order_.resize(points.size());
        std::vector<uint64_t> next(start_.begin(), start_.end() - 1);
        for (std::size_t i = 0; i < points.size(); ++i) order_[next[at[i]]++] = static_cast<uint32_t>(i);
    }

    double cell() const { return cell_; }
    bool empty() const { return order_.empty(); }

    // f(i) for every point in the cells at most `reach` cells from the one
    // p falls in (along each axis), cell by cell, each cell's points in
    // their order.  Cells at Chebyshev distance `ring` exactly, when it is
    // given, instead.
    template <class F>
    void near(Vec p, int64_t reach, F&& f, int64_t ring = -1) const {
        if (order_.empty()) return;
        int64_t c[3];
        const double v[3] = {p.x - lo_.x, p.y - lo_.y, p.z - lo_.z};
        for (int k = 0; k < 3; ++k) c[k] = int64_t(std::floor(std::clamp(v[k] / cell_, -1e15, 1e15)));
        const int64_t r = ring >= 0 ? ring : reach;
        for (int64_t z = std::max<int64_t>(c[2] - r, 0); z <= std::min(c[2] + r, n_[2] - 1); ++z)
            for (int64_t y = std::max<int64_t>(c[1] - r, 0); y <= std::min(c[1] + r, n_[1] - 1); ++y)
                for (int64_t x = std::max<int64_t>(c[0] - r, 0); x <= std::min(c[0] + r, n_[0] - 1); ++x) {
                    if (ring >= 0 && std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != ring)
                        continue;
                    const uint64_t cell = uint64_t(x + n_[0] * (y + n_[1] * z));
                    for (uint64_t q = start_[cell]; q < start_[cell + 1]; ++q) f(order_[q]);
                }
    }
    // Rings beyond which no cell lies, from p.
    int64_t rings(Vec p) const {
        const double v[3] = {p.x - lo_.x, p.y - lo_.y, p.z - lo_.z};
        int64_t most = 0;
        for (int k = 0; k < 3; ++k) {
            const int64_t c = int64_t(std::floor(std::clamp(v[k] / cell_, -1e15, 1e15)));
            most = std::max({most, std::abs(c), std::abs(n_[k] - 1 - c)});
        }
        return most;
    }

  private:
    double span(int k) const { return k == 0 ? hi_.x - lo_.x : k == 1 ? hi_.y - lo_.y : hi_.z - lo_.z; }
    uint64_t index(Vec p) const {
        const double v[3] = {p.x - lo_.x, p.y - lo_.y, p.z - lo_.z};
        int64_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = std::clamp<int64_t>(int64_t(std::floor(v[k] / cell_)), 0, n_[k] - 1);
        return uint64_t(c[0] + n_[0] * (c[1] + n_[1] * c[2]));
    }

    Vec lo_{}, hi_{};
    double cell_ = 1.0;
    int64_t n_[3] = {0, 0, 0};
    std::vector<uint64_t> start_;
    std::vector<uint32_t> order_;
};

}  // namespace vexil::render
