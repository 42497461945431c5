#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "render/accel/tracer.h"
#include "render/accel/walk.h"
#include "render/scene/primitives.h"

namespace vexil::render {

using namespace walk;

namespace {

static_assert(kPacket == 4, "a packet's rays are the four lanes of one register");

// Up to kPacket neighbouring rays share one walk down the tree: a node is
// fetched, ordered and stacked once for all of them, while each ray keeps
// its own nearest hit and meets only the boxes and primitives it would meet
// on its own.  A ray leaves the walk of a subtree whose box it misses or
// enters beyond its nearest hit, the very test `search` makes, so each
// answer is the one `search` gives: the nearest, ties to the lowest number.
//
// A ray is a lane: a box is tested for all four by one set of operations,
// in floats rounded as `Slab` says.  They must run the same way along each
// axis (true of all but a few packets of a picture; the others go one by
// one).
struct Packet {
    __m128 from[3], to[3], inv_from[3], inv_to[3];
    bool negative[3];
};

// For each ray of the packet: whether it meets side c of the node before
// its `limit` (a float at or beyond its nearest hit), as a bit, and where
// it enters, no later than exactly, in `near`.
template <bool kAtOrigin>
inline unsigned packet_entries(const Node& n, int c, const Packet& p, __m128 limit, __m128& near) {
    __m128 lo = _mm_setzero_ps(), hi = limit;
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m128 first = _mm_set1_ps(p.negative[k] ? n.hi[k][c] : n.lo[k][c]);
        const __m128 second = _mm_set1_ps(p.negative[k] ? n.lo[k][c] : n.hi[k][c]);
        lo = _mm_max_ps(_mm_mul_ps(kAtOrigin ? first : _mm_sub_ps(first, p.from[k]), p.inv_from[k]), lo);
        hi = _mm_min_ps(_mm_mul_ps(kAtOrigin ? second : _mm_sub_ps(second, p.to[k]), p.inv_to[k]), hi);
    }
    const __m128 tiny = _mm_set1_ps(FLT_MIN);
    near = _mm_sub_ps(lo, tiny);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(near, _mm_add_ps(hi, tiny))));
}

// Each set of rays (a bit per ray) as a mask of lanes.
struct LaneMasks {
    alignas(16) int32_t lanes[16][kPacket];
    constexpr LaneMasks() : lanes{} {
        for (int m = 0; m < 16; ++m)
            for (int r = 0; r < kPacket; ++r) lanes[m][r] = m >> r & 1 ? -1 : 0;
    }
};
inline constexpr LaneMasks kLanes{};

// The least entry among the rays of `rays` (at least one), without leaving
// the register: a store and loads of single lanes would wait on each other.
inline float least_entry(__m128 entry, unsigned rays) {
    const __m128 in = _mm_load_ps(reinterpret_cast<const float*>(kLanes.lanes[rays]));
    __m128 v = _mm_or_ps(_mm_and_ps(in, entry), _mm_andnot_ps(in, _mm_set1_ps(INFINITY)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

// Loads the rays into `p`, missing ones (past `count`) as copies of the
// first, outside the walk from the start; false when they do not all run
// the same way along each axis.  The inverses as `slab_of` makes them, four
// at a time.
template <bool kAtOrigin>
bool load_packet(const Ray* rays, int count, Packet& p) {
    alignas(16) double d[3][kPacket];
    alignas(16) float from[3][kPacket], to[3][kPacket];
    for (int r = 0; r < kPacket; ++r) {
        const Ray& ray = rays[r < count ? r : 0];
        const double ro[3] = {ray.o.x, ray.o.y, ray.o.z}, rd[3] = {ray.d.x, ray.d.y, ray.d.z};
        for (int k = 0; k < 3; ++k) {
            d[k][r] = rd[k];
            if (kAtOrigin) continue;
            const bool negative = std::signbit(rd[k]);
            from[k][r] = negative ? float_below(ro[k]) : float_above(ro[k]);
            to[k][r] = negative ? float_above(ro[k]) : float_below(ro[k]);
        }
    }
    const __m128d one = _mm_set1_pd(1.0), fmax = _mm_set1_pd(FLT_MAX);
    const __m128 sign = _mm_set1_ps(-0.0f), least = _mm_set1_ps(FLT_MIN);
    for (int k = 0; k < 3; ++k) {
        const __m128d lo = _mm_load_pd(d[k]), hi = _mm_load_pd(d[k] + 2);
        const int signs = _mm_movemask_pd(lo) | _mm_movemask_pd(hi) << 2;
        if (signs != 0 && signs != 15) return false;
        p.negative[k] = signs != 0;
        const __m128d inv_lo = _mm_div_pd(one, lo), inv_hi = _mm_div_pd(one, hi);
        const auto clamped = [&](__m128d v) { return _mm_cvtpd_ps(_mm_min_pd(_mm_max_pd(v, -fmax), fmax)); };
        // beyond the floats, infinite: the conversion rounds them so
        const __m128 wide = _mm_movelh_ps(_mm_cvtpd_ps(inv_lo), _mm_cvtpd_ps(inv_hi));
        const __m128 near = _mm_movelh_ps(clamped(inv_lo), clamped(inv_hi));
        const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, near), least);
        p.inv_from[k] = _mm_andnot_ps(small, _mm_mul_ps(near, _mm_set1_ps(kEntryScale)));
        p.inv_to[k] = _mm_or_ps(_mm_and_ps(small, _mm_or_ps(_mm_and_ps(sign, near), least)),
                                _mm_andnot_ps(small, _mm_mul_ps(wide, _mm_set1_ps(kExitScale))));
        p.from[k] = kAtOrigin ? _mm_setzero_ps() : _mm_load_ps(from[k]);
        p.to[k] = kAtOrigin ? _mm_setzero_ps() : _mm_load_ps(to[k]);
    }
    return true;
}

// The nearest hit of each ray of a packet so far, and the float at or
// beyond it that the box tests take.
struct Nearest {
    double best[kPacket];
    double within[kPacket];  // the next double after best: a tie is tested too
    uint32_t best_prim[kPacket];
    alignas(16) float limit[kPacket];

    // A guess met is a nearest hit so far: the walk then skips every box
    // entered beyond it, and still visits those entered at its distance,
    // where a lower numbered primitive may tie with it.
    Nearest(const Scene& s, const Ray* rays, int count, const uint32_t* guesses) {
        for (int r = 0; r < kPacket; ++r) {
            best[r] = within[r] = INFINITY;
            best_prim[r] = 0;
            limit[r] = INFINITY;
        }
        if (guesses != nullptr)
            for (int r = 0; r < count; ++r) {
                if (guesses[r] == kNoGuess) continue;
                const double root = primitive_root(s, guesses[r], rays[r]);
                if (root > 0.0) met(r, root, guesses[r]);
            }
    }

    __m128 limits() const { return _mm_load_ps(limit); }

    void met(int r, double root, uint32_t prim) {
        best[r] = root;
        within[r] = std::nextafter(root, INFINITY);
        best_prim[r] = prim;
        limit[r] = float_above(root);
    }

    // The rays `in` (a bit per ray) tested against the primitives of a leaf.
    void test(const Scene& s, const Bvh& bvh, const Child& child, const Ray* rays, unsigned in) {
        for (uint32_t i = child.index; i < child.index + child.count; ++i) {
            const uint32_t prim = bvh.prims[i];
            const Shape shape = shape_of(s, prim);
            for (unsigned left = in; left != 0; left &= left - 1) {
                const int r = __builtin_ctz(left);
                const double root = shape_root(shape, rays[r], 0.0, within[r]);
                if (root > 0.0 && (root < best[r] || (root == best[r] && prim < best_prim[r]))) met(r, root, prim);
            }
        }
    }
};

// The rays (a bit per ray) whose entry lies beyond their nearest hit.
inline unsigned beyond(__m128 entry, const Nearest& n) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(entry, n.limits())));
}

