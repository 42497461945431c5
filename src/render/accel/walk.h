// The pieces of a walk down the tree that the single rays and the packets
// share: the rays' slabs and the box test, the primitives as the ray tests
// take them, the counters of a walk, and the nearest-hit search of one ray.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "base/roots.h"
#include "render/accel/tracer.h"
#include "render/scene/field_trace.h"
#include "render/scene/primitives.h"

namespace vexil::render::walk {

// What the box test needs of a ray: its origin, the inverse of its
// direction, and for each axis whether it runs toward lower values.
struct Slabs {
    double o[3], inv[3];
    bool negative[3];
};

inline Slabs slabs_of(const Ray& ray) {
    return Slabs{{ray.o.x, ray.o.y, ray.o.z},
                 {1.0 / ray.d.x, 1.0 / ray.d.y, 1.0 / ray.d.z},
                 {ray.d.x < 0.0, ray.d.y < 0.0, ray.d.z < 0.0}};
}

// A node's two floats of one bound, as doubles.
inline __m128d both(const float* f) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f))));
}

// Where the ray enters each of the node's two boxes, or a negative value
// when it misses one or the box lies beyond `limit`.  SSE2 (part of every
// x86-64) takes both boxes at once; max and min keep their second operand
// when the first is a NaN (an origin on the slab of an axis the ray runs
// along), which keeps the box, as the plain comparisons would.
template <bool kAtOrigin>
inline void box_entries(const Node& n, const Slabs& r, double limit, double out[2]) {
    __m128d near = _mm_setzero_pd(), far = _mm_set1_pd(limit);
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m128d o = _mm_set1_pd(r.o[k]), inv = _mm_set1_pd(r.inv[k]);
        const __m128d first = both(r.negative[k] ? n.hi[k] : n.lo[k]);
        const __m128d second = both(r.negative[k] ? n.lo[k] : n.hi[k]);
        near = _mm_max_pd(_mm_mul_pd(kAtOrigin ? first : _mm_sub_pd(first, o), inv), near);
        far = _mm_min_pd(_mm_mul_pd(kAtOrigin ? second : _mm_sub_pd(second, o), inv), far);
    }
    const __m128d missed = _mm_cmpgt_pd(near, far);
    _mm_storeu_pd(out, _mm_or_pd(_mm_and_pd(missed, _mm_set1_pd(-1.0)), _mm_andnot_pd(missed, near)));
}

// One primitive as its ray test takes it: a ball, a half stick, tube or
// cone from `at` along `u` for `length`, a triangle `at`, `u`, `w`, or a
// field's brick.  Looked up once for all the rays of a packet.
struct Shape {
    enum Kind : uint8_t { kBall, kStick, kTube, kCone, kTriangle, kBrick };
    Vec at, u;
    double r, length;
    Kind kind;
    uint8_t caps;  // a tube's rounded ends
    Vec w{};
    uint32_t brick = UINT32_MAX;  // a brick's index in Scene::bricks
    const Scene* scene = nullptr;  // a brick's scene
};

inline Shape shape_of(const Scene& s, uint32_t prim) {
    if (is_brick(s, prim)) [[unlikely]]
        return Shape{Vec{}, Vec{}, 0.0, 0.0, Shape::kBrick, 0, Vec{}, static_cast<uint32_t>(prim - s.first_brick()), &s};
    const Part part = part_of(s, prim);
    if (part.ball) {
        const Ball& b = s.balls[part.atom];
        return Shape{Vec{b.x, b.y, b.z}, Vec{}, b.r, 0.0, Shape::kBall, 0};
    }
    if (part.face) {
        const Triangle& f = s.faces[part.stick];
        return Shape{f.a, f.b, 0.0, 0.0, Shape::kTriangle, 0, f.c};
    }
    const HalfAxis axis = half_axis(s, part);
    const Shape::Kind kind = part.tube ? Shape::kTube : part.cone ? Shape::kCone : Shape::kStick;
    return Shape{axis.from, axis.u, tube_radius(s, part), axis.length, kind,
                 part.tube ? s.tubes[part.stick].caps : uint8_t{0}};
}

