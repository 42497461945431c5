// The bounding volume hierarchy over the scene's primitives, built over
// their groups (an atom's ball and the half sticks from it, bvh_groups.h):
// binned surface-area splits, decided from the scene alone (never from the
// thread count), so the tree is the same on every run; nodes in one flat
// array, the root first, each holding its children's offsets from itself.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/unset_vector.h"
#include "render/scene/scene.h"

namespace vexil::render {

struct Box {
    double lo[3], hi[3];
};

// One side of an inner node.  Every child's box sits in its parent, so a
// ray tests all of them with one fetch; a leaf child is described in place.
struct Child {
    uint32_t index;  // leaf: first entry in Bvh::prims; inner: its node's offset from the parent
    uint32_t count;  // leaf: number of primitives (> 0); inner or none: 0
    // A side no subtree fills: its box holds nothing and no ray enters it.
    bool none() const { return count == 0 && index == 0; }
};

// Children a node has at most.
inline constexpr int kWidth = 4;

// The children's boxes side by side per axis (lo[k][0..3]), so that a ray
// tests all four with one set of four-lane operations; in floats rounded
// outward, so that they still hold their children's exact boxes.  A node
// of fewer children has empty boxes (lo above hi) in the sides left over.
struct alignas(64) Node {
    float lo[3][kWidth], hi[3][kWidth];
    Child child[kWidth];
};
static_assert(sizeof(Node) == 128);

// The largest float at or below v, and the smallest at or above it (the
// floats' ends for values beyond them).  Inline: each ray takes a few.
inline float float_below(double v) {
    if (!(v >= -FLT_MAX)) return -INFINITY;
    if (v > FLT_MAX) return FLT_MAX;
    const float f = static_cast<float>(v);
    if (!(f > v)) return f;
    // The float next below f, f finite.
    if (f == 0.0f) return -FLT_TRUE_MIN;
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? bits - 1 : bits + 1);
}

inline float float_above(double v) { return -float_below(-v); }

// A node of `count` children (1 to kWidth) and their exact boxes.
Node make_node(const Box* boxes, const Child* children, int count);

struct Bvh {
    // nodes[0] is the root.  Not a vector: filled on threads without being
    // zeroed first, so its pages are touched once; each subtree built on
    // its own has room for as many nodes as it could need, and the room it
    // leaves is never read (nor, for the most part, given pages).
    std::unique_ptr<Node[]> nodes;
    size_t node_count = 0;  // nodes made
    UnsetVector<uint32_t> prims;  // primitive numbers, leaf after leaf, each at most once
};

// A range of one group, or of up to kLeafSize groups with up to kLeafSize
// primitives in all, is always a leaf; one of up to kMaxLeaf groups is a
// leaf when testing all its primitives is estimated cheaper than splitting
// it.
inline constexpr unsigned kLeafSize = 4;
inline constexpr unsigned kMaxLeaf = 8;

// The bounds of one primitive, and of two boxes.
Box primitive_box(const Scene& s, uint32_t prim);
Box merged(const Box& a, const Box& b);

// Builds on up to `threads` threads; the result is the same for any count.
Bvh build_bvh(const Scene& s, int threads);

}  // namespace vexil::render
