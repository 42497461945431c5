#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/accel/tracer.h"
#include "render/accel/walk.h"
#include "render/scene/primitives.h"

namespace vexil::render {

using namespace walk;

namespace {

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

// Loads the rays into `p`, missing ones (past `count`) as copies of the
// first, outside the walk from the start; false when they do not all run
// the same way along each axis.
bool load_packet(const Ray* rays, int count, Packet& p) {
    alignas(16) double o[3][kPacket], inv[3][kPacket];
    for (int r = 0; r < kPacket; ++r) {
        const Ray& ray = rays[r < count ? r : 0];
        const double ro[3] = {ray.o.x, ray.o.y, ray.o.z}, rd[3] = {ray.d.x, ray.d.y, ray.d.z};
        for (int k = 0; k < 3; ++k) {
            o[k][r] = ro[k];
            inv[k][r] = 1.0 / rd[k];
            if (r == 0) {
                p.negative[k] = rd[k] < 0.0;
            } else if ((rd[k] < 0.0) != p.negative[k]) {
                return false;
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        for (int h = 0; h < kPairs; ++h) {
            p.o[k][h] = _mm_load_pd(&o[k][2 * h]);
            p.inv[k][h] = _mm_load_pd(&inv[k][2 * h]);
        }
    return true;
}

// The nearest hit of each ray of a packet so far.
struct Nearest {
    alignas(16) double best[kPacket];
    uint32_t best_prim[kPacket];

    // A guess met is a nearest hit so far: the walk then skips every box
    // entered beyond it, and still visits those entered at its distance,
    // where a lower numbered primitive may tie with it.
    Nearest(const Scene& s, const Ray* rays, int count, const uint32_t* guesses) {
        for (int r = 0; r < kPacket; ++r) {
            best[r] = INFINITY;
            best_prim[r] = 0;
        }
        if (guesses != nullptr)
            for (int r = 0; r < count; ++r) {
                if (guesses[r] == kNoGuess) continue;
                const double root = primitive_root(s, guesses[r], rays[r]);
                if (root > 0.0) {
                    best[r] = root;
                    best_prim[r] = guesses[r];
                }
            }
    }

    // The nearest hits so far, as pairs.
    void pairs(__m128d* out) const {
        for (int h = 0; h < kPairs; ++h) out[h] = _mm_load_pd(best + 2 * h);
    }

    // The rays `in` (a bit per ray) tested against the primitives of a leaf.
    void test(const Scene& s, const Bvh& bvh, const Child& child, const Ray* rays, unsigned in) {
        for (uint32_t i = child.index; i < child.index + child.count; ++i) {
            const uint32_t prim = bvh.prims[i];
            const Shape shape = shape_of(s, prim);
            for (unsigned left = in; left != 0; left &= left - 1) {
                const int r = __builtin_ctz(left);
                const double root = shape_root(shape, rays[r], 0.0, std::nextafter(best[r], INFINITY));
                if (root > 0.0 && (root < best[r] || (root == best[r] && prim < best_prim[r]))) {
                    best[r] = root;
                    best_prim[r] = prim;
                }
            }
        }
    }
};

// The packet's walk down the tree, from the root, the rays' nearest hits
// kept in `n`.
template <bool kAtOrigin>
void walk_packet(const Scene& s, const Bvh& bvh, const Packet& p, const Ray* rays, int count, Nearest& n) {
    const auto nearest = [&](__m128d* pairs) { n.pairs(pairs); };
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
            n.test(s, bvh, child, rays, in);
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
            if (top == 0) return;
            --top;
            live = stack[top].rays & ~beyond(stack[top].entry, now);
        } while (live == 0);
        at = stack[top].node;
    }
}

template <bool kAtOrigin>
void search_packet(const Scene& s, const Bvh& bvh, const Ray* rays, int count, Hit* hits, bool* found,
                   const uint32_t* guesses) {
    Packet p;
    if (!load_packet(rays, count, p)) {
        for (int q = 0; q < count; ++q) found[q] = search<kAtOrigin>(s, bvh, rays[q], hits[q]);
        return;
    }
    Nearest n(s, rays, count, guesses);
    walk_packet<kAtOrigin>(s, bvh, p, rays, count, n);
    for (int r = 0; r < count; ++r) {
        found[r] = n.best[r] != INFINITY;
        if (found[r]) hits[r] = Hit{n.best[r], n.best_prim[r]};
    }
}

}  // namespace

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

}  // namespace vexil::render
