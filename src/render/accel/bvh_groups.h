// The primitives the tree holds, gathered by the atom they start at: an
// atom's ball, the half sticks from its centre and the tubes and cones of
// that atom make one group, and the
// tree is built over groups, a few bytes per atom instead of a tree entry
// per primitive.  Primitives a ray can never need are left out: half sticks
// of no length, and exact copies of a primitive with a lower number (the
// same root for every ray, and the lower number wins the tie anyway).
#pragma once

#include <cstdint>
#include <vector>

#include "base/unset_vector.h"
#include "render/accel/bvh.h"
#include "render/scene/scene.h"

namespace vexil::render {

inline constexpr uint32_t kLeftOut = UINT32_MAX;

struct Groups {
    // Group g's primitives: prims[start[g] .. start[g + 1]), its ball first,
    // then its half sticks, tubes and cones in number order; kLeftOut for one
    // left out.
    UnsetVector<uint32_t> start, prims;

    uint32_t kept(uint32_t g) const;
};

// One group per ball, and one of the cell's edges after them when the scene
// has them; a half stick left out when it has no length or is a copy of
// one from the same atom with a lower number.
Groups group_primitives(const Scene& s, int threads);
// Each of a field's bricks is a group of its own, after the edges'.
inline uint64_t group_count(const Scene& s) {
    return s.balls.size() + (s.edges.empty() ? 0 : 1) + s.bricks.size();
}

// The exact bounds of group g's primitives that are kept.
Box group_box(const Scene& s, const Groups& groups, uint32_t g);

// Leaves out each primitive of the groups `g[0..count)` that is an exact
// copy of another one of them with a lower number.
void leave_out_copies(const Scene& s, Groups& groups, const uint32_t* g, uint64_t count);

}  // namespace vexil::render
