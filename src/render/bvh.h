// The bounding volume hierarchy over the scene's primitives: binned
// surface-area splits, decided from the scene alone (never from the thread
// count), so the tree is the same on every run; nodes in one flat array,
// depth first, the left child right after its parent.
#pragma once

#include <cstdint>
#include <vector>

#include "render/scene.h"

namespace vexil::render {

struct Box {
    double lo[3], hi[3];
};

struct Node {
    Box box;
    uint32_t index;  // leaf: first entry in Bvh::prims; inner: the right child's offset from this node
    uint16_t count;  // leaf: number of primitives; inner: 0 (left child follows)
    uint16_t axis;   // inner: the axis the children were split along
};

struct Bvh {
    std::vector<Node> nodes;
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
