// Rays of the modern front end: the closest primitive through the BVH, and
// the surface where a ray meets it.
#pragma once

#include <cstdint>
#include <vector>

#include "render/accel/bvh.h"
#include "render/scene/scene.h"

namespace vexil::render {

struct Ray {
    Vec o, d;
};

struct Hit {
    double t = -1.0;
    uint32_t prim = 0;
};

// The nearest primitive the ray meets in front of its origin; among equally
// near ones the lowest numbered, so the answer does not depend on the tree.
bool closest_hit(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit);

// Up to kPacket rays at once, neighbours in the picture for speed: found[r]
// and hits[r] as closest_hit gives them for rays[r].  guesses[r], when
// given, is a primitive rays[r] likely meets (a neighbour's hit), tried
// first to cut the search short, or kNoGuess; the answers stay the same.
inline constexpr int kPacket = 4;
inline constexpr uint32_t kNoGuess = UINT32_MAX;
void closest_hits(const Scene& s, const Bvh& bvh, const Ray* rays, int count, Hit* hits, bool* found,
                  const uint32_t* guesses = nullptr);

// Whether the ray meets any primitive at 0 < t < limit (INFINITY: anywhere
// in front of its origin); stops at the first one found.
bool any_hit(const Scene& s, const Bvh& bvh, const Ray& ray, double limit);

// The next primitive along the ray after `after`: the nearest met beyond
// it, or as near with a higher number.  Walking a ray on from hit to hit
// meets each primitive once, in the order of distance.
bool next_hit(const Scene& s, const Bvh& bvh, const Ray& ray, const Hit& after, Hit& hit);

// Every primitive the ray meets in front of its origin, nearest first (as
// near: by number), up to the first opaque one (opacity_of 1): the hits
// next_hit would walk from the first one on, in one walk.
void layers_until_opaque(const Scene& s, const Bvh& bvh, const Ray& ray, std::vector<Hit>& out);

// The share of light that passes along the ray from its origin to `limit`:
// 0 when it meets an opaque primitive, else (1 - opacity)^k after k
// translucent ones (Scene::translucent); as any_hit (0 or 1) in a scene
// without translucency.
double transmission(const Scene& s, const Bvh& bvh, const Ray& ray, double limit);

// The same searches, counting what they cost into `count`: for the tests and
// the benchmark that hold the tree to its bounds.
struct WalkCount {
    uint64_t nodes = 0;  // nodes whose boxes the ray was tested against
    uint64_t tests = 0;  // primitives it was tested against
};
bool closest_hit(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit, WalkCount& count);
bool any_hit(const Scene& s, const Bvh& bvh, const Ray& ray, double limit, WalkCount& count);

// Where the ray meets the primitive: the point, the unit normal facing out
// of the shape, and the colour of the shape there.
struct Surface {
    Vec p, normal;
    Color base;
};
Surface surface_at(const Scene& s, const Ray& ray, const Hit& hit);

}  // namespace vexil::render
