// The bounding volume hierarchy over the scene's primitives: binned
// surface-area splits, decided from the scene alone (never from the thread
// count), so the tree is the same on every run; nodes in one flat array,
// depth first, the left child right after its parent.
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
// a ray tests both with one pair of two-lane operations.
struct Node {
    double lo[3][2], hi[3][2];
    Child child[2];
};

Node make_node(const Box& left, const Box& right, Child l, Child r);

struct Bvh {
    // nodes[0] is the root.  Not a vector: filled on threads without being
    // zeroed first, so its pages are touched once.
    std::unique_ptr<Node[]> nodes;
    size_t node_count = 0;
    std::vector<uint32_t> prims;  // primitive numbers, leaf after leaf
};

// A range this small is always a leaf; one up to kMaxLeaf is a leaf when
// testing all its primitives is estimated cheaper than splitting it.
inline constexpr unsigned kLeafSize = 4;
inline constexpr unsigned kMaxLeaf = 8;

// The bounds of one primitive.
Box primitive_box(const Scene& s, uint32_t prim);

// Builds on up to `threads` threads; the result is the same for any count.
Bvh build_bvh(const Scene& s, int threads);

}  // namespace vexil::render