// `after`: a brick's crossings at or before it are passed over (a ray
// walked on from a crossing); `within`: a brick's cells beyond it are not
// walked (a nearer hit is known); the other shapes leave both to the caller.
inline double shape_root(const Shape& shape, const Ray& ray, double after = 0.0, double within = INFINITY) {
    switch (shape.kind) {
        case Shape::kBall: return ball_root(ray.o, ray.d, shape.at, shape.r);
        case Shape::kStick: return stick_root(ray.o, ray.d, shape.at, shape.u, shape.length, shape.r);
        case Shape::kTube: return capsule_root(ray.o, ray.d, shape.at, shape.u, shape.length, shape.r, shape.caps);
        case Shape::kCone: return cone_root(ray.o, ray.d, shape.at, shape.u, shape.length, shape.r);
        case Shape::kTriangle: return triangle_root(ray.o, ray.d, shape.at, shape.u, shape.w);
        case Shape::kBrick: return brick_root(*shape.scene, shape.brick, ray.o, ray.d, after, within);
    }
    return -1.0;
}

inline double primitive_root(const Scene& s, uint32_t prim, const Ray& ray, double after = 0.0,
                             double within = INFINITY) {
    return shape_root(shape_of(s, prim), ray, after, within);
}

// Counters of a walk: none on the pictures' own rays, WalkCount's for the
// tests and the benchmark.
struct NoCount {
    void node() {}
    void test() {}
};
struct Counting {
    WalkCount& c;
    void node() { ++c.nodes; }
    void test() { ++c.tests; }
};

// Every hit in front of the origin may be the answer.
inline constexpr auto kInFront = [](double r, uint32_t) { return r > 0.0; };

// kAtOrigin: the ray starts at (0, 0, 0), where b - 0 is b.  `accept(r,
// prim)`: whether a primitive met at r may be the answer.
// `after`: as shape_root's.
template <bool kAtOrigin, class Count = NoCount, class Accept = decltype(kInFront)>
bool search(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit, Count count = {}, Accept accept = kInFront,
            double after = 0.0) {
    const Slabs slabs = slabs_of(ray);
    double best = INFINITY;
    uint32_t best_prim = 0;
    uint32_t stack[128];
    double entry[128];  // where the ray enters each stacked node
    int top = 0;
    uint32_t at = 0;
    for (;;) {
        const Node& node = bvh.nodes[at];
        count.node();
        double t[2];
        box_entries<kAtOrigin>(node, slabs, best, t);
        // The side the ray enters first is searched first: a hit there
        // often rules the other out.
        const int first = t[1] >= 0.0 && (t[0] < 0.0 || t[1] < t[0]) ? 1 : 0;
        int inner[2], inners = 0;
        for (int c : {first, 1 - first}) {
            if (t[c] < 0.0 || t[c] > best) continue;
            const Child& child = node.child[c];
            if (child.count == 0) {
                inner[inners++] = c;
                continue;
            }
            for (uint32_t i = child.index; i < child.index + child.count; ++i) {
                const uint32_t prim = bvh.prims[i];
                count.test();
                // Up to the nearest hit so far, itself included: a tie
                // with a lower number wins.
                const double r = primitive_root(s, prim, ray, after, std::nextafter(best, INFINITY));
                if (accept(r, prim) && (r < best || (r == best && prim < best_prim))) {
                    best = r;
                    best_prim = prim;
                }
            }
        }
        // The nearer inner child goes on the stack last, to come off first.
        while (inners > 0) {
            const int c = inner[--inners];
            stack[top] = at + node.child[c].index;
            entry[top++] = t[c];
        }
        // A node entered beyond the nearest hit found since it was stacked
        // holds nothing nearer.
        do {
            if (top == 0) goto done;
            --top;
        } while (entry[top] > best);
        at = stack[top];
    }
done:
    if (best == INFINITY) return false;
    hit.t = best;
    hit.prim = best_prim;
    return true;
}

}  // namespace vexil::render::walk
