// The pieces the tree builder decides its splits with: a group's entry, the
// bins of a range along its widest axis, the surface-area choice of a cut
// over them, and the stretch of the tree's array a subtree fills.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/accel/bvh.h"

namespace vexil::render::tree_build {

// A group while the tree is built: its box in floats, only to decide
// splits (the nodes' own boxes come from primitive_box), and how many
// primitives a ray entering it tests.
struct Entry {
    float lo[3], hi[3];
    uint32_t group;
    uint32_t weight;
    float centre(int k) const { return lo[k] + hi[k]; }  // twice the centre
};

// Boxes beyond this reach are cut to it in their floats, so that centres
// and their spreads stay finite whatever the scene: such splits are poor,
// and never wrong.
inline constexpr double kFloatReach = 3e37;

inline float to_float(double v) { return static_cast<float>(std::clamp(v, -kFloatReach, kFloatReach)); }

inline constexpr int kBins = 16;
// Median splits of 2^32 groups take 32 levels more: 48 + 32 + the
// leaves stay within the tracer's stack of 128.
inline constexpr int kMaxSurfaceDepth = 48;

// A bin of a range's split: the boxes and the centres of its entries, their
// count and their weight.  Boxes, centres, counts and weights merge exactly
// (minima, maxima, sums), so every split depends only on which entries a
// range holds, never on their order nor on how the scan is cut into chunks:
// the tree is the same whatever partition or thread count made the ranges.
struct Bin {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    float clo[3] = {INFINITY, INFINITY, INFINITY}, chi[3] = {-INFINITY, -INFINITY, -INFINITY};
    uint64_t count = 0, weight = 0;
    void add(const Entry& e) {
        add_box(e.lo, e.hi);
        ++count;
        weight += e.weight;
    }
    void add_bin(const Bin& b) {
        add_box(b.lo, b.hi);
        count += b.count;
        weight += b.weight;
    }
    void add_box(const float* l, const float* h) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], l[k]);
            hi[k] = std::max(hi[k], h[k]);
        }
    }
    void add_centres(const float* l, const float* h) {
        for (int k = 0; k < 3; ++k) {
            clo[k] = std::min(clo[k], l[k]);
            chi[k] = std::max(chi[k], h[k]);
        }
    }
    double half_area() const {
        if (count == 0) return 0.0;
        const double x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
        return x * y + y * z + z * x;
    }
};

// How a range is binned, from the bounds of its entries' centres: along the
// widest axis only (a third of the work, and on molecules nearly always the
// axis the full search would pick), in kBins equal parts.  Centres all in
// one place along it, or so close together that the parts' scale would not
// be finite, are not binned.
struct Binning {
    float lo[3], hi[3];  // of the centres
    int axis = 0;
    bool binned = false;
    float scale = 0.0f;
    Binning() = default;
    Binning(const float* l, const float* h) {
        for (int k = 0; k < 3; ++k) lo[k] = l[k], hi[k] = h[k];
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
        const float extent = hi[axis] - lo[axis];
        binned = extent > 0.0f && kBins / extent < INFINITY;
        scale = binned ? kBins / extent : 0.0f;
    }
    // Clamped before it is made an integer: the centre at the top lands at
    // kBins itself.
    int bin(const Entry& e) const {
        const float at = (e.centre(axis) - lo[axis]) * scale;
        return at < kBins ? (at > 0.0f ? static_cast<int>(at) : 0) : kBins - 1;
    }
};

// The surface-area choice over a range's bins.
struct Choice {
    int bin = -1;  // cut after this bin; -1: no cut
    double cost = INFINITY, whole = 0.0;
    uint64_t left_count = 0;  // entries on the lower side
    uint64_t weight = 0;      // of all the entries (when binned)
};

// The cheapest cut of a range of `n` entries binned as `how` into `bins`.
Choice choose(const Binning& how, const Bin* bins, uint64_t n);

// Cost in primitive tests, a box test counted as one: the leaf tests all
// its entries' primitives, a split one box plus its sides' shares by area.
bool stays_leaf(const Choice& c, uint64_t n);

// Where a subtree's nodes go: a stretch of the tree's array of its own,
// filled in turn.  Inner nodes hold their children's offsets from
// themselves, so a stretch can stand anywhere.  A subtree of n groups has
// at most n - 1 nodes: every node parts its range in two or more.
struct Nodes {
    Node* at = nullptr;
    size_t size = 0;
};

}  // namespace vexil::render::tree_build
