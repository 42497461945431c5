// The bounding volume hierarchy over the scene's primitives, built over
// their groups (an atom's ball and the half sticks from it, bvh_groups.h):
// binned surface-area splits, decided from the scene alone (never from the
// thread count), so the tree is the same on every run; nodes in one flat
// array, the root first, each holding its children's offsets from itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/scene/scene.h"

namespace vexil::render {

struct Box {
    double lo[3], hi[3];
};

// One side of an inner node.  Both children's boxes sit in their parent, so
// a ray tests them with one fetch; a leaf child is described in place.
struct Child {
    uint32_t index;  // leaf: first entry in Bvh::prims; inner: its node's offset from the parent
    uint32_t count;  // leaf: number of primitives (> 0); inner: 0
};

// The children's boxes side by side per axis (lo[k][0], lo[k][1]), so that
// a ray tests both with one pair of two-lane operations; in floats rounded
// outward, so that a node is one cache line and its boxes still hold its
// children's exact ones.  A ray tests them in doubles.
struct alignas(64) Node {
    float lo[3][2], hi[3][2];
    Child child[2];
};
static_assert(sizeof(Node) == 64);

Node make_node(const Box& left, const Box& right, Child l, Child r);

struct Bvh {
    // nodes[0] is the root.  Not a vector: filled on threads without being
    // zeroed first, so its pages are touched once; each subtree built on
    // its own has room for as many nodes as it could need, and the room it
    // leaves is never read (nor, for the most part, given pages).
    std::unique_ptr<Node[]> nodes;
    size_t node_count = 0;  // nodes made
    std::vector<uint32_t> prims;  // primitive numbers, leaf after leaf, each at most once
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
