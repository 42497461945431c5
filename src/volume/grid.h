// A scalar field sampled on a grid of points: an orbital, a density, a
// potential.  Point (i, j, k) lies at origin + i step[0] + j step[1] + k
// step[2]; a periodic grid spans its cell, point n_k along an axis being
// point 0 again, so it has n_k cells along each axis where an open grid has
// n_k - 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexil::volume {

using Vec3 = std::array<double, 3>;

struct Grid {
    std::array<uint32_t, 3> n{};  // points along each axis, each >= 2 (>= 1 when periodic)
    Vec3 origin{};                // ångströms
    std::array<Vec3, 3> step{};   // ångströms from one point to the next along each axis
    bool periodic = false;
    // A signed wave function (an orbital): its share of a level is weighed
    // by f^2, a density's by |f|.
    bool orbital = false;
    std::string what;           // for the summary: "orbital 12", "charge density", ...
    std::vector<float> values;  // i fastest: values[i + n0 (j + n1 k)]
    // A sparse grid holds its values in blocks of kBlock^3 points instead:
    // block (a, b, c) (a = i / kBlock, ...) is blocks[a + nb0 (b + nb1 c)],
    // its point (i, j, k) at values[block kBlock^3 + i % kBlock + kBlock (j
    // % kBlock + kBlock (k % kBlock))], or a block not held (kOutside,
    // kInside) whose every point reads fill[0] or fill[1].  Empty: dense.
    std::vector<uint32_t> blocks;
    float fill[2] = {0.0f, 0.0f};
    static constexpr uint32_t kBlock = 8, kOutside = UINT32_MAX, kInside = UINT32_MAX - 1;

    uint64_t points() const { return uint64_t(n[0]) * n[1] * n[2]; }
    uint64_t index(uint64_t i, uint64_t j, uint64_t k) const { return i + n[0] * (j + n[1] * k); }
    bool sparse() const { return !blocks.empty(); }
    uint32_t blocks_along(int k) const { return (n[k] + kBlock - 1) / kBlock; }
    float at(uint64_t i, uint64_t j, uint64_t k) const {
        if (!sparse()) return values[index(i, j, k)];
        const uint32_t b = blocks[i / kBlock + blocks_along(0) * (j / kBlock + uint64_t(blocks_along(1)) * (k / kBlock))];
        if (b >= kInside) return fill[b == kInside];
        return values[uint64_t(b) * kBlock * kBlock * kBlock + i % kBlock + kBlock * (j % kBlock + kBlock * (k % kBlock))];
    }
    // Cells along axis k: n - 1, or n when the grid repeats.
    uint32_t cells(int k) const { return periodic ? n[k] : n[k] - 1; }
};

// Why the grid's geometry cannot be used, or nothing: counts below two
// points (one when periodic) or above kMostPoints in all, steps that are
// not finite, zero or coplanar.
inline constexpr uint64_t kMostPoints = uint64_t(1) << 34;
std::string grid_problem(const Grid& g);

}  // namespace vexil::volume
