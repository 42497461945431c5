#include "render/accel/tracer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "base/roots.h"
#include "render/scene/primitives.h"

namespace vexil::render {

namespace {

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

// One primitive as its ray test takes it: a ball, or a half stick from
// `at` along `u` for `length`.  Looked up once for all the rays of a packet.
struct Shape {
    Vec at, u;
    double r, length;
    bool ball;
};

inline Shape shape_of(const Scene& s, uint32_t prim) {
    const Part part = part_of(s, prim);
    if (part.ball) {
        const Ball& b = s.balls[part.atom];
        return Shape{Vec{b.x, b.y, b.z}, Vec{}, b.r, 0.0, true};
    }
    const HalfAxis axis = half_axis(s, part);
    return Shape{axis.from, axis.u, s.bond_radius, axis.length, false};
}

inline double shape_root(const Shape& shape, const Ray& ray) {
    if (shape.ball) return ball_root(ray.o, ray.d, shape.at, shape.r);
    return stick_root(ray.o, ray.d, shape.at, shape.u, shape.length, shape.r);
}

inline double primitive_root(const Scene& s, uint32_t prim, const Ray& ray) {
    return shape_root(shape_of(s, prim), ray);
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
constexpr auto kInFront = [](double r, uint32_t) { return r > 0.0; };

// kAtOrigin: the ray starts at (0, 0, 0), where b - 0 is b.  `accept(r,
// prim)`: whether a primitive met at r may be the answer.
template <bool kAtOrigin, class Count = NoCount, class Accept = decltype(kInFront)>
bool search(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit, Count count = {}, Accept accept = kInFront) {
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
                const double r = primitive_root(s, prim, ray);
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

// Up to kPacket neighbouring rays share one walk down the tree: a node is
// fetched, ordered and stacked once for all of them, while each ray keeps
// its own nearest hit and meets only the boxes and primitives it would meet
// on its own.  A ray leaves the walk of a subtree whose box it misses or
// enters beyond its nearest hit, the very test `search` makes, so each
// answer is the one `search` gives: the nearest, ties to the lowest number.
//
// The rays sit in two-lane pairs (rays 0-1, 2-3, ...), so a box is tested for
// two rays by one operation; they must run the same way along each axis
// (true of all but a few rays of a picture; the others go one by one).
constexpr int kPairs = kPacket / 2;
struct Packet {
    __m128d o[3][kPairs], inv[3][kPairs];
    bool negative[3];
};

// For each ray of the packet: whether it meets side c of the node before
// its `limit` (its nearest hit), as a bit, and where it enters, in `near`.
// The same arithmetic as box_entries, lane by lane, so a ray goes into
// exactly the boxes `search` would let it into at that nearest hit.
template <bool kAtOrigin>
inline unsigned packet_entries(const Node& n, int c, const Packet& p, const __m128d* limit, __m128d* near) {
    __m128d lo[kPairs], hi[kPairs];
    for (int h = 0; h < kPairs; ++h) {
        lo[h] = _mm_setzero_pd();
        hi[h] = limit[h];
    }
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m128d first = _mm_set1_pd(p.negative[k] ? n.hi[k][c] : n.lo[k][c]);
        const __m128d second = _mm_set1_pd(p.negative[k] ? n.lo[k][c] : n.hi[k][c]);
        for (int h = 0; h < kPairs; ++h) {
            lo[h] = _mm_max_pd(_mm_mul_pd(kAtOrigin ? first : _mm_sub_pd(first, p.o[k][h]), p.inv[k][h]), lo[h]);
            hi[h] = _mm_min_pd(_mm_mul_pd(kAtOrigin ? second : _mm_sub_pd(second, p.o[k][h]), p.inv[k][h]), hi[h]);
        }
    }
    unsigned in = 0;
    for (int h = 0; h < kPairs; ++h) {
        near[h] = lo[h];
        in |= static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(lo[h], hi[h]))) << 2 * h;
    }
    return in;
}

// The rays (a bit per ray) whose entry lies beyond their nearest hit.
inline unsigned beyond(const __m128d* entry, const __m128d* best) {
    unsigned out = 0;
    for (int h = 0; h < kPairs; ++h)
        out |= static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(entry[h], best[h]))) << 2 * h;
    return out;
}

// The least entry among the rays of `rays` (at least one).
inline double least_entry(const __m128d* entry, unsigned rays) {
    __m128d least = _mm_set1_pd(INFINITY);
    for (int h = 0; h < kPairs; ++h) {
        const unsigned two = rays >> 2 * h;
        const __m128d in = _mm_castsi128_pd(_mm_set_epi64x(-static_cast<int64_t>(two >> 1 & 1),
                                                           -static_cast<int64_t>(two & 1)));
        least = _mm_min_pd(least, _mm_or_pd(_mm_and_pd(in, entry[h]), _mm_andnot_pd(in, _mm_set1_pd(INFINITY))));
    }
    return _mm_cvtsd_f64(_mm_min_sd(least, _mm_unpackhi_pd(least, least)));
}

