// The pieces of a walk down the tree that the single rays and the packets
// share: the rays' slabs and the box test, the primitives as the ray tests
// take them, the counters of a walk, and the nearest-hit search of one ray.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/roots.h"
#include "render/accel/tracer.h"
#include "render/scene/field_trace.h"
#include "render/scene/primitives.h"

namespace vexil::render::walk {

// Each slab's entry is reckoned no later than the exact one, and its exit
// no earlier, in floats: the origin rounded up or down (`from` for the
// bound a ray enters by, `to` for the one it leaves by), the inverse of the
// direction made 2^-21 smaller for the entry and larger for the exit.
// 2^-21 covers the roundings of a difference, a product and the inverse
// (to a double, to a float, scaled: each under 2^-24 of the value); an
// entry's inverse beyond the floats is their largest, one below their
// normals none, and FLT_MIN, added to the exit and taken from the entry,
// covers what products lose below the normals.  So no box the exact test
// enters is missed.
inline constexpr float kEntryScale = 1.0f - 0x1p-21f, kExitScale = 1.0f + 0x1p-21f;

// One axis of a ray as the box tests take it.
struct Slab {
    float from, to, inv_from, inv_to;
    bool negative;
};

inline Slab slab_of(double o, double d) {
    // By the sign bit, as the inverse has it: 1 / -0 is -infinity.
    const bool negative = std::signbit(d);
    const double inv = 1.0 / d;  // infinite along an axis the ray runs across
    const double fmax = FLT_MAX;
    Slab s;
    s.negative = negative;
    s.from = negative ? float_below(o) : float_above(o);
    s.to = negative ? float_above(o) : float_below(o);
    const float near_inv = static_cast<float>(std::clamp(inv, -fmax, fmax));
    s.inv_from = std::fabs(near_inv) < FLT_MIN ? 0.0f : near_inv * kEntryScale;
    s.inv_to = std::fabs(inv) > fmax    ? static_cast<float>(inv > 0.0 ? INFINITY : -INFINITY)
               : std::fabs(near_inv) < FLT_MIN ? (negative ? -FLT_MIN : FLT_MIN)
                                                : near_inv * kExitScale;
    return s;
}

// What the box test needs of a ray: each axis's slab, and the byte offsets
// in a node of the bounds the ray enters and leaves by.
struct Slabs {
    __m128 from[3], to[3], inv_from[3], inv_to[3];
    unsigned first[3], second[3];
};

// The byte offset of a node's lower (or upper) bounds along axis k.
inline unsigned bounds_at(int k, bool upper) {
    return static_cast<unsigned>((upper ? offsetof(Node, hi) : offsetof(Node, lo)) + k * sizeof(Node::lo[0]));
}

inline Slabs slabs_of(const Ray& ray) {
    Slabs r;
    const double o[3] = {ray.o.x, ray.o.y, ray.o.z}, d[3] = {ray.d.x, ray.d.y, ray.d.z};
    for (int k = 0; k < 3; ++k) {
        const Slab s = slab_of(o[k], d[k]);
        r.from[k] = _mm_set1_ps(s.from);
        r.to[k] = _mm_set1_ps(s.to);
        r.inv_from[k] = _mm_set1_ps(s.inv_from);
        r.inv_to[k] = _mm_set1_ps(s.inv_to);
        r.first[k] = bounds_at(k, s.negative);
        r.second[k] = bounds_at(k, !s.negative);
    }
    return r;
}

// Where the ray enters each of the node's four boxes, no later than the
// exact entry, and (as bits) the boxes it meets before `limit`, a float at
// or beyond its nearest hit.  Max and min keep their second operand when
// the first is a NaN (an origin on the slab of an axis the ray runs
// along), which keeps the box.  SSE, part of every x86-64, takes the four
// boxes at once.
template <bool kAtOrigin>
inline unsigned box_entries(const Node& n, const Slabs& r, float limit, float out[kWidth]) {
    const char* base = reinterpret_cast<const char*>(&n);
    __m128 near = _mm_setzero_ps(), far = _mm_set1_ps(limit);
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m128 first = _mm_load_ps(reinterpret_cast<const float*>(base + r.first[k]));
        const __m128 second = _mm_load_ps(reinterpret_cast<const float*>(base + r.second[k]));
        near = _mm_max_ps(_mm_mul_ps(kAtOrigin ? first : _mm_sub_ps(first, r.from[k]), r.inv_from[k]), near);
        far = _mm_min_ps(_mm_mul_ps(kAtOrigin ? second : _mm_sub_ps(second, r.to[k]), r.inv_to[k]), far);
    }
    const __m128 tiny = _mm_set1_ps(FLT_MIN);
    near = _mm_sub_ps(near, tiny);
    _mm_store_ps(out, near);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(near, _mm_add_ps(far, tiny))));
}

// The sides of `mask` in the order the ray enters them; returns how many.
inline int nearest_first(unsigned mask, const float* entry, int* order) {
    int n = 0;
    for (; mask != 0; mask &= mask - 1) {
        const int c = __builtin_ctz(mask);
        int i = n++;
        for (; i > 0 && entry[order[i - 1]] > entry[c]; --i) order[i] = order[i - 1];
        order[i] = c;
    }
    return n;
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
// prim)`: whether a primitive met at r may be the answer.  `after`: as
// shape_root's.  `start`, when given, is a hit already known (a guess met),
// which the walk begins from: it skips every box entered beyond it, and
// still visits those entered at its distance, where a lower numbered
// primitive may tie with it.
template <bool kAtOrigin, class Count = NoCount, class Accept = decltype(kInFront)>
bool search(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit, Count count = {}, Accept accept = kInFront,
            double after = 0.0, const Hit* start = nullptr) {
    const Slabs slabs = slabs_of(ray);
    double best = start ? start->t : INFINITY;
    uint32_t best_prim = start ? start->prim : 0;
    float limit = float_above(best);
    // Up to the nearest hit so far, itself included: a tie with a lower
    // number wins.
    double within = std::nextafter(best, INFINITY);
    uint32_t stack[256];
    float entry[256];  // where the ray enters each stacked node, or before
    int top = 0;
    uint32_t at = 0;
    for (;;) {
        const Node& node = bvh.nodes[at];
        count.node();
        alignas(16) float t[kWidth];
        int order[kWidth];
        // The sides the ray enters first are searched first: a hit there
        // often rules the others out.
        const int met = nearest_first(box_entries<kAtOrigin>(node, slabs, limit, t), t, order);
        int inner[kWidth], inners = 0;
        for (int k = 0; k < met; ++k) {
            const int c = order[k];
            if (t[c] > limit) break;  // and so are the ones after it
            const Child& child = node.child[c];
            if (child.count == 0) {
                inner[inners++] = c;
                continue;
            }
            for (uint32_t i = child.index; i < child.index + child.count; ++i) {
                const uint32_t prim = bvh.prims[i];
                count.test();
                const double r = primitive_root(s, prim, ray, after, within);
                if (accept(r, prim) && (r < best || (r == best && prim < best_prim))) {
                    best = r;
                    best_prim = prim;
                    limit = float_above(best);
                    within = std::nextafter(best, INFINITY);
                }
            }
        }
        // The nearer inner sides go on the stack last, to come off first.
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
        } while (entry[top] > limit);
        at = stack[top];
    }
done:
    if (best == INFINITY) return false;
    hit.t = best;
    hit.prim = best_prim;
    return true;
}

}  // namespace vexil::render::walk