// The packet's walk down the tree, from the root, the rays' nearest hits
// kept in `n`.
template <bool kAtOrigin>
void walk_packet(const Scene& s, const Bvh& bvh, const Packet& p, const Ray* rays, int count, Nearest& n) {
    // A stacked node: the rays that go into it and where each enters it.
    struct Stacked {
        __m128 entry;
        uint32_t node;
        unsigned rays;
    };
    Stacked stack[256];
    int top = 0;
    uint32_t at = 0;
    unsigned live = (1u << count) - 1;  // the rays in the walk of this node
    for (;;) {
        const Node& node = bvh.nodes[at];
        const __m128 limit = n.limits();
        __m128 near[kWidth];
        unsigned into[kWidth];
        float least[kWidth];
        int order[kWidth], met = 0;
        for (int c = 0; c < kWidth; ++c) {
            into[c] = packet_entries<kAtOrigin>(node, c, p, limit, near[c]) & live;
            if (into[c] == 0) continue;
            // The sides the rays enter first are searched first, as in `search`.
            least[c] = least_entry(near[c], into[c]);
            int i = met++;
            for (; i > 0 && least[order[i - 1]] > least[c]; --i) order[i] = order[i - 1];
            order[i] = c;
        }
        int inner[kWidth], inners = 0;
        for (int k = 0; k < met; ++k) {
            const int c = order[k];
            const Child& child = node.child[c];
            if (child.count == 0) {
                inner[inners++] = c;
                continue;
            }
            // Hits in the sides before may have put this one beyond a ray's
            // nearest hit.
            const unsigned in = into[c] & ~beyond(near[c], n);
            if (in != 0) n.test(s, bvh, child, rays, in);
        }
        // The farther inner sides wait on the stack; the walk goes straight
        // on into the nearest.
        while (inners > 1) {
            const int c = inner[--inners];
            Stacked& e = stack[top++];
            e.entry = near[c];
            e.node = at + node.child[c].index;
            e.rays = into[c];
        }
        // Each ray leaves a node it enters beyond its nearest hit found
        // since the node was tested; the node is skipped when no ray is left.
        if (inners == 1) {
            const int c = inner[0];
            live = into[c] & ~beyond(near[c], n);
            if (live != 0) {
                at += node.child[c].index;
                continue;
            }
        }
        do {
            if (top == 0) return;
            --top;
            live = stack[top].rays & ~beyond(stack[top].entry, n);
        } while (live == 0);
        at = stack[top].node;
    }
}

template <bool kAtOrigin>
void search_packet(const Scene& s, const Bvh& bvh, const Ray* rays, int count, Hit* hits, bool* found,
                   const uint32_t* guesses) {
    Packet p;
    if (!load_packet<kAtOrigin>(rays, count, p)) {
        for (int q = 0; q < count; ++q) {
            Hit start{INFINITY, 0};
            if (guesses != nullptr && guesses[q] != kNoGuess) {
                const double root = primitive_root(s, guesses[q], rays[q]);
                if (root > 0.0) start = Hit{root, guesses[q]};
            }
            found[q] = search<kAtOrigin>(s, bvh, rays[q], hits[q], NoCount{}, kInFront, 0.0,
                                         start.t < INFINITY ? &start : nullptr);
        }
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
