// A grid's samples as the tracer reads them: by index over its images
// (wrapped where the grid repeats, else clamped to its edge), the eight
// corners of a cell, and the interpolated central-difference gradient.
#pragma once

#include <cstdint>

#include "base/vec.h"
#include "volume/grid.h"

namespace vexil::render {

class FieldSamples {
  public:
    explicit FieldSamples(const volume::Grid& g)
        : v_(g.values.data()), n_{int64_t(g.n[0]), int64_t(g.n[1]), int64_t(g.n[2])}, periodic_(g.periodic),
          sparse_(g.sparse()), blocks_(g.blocks.data()), nb_{int64_t(g.blocks_along(0)), int64_t(g.blocks_along(1))},
          fill_{g.fill[0], g.fill[1]} {}

    int64_t fold(int64_t i, int k) const {
        if (periodic_) {
            i %= n_[k];
            return i < 0 ? i + n_[k] : i;
        }
        return i < 0 ? 0 : i >= n_[k] ? n_[k] - 1 : i;
    }
    float at(int64_t i, int64_t j, int64_t k) const {
        if (sparse_) [[unlikely]]
            return held(fold(i, 0), fold(j, 1), fold(k, 2));
        return v_[fold(i, 0) + n_[0] * (fold(j, 1) + n_[1] * fold(k, 2))];
    }
    // The corners of cell (i, j, k): c[x + 2 y + 4 z].
    void corners(int64_t i, int64_t j, int64_t k, double c[8]) const {
        const int64_t x[2] = {fold(i, 0), fold(i + 1, 0)}, y[2] = {fold(j, 1), fold(j + 1, 1)},
                      z[2] = {fold(k, 2), fold(k + 1, 2)};
        if (sparse_) [[unlikely]] {
            constexpr int64_t B = volume::Grid::kBlock;
            if (x[0] / B == x[1] / B && y[0] / B == y[1] / B && z[0] / B == z[1] / B) {
                // One block holds all eight.
                const uint32_t b = blocks_[x[0] / B + nb_[0] * (y[0] / B + nb_[1] * (z[0] / B))];
                if (b >= volume::Grid::kInside) {
                    for (int q = 0; q < 8; ++q) c[q] = fill_[b == volume::Grid::kInside];
                    return;
                }
                const float* v = v_ + uint64_t(b) * B * B * B;
                for (int q = 0; q < 8; ++q)
                    c[q] = v[x[q & 1] % B + B * (y[(q >> 1) & 1] % B + B * (z[q >> 2] % B))];
                return;
            }
            for (int q = 0; q < 8; ++q) c[q] = held(x[q & 1], y[(q >> 1) & 1], z[q >> 2]);
            return;
        }
        for (int q = 0; q < 8; ++q) c[q] = v_[x[q & 1] + n_[0] * (y[(q >> 1) & 1] + n_[1] * z[q >> 2])];
    }
    // The 4 x 4 x 4 points from (i, j, k): b[x + 4 (y + 4 z)].
    void block(int64_t i, int64_t j, int64_t k, double b[64]) const {
        if (sparse_) [[unlikely]] {
            int64_t x[4], y[4], z[4];
            for (int d = 0; d < 4; ++d) {
                x[d] = fold(i + d, 0);
                y[d] = fold(j + d, 1);
                z[d] = fold(k + d, 2);
            }
            for (int c = 0; c < 4; ++c)
                for (int b2 = 0; b2 < 4; ++b2)
                    for (int a = 0; a < 4; ++a) b[a + 4 * (b2 + 4 * c)] = held(x[a], y[b2], z[c]);
            return;
        }
        int64_t x[4], y[4], z[4];
        for (int d = 0; d < 4; ++d) {
            x[d] = fold(i + d, 0);
            y[d] = n_[0] * fold(j + d, 1);
            z[d] = n_[0] * n_[1] * fold(k + d, 2);
        }
        for (int c = 0; c < 4; ++c)
            for (int b2 = 0; b2 < 4; ++b2)
                for (int a = 0; a < 4; ++a) b[a + 4 * (b2 + 4 * c)] = v_[x[a] + y[b2] + z[c]];
    }
    // The central difference at a point along each axis (one-sided at the
    // edge of a grid that does not repeat), in value per index.
    Vec difference(int64_t i, int64_t j, int64_t k) const {
        const auto d = [&](int axis) {
            int64_t lo[3] = {i, j, k}, hi[3] = {i, j, k};
            lo[axis] -= 1;
            hi[axis] += 1;
            double span = 2.0;
            if (!periodic_) {
                const int64_t p = axis == 0 ? i : axis == 1 ? j : k;
                if (p <= 0) lo[axis] = p, span = 1.0;
                if (p >= n_[axis] - 1) hi[axis] = p, span = 1.0;
            }
            return (double(at(hi[0], hi[1], hi[2])) - double(at(lo[0], lo[1], lo[2]))) / span;
        };
        return Vec{d(0), d(1), d(2)};
    }

  private:
    // A sparse grid's point (volume::Grid), its indices within the grid.
    float held(int64_t i, int64_t j, int64_t k) const {
        constexpr uint64_t B = volume::Grid::kBlock;
        const uint64_t x = uint64_t(i), y = uint64_t(j), z = uint64_t(k);
        const uint32_t b = blocks_[x / B + uint64_t(nb_[0]) * (y / B + uint64_t(nb_[1]) * (z / B))];
        if (b >= volume::Grid::kInside) return fill_[b == volume::Grid::kInside];
        return v_[uint64_t(b) * B * B * B + x % B + B * (y % B + B * (z % B))];
    }

    const float* v_;
    int64_t n_[3];
    bool periodic_, sparse_;
    const uint32_t* blocks_;
    int64_t nb_[2];
    float fill_[2];
};

// The trilinear interpolant of c (corners as FieldSamples::corners gives
// them) at local coordinates (u, v, w) in [0, 1].
inline double trilinear(const double c[8], double u, double v, double w) {
    const double x00 = c[0] + u * (c[1] - c[0]), x10 = c[2] + u * (c[3] - c[2]);
    const double x01 = c[4] + u * (c[5] - c[4]), x11 = c[6] + u * (c[7] - c[6]);
    const double y0 = x00 + v * (x10 - x00), y1 = x01 + v * (x11 - x01);
    return y0 + w * (y1 - y0);
}

}  // namespace vexil::render
