// The bounding volume hierarchy over the scene's primitives: median splits
// along the widest axis of the centres, ties broken by primitive number, so
// the tree depends only on the scene; nodes in one flat array, depth first.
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
    uint32_t index;  // leaf: first entry in Bvh::prims; inner: the right child
    uint16_t count;  // leaf: number of primitives; inner: 0 (left child follows)
    uint16_t axis;   // inner: the axis the children were split along
};

struct Bvh {
    std::vector<Node> nodes;
    std::vector<uint32_t> prims;  // primitive numbers, leaf after leaf
};

inline constexpr unsigned kLeafSize = 4;

// The bounds of one primitive.
Box primitive_box(const Scene& s, uint32_t prim);

// Builds on up to `threads` threads; the result is the same for any count.
Bvh build_bvh(const Scene& s, int threads);

}  // namespace vexil::render