template <bool kAtOrigin>
void search_packet(const Scene& s, const Bvh& bvh, const Ray* rays, int count, Hit* hits, bool* found,
                   const uint32_t* guesses) {
    Packet p;
    alignas(16) double o[3][kPacket], inv[3][kPacket];
    for (int r = 0; r < kPacket; ++r) {
        // Missing rays are copies of the first, outside the walk from the start.
        const Ray& ray = rays[r < count ? r : 0];
        const double ro[3] = {ray.o.x, ray.o.y, ray.o.z}, rd[3] = {ray.d.x, ray.d.y, ray.d.z};
        for (int k = 0; k < 3; ++k) {
            o[k][r] = ro[k];
            inv[k][r] = 1.0 / rd[k];
            if (r == 0) {
                p.negative[k] = rd[k] < 0.0;
            } else if ((rd[k] < 0.0) != p.negative[k]) {
                for (int q = 0; q < count; ++q) found[q] = search<kAtOrigin>(s, bvh, rays[q], hits[q]);
                return;
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        for (int h = 0; h < kPairs; ++h) {
            p.o[k][h] = _mm_load_pd(&o[k][2 * h]);
            p.inv[k][h] = _mm_load_pd(&inv[k][2 * h]);
        }
    alignas(16) double best[kPacket];
    uint32_t best_prim[kPacket];
    for (int r = 0; r < kPacket; ++r) {
        best[r] = INFINITY;
        best_prim[r] = 0;
    }
    // A guess met is a nearest hit so far: the walk then skips every box
    // entered beyond it, and still visits those entered at its distance,
    // where a lower numbered primitive may tie with it.
    if (guesses != nullptr)
        for (int r = 0; r < count; ++r) {
            if (guesses[r] == kNoGuess) continue;
            const double root = primitive_root(s, guesses[r], rays[r]);
            if (root > 0.0) {
                best[r] = root;
                best_prim[r] = guesses[r];
            }
        }
    // The nearest hits so far, as pairs.
    const auto nearest = [&](__m128d* pairs) {
        for (int h = 0; h < kPairs; ++h) pairs[h] = _mm_load_pd(best + 2 * h);
    };
    // A stacked node: the rays that go into it and where each enters it.
    struct Stacked {
        __m128d entry[kPairs];
        uint32_t node;
        unsigned rays;
    };
    Stacked stack[128];
    int top = 0;
    uint32_t at = 0;
    unsigned live = (1u << count) - 1;  // the rays in the walk of this node
    for (;;) {
        const Node& node = bvh.nodes[at];
        __m128d limit[kPairs], near[2][kPairs];
        nearest(limit);
        const unsigned into[2] = {packet_entries<kAtOrigin>(node, 0, p, limit, near[0]) & live,
                                  packet_entries<kAtOrigin>(node, 1, p, limit, near[1]) & live};
        // The side the rays enter first is searched first, as in `search`.
        const int first =
            into[1] != 0 && (into[0] == 0 || least_entry(near[1], into[1]) < least_entry(near[0], into[0])) ? 1 : 0;
        int inner[2], inners = 0;
        for (int c : {first, 1 - first}) {
            if (into[c] == 0) continue;
            const Child& child = node.child[c];
            if (child.count == 0) {
                inner[inners++] = c;
                continue;
            }
            // Hits in the first side may have put the second beyond a ray's
            // nearest hit.
            __m128d now[kPairs];
            nearest(now);
            const unsigned in = into[c] & ~beyond(near[c], now);
            for (uint32_t i = child.index; i < child.index + child.count; ++i) {
                const uint32_t prim = bvh.prims[i];
                const Shape shape = shape_of(s, prim);
                for (unsigned left = in; left != 0; left &= left - 1) {
                    const int r = __builtin_ctz(left);
                    const double root = shape_root(shape, rays[r]);
                    if (root > 0.0 && (root < best[r] || (root == best[r] && prim < best_prim[r]))) {
                        best[r] = root;
                        best_prim[r] = prim;
                    }
                }
            }
        }
        // The farther inner side waits on the stack; the walk goes straight
        // on into the nearer one.
        while (inners > 1) {
            const int c = inner[--inners];
            Stacked& e = stack[top++];
            for (int h = 0; h < kPairs; ++h) e.entry[h] = near[c][h];
            e.node = at + node.child[c].index;
            e.rays = into[c];
        }
        // Each ray leaves a node it enters beyond its nearest hit found
        // since the node was tested; the node is skipped when no ray is left.
        __m128d now[kPairs];
        nearest(now);
        if (inners == 1) {
            const int c = inner[0];
            live = into[c] & ~beyond(near[c], now);
            if (live != 0) {
                at += node.child[c].index;
                continue;
            }
        }
        do {
            if (top == 0) goto done;
            --top;
            live = stack[top].rays & ~beyond(stack[top].entry, now);
        } while (live == 0);
        at = stack[top].node;
    }
done:
    for (int r = 0; r < count; ++r) {
        found[r] = best[r] != INFINITY;
        if (found[r]) hits[r] = Hit{best[r], best_prim[r]};
    }
}

// Any primitive at 0 < t < limit for which `stop(prim)` holds ends the
// search: a shadow or occlusion ray asks only whether it is blocked, not by
// what, so the order does not matter.
constexpr auto kAnyStops = [](uint32_t) { return true; };
template <class Count = NoCount, class Stop = decltype(kAnyStops)>
bool blocked(const Scene& s, const Bvh& bvh, const Ray& ray, double limit, Count count = {}, Stop stop = kAnyStops) {
    const Slabs slabs = slabs_of(ray);
    uint32_t stack[128];
    int top = 0;
    uint32_t at = 0;
    for (;;) {
        const Node& node = bvh.nodes[at];
        count.node();
        double t[2];
        box_entries<false>(node, slabs, limit, t);
        // The walk goes straight on into an inner side met, the other one
        // waiting on the stack.
        uint32_t next = 0;  // the root is no one's child
        for (int c = 0; c < 2; ++c) {
            if (t[c] < 0.0) continue;
            const Child& child = node.child[c];
            if (child.count == 0) {
                if (next != 0) stack[top++] = next;
                next = at + child.index;
                continue;
            }
            for (uint32_t i = child.index; i < child.index + child.count; ++i) {
                count.test();
                const double r = primitive_root(s, bvh.prims[i], ray);
                if (r > 0.0 && r < limit && stop(bvh.prims[i])) return true;
            }
        }
        if (next != 0) {
            at = next;
        } else {
            if (top == 0) return false;
            at = stack[--top];
        }
    }
}

}  // namespace

bool any_hit(const Scene& s, const Bvh& bvh, const Ray& ray, double limit) {
    if (bvh.node_count == 0) return false;
    return blocked(s, bvh, ray, limit);
}

bool closest_hit(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit) {
    if (bvh.node_count == 0) return false;
    if (ray.o.x == 0.0 && ray.o.y == 0.0 && ray.o.z == 0.0) return search<true>(s, bvh, ray, hit);
    return search<false>(s, bvh, ray, hit);
}

bool closest_hit(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit, WalkCount& count) {
    if (bvh.node_count == 0) return false;
    return search<false>(s, bvh, ray, hit, Counting{count});
}

bool any_hit(const Scene& s, const Bvh& bvh, const Ray& ray, double limit, WalkCount& count) {
    if (bvh.node_count == 0) return false;
    return blocked(s, bvh, ray, limit, Counting{count});
}

void closest_hits(const Scene& s, const Bvh& bvh, const Ray* rays, int count, Hit* hits, bool* found,
                  const uint32_t* guesses) {
    if (bvh.node_count == 0) {
        std::fill(found, found + count, false);
        return;
    }
    bool at_origin = true;
    for (int r = 0; r < count; ++r)
        at_origin = at_origin && rays[r].o.x == 0.0 && rays[r].o.y == 0.0 && rays[r].o.z == 0.0;
    if (at_origin) {
        search_packet<true>(s, bvh, rays, count, hits, found, guesses);
    } else {
        search_packet<false>(s, bvh, rays, count, hits, found, guesses);
    }
}

bool next_hit(const Scene& s, const Bvh& bvh, const Ray& ray, const Hit& after, Hit& hit) {
    if (bvh.node_count == 0) return false;
    return search<false>(s, bvh, ray, hit, NoCount{}, [&](double r, uint32_t prim) {
        return r > after.t || (r == after.t && prim > after.prim);
    });
}

double transmission(const Scene& s, const Bvh& bvh, const Ray& ray, double limit) {
    if (bvh.node_count == 0) return 1.0;
    if (!s.translucent()) return blocked(s, bvh, ray, limit) ? 0.0 : 1.0;
    long met = 0;  // translucent primitives passed through
    const bool opaque = blocked(s, bvh, ray, limit, NoCount{}, [&](uint32_t prim) {
        if (!s.set_back[part_of(s, prim).atom]) return true;
        ++met;
        return false;
    });
    if (opaque) return 0.0;
    double share = 1.0;
    for (long k = 0; k < met; ++k) share *= 1.0 - s.opacity;
    return share;
}

Surface surface_at(const Scene& s, const Ray& ray, const Hit& hit) {
    const Vec p = ray.o + hit.t * ray.d;
    const Part part = part_of(s, hit.prim);
    Vec normal;
    Color base;
    if (part.ball) {
        const Ball& b = s.balls[part.atom];
        normal = unit(p - Vec{b.x, b.y, b.z});
        base = s.colors.empty() ? element_color(s.element[part.atom]) : s.colors[part.atom];
    } else {
        // The axis's direction does not matter: w - (w.u) u is the same
        // for u and -u, to the last bit.
        const HalfAxis axis = half_axis(s, part);
        const Vec w = p - axis.from;
        normal = unit(w - dot(w, axis.u) * axis.u);
        base = s.bond_color          ? *s.bond_color
               : s.colors.empty() ? element_color(s.element[part.atom])
                                  : s.colors[part.atom];
    }
    return {p, normal, base};
}

}  // namespace vexil::render
