#include "render/accel/bvh_groups.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>

#include "base/threads.h"
#include "render/scene/primitives.h"

namespace vexil::render {

namespace {

// A primitive's shape to the last bit: two primitives with the same key
// give every ray the same root, and the same surface but for the colour.
using Key = std::array<uint64_t, 10>;

Key key_of(const Scene& s, uint32_t prim) {
    const Part part = part_of(s, prim);
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    if (part.brick) return Key{6, prim};  // no two bricks are copies
    if (part.ball) {
        const Ball& b = s.balls[part.atom];
        return Key{0, bits(b.x), bits(b.y), bits(b.z), bits(b.r), 0, 0, 0, 0, 0};
    }
    if (part.face) return Key{5, prim, 0, 0, 0, 0, 0, 0, 0, 0};  // a polyhedron's faces are never copies
    const HalfAxis a = half_axis(s, part);
    // Half sticks and edges share a radius each; tubes and cones have their own.
    const uint64_t kind = part.cone ? 4u : part.tube ? 3u + (uint64_t{s.tubes[part.stick].caps} << 8) : part.edge ? 2u : 1u;
    const double r = part.tube || part.cone ? tube_radius(s, part) : 0.0;
    return Key{kind,        bits(a.from.x), bits(a.from.y), bits(a.from.z), bits(a.u.x),
               bits(a.u.y), bits(a.u.z),    bits(a.length), bits(r),        0};
}

// Leaves out the copies among the primitives in slot[0..n): of those with
// one key, all but the lowest numbered.  A few are compared pair by pair,
// more sorted.
void leave_out(const Scene& s, uint32_t* const* slot, size_t n) {
    constexpr size_t kByPairs = 16;
    if (n <= kByPairs) {
        Key keys[kByPairs];
        for (size_t i = 0; i < n; ++i) {
            if (*slot[i] == kLeftOut) continue;
            keys[i] = key_of(s, *slot[i]);
            for (size_t j = 0; j < i; ++j)
                if (*slot[j] != kLeftOut && keys[j] == keys[i]) {
                    // Earlier kept ones have keys of their own: one match at most.
                    *slot[*slot[j] < *slot[i] ? i : j] = kLeftOut;
                    break;
                }
        }
        return;
    }
    struct Keyed {
        Key key;
        uint32_t prim;
        uint32_t* slot;
    };
    std::vector<Keyed> all;
    for (size_t i = 0; i < n; ++i)
        if (*slot[i] != kLeftOut) all.push_back(Keyed{key_of(s, *slot[i]), *slot[i], slot[i]});
    std::sort(all.begin(), all.end(),
              [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.prim < b.prim; });
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i].key == all[i - 1].key) *all[i].slot = kLeftOut;
}

}  // namespace

uint32_t Groups::kept(uint32_t g) const {
    uint32_t k = 0;
    for (uint32_t i = start[g]; i < start[g + 1]; ++i) k += prims[i] != kLeftOut;
    return k;
}

Groups group_primitives(const Scene& s, int threads) {
    const uint64_t n = s.balls.size(), sticks = s.sticks.size();
    Groups g;
    g.start.resize(n + 1);  // set below, on threads
    // Counted and placed on threads; each group's half sticks are sorted
    // into number order afterwards, so the groups do not depend on the
    // threads' timing.
    // Plain counters, set on threads (not zeroed first), changed through atomic_ref.
    std::unique_ptr<uint32_t[]> counts(new uint32_t[n]);
    const auto count = [&](uint64_t i) { return std::atomic_ref<uint32_t>(counts[i]); };
    in_chunks(n, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) count(i).store(1, std::memory_order_relaxed);
    });
    const auto met = [&](uint64_t k) { return s.sticks[k].half > 0.0; };
    in_chunks(sticks, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t k = begin; k < end; ++k)
            if (met(k)) {
                count(s.sticks[k].a).fetch_add(1, std::memory_order_relaxed);
                count(s.sticks[k].b).fetch_add(1, std::memory_order_relaxed);
            }
    });
    // Tubes and cones join their atom's group.
    for (const Tube& t : s.tubes) count(t.atom).fetch_add(1, std::memory_order_relaxed);
    for (const Cone& c : s.cones) count(c.atom).fetch_add(1, std::memory_order_relaxed);
    // A polyhedron's faces go with its centre atom.
    for (const Triangle& f : s.faces) count(f.atom).fetch_add(1, std::memory_order_relaxed);
    running_sums(n, threads, g.start.data(), [&](uint64_t i) { return count(i).load(std::memory_order_relaxed); });
    in_chunks(n, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i)  // where the next half stick goes
            count(i).store(g.start[i] + 1, std::memory_order_relaxed);
    });
    g.prims.resize(g.start[n]);
    in_chunks(n, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) g.prims[g.start[i]] = static_cast<uint32_t>(i);
    });
    in_chunks(sticks, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t k = begin; k < end; ++k)
            if (met(k))
                for (int side = 0; side < 2; ++side) {
                    const uint32_t from = side ? s.sticks[k].b : s.sticks[k].a;
                    g.prims[count(from).fetch_add(1, std::memory_order_relaxed)] =
                        half_stick_number(s, static_cast<uint32_t>(k), side);
                }
    });
    for (uint32_t t = 0; t < s.tubes.size(); ++t)
        g.prims[count(s.tubes[t].atom).fetch_add(1, std::memory_order_relaxed)] = tube_number(s, t);
    for (uint32_t c = 0; c < s.cones.size(); ++c)
        g.prims[count(s.cones[c].atom).fetch_add(1, std::memory_order_relaxed)] = cone_number(s, c);
    for (uint64_t f = 0; f < s.faces.size(); ++f)
        g.prims[count(s.faces[f].atom).fetch_add(1, std::memory_order_relaxed)] = face_number(s, static_cast<uint32_t>(f));
    counts.reset();
    in_chunks(n, threads, [&](uint64_t begin, uint64_t end, int) {
        std::vector<uint32_t*> slots;
        for (uint64_t i = begin; i < end; ++i) {
            uint32_t* halves = g.prims.data() + g.start[i] + 1;
            const size_t m = g.start[i + 1] - g.start[i] - 1;
            if (m < 2) continue;
            std::sort(halves, halves + m);
            slots.resize(m);
            for (size_t k = 0; k < m; ++k) slots[k] = halves + k;
            leave_out(s, slots.data(), m);
        }
    });
    if (!s.edges.empty()) {  // the cell's edges: a group after the atoms'
        for (uint64_t e = 0; e < s.edges.size(); ++e) g.prims.push_back(static_cast<uint32_t>(n + 2 * sticks + e));
        g.start.push_back(static_cast<uint32_t>(g.prims.size()));
    }
    const uint64_t first = s.first_brick();
    for (uint64_t b = 0; b < s.bricks.size(); ++b) {
        g.prims.push_back(static_cast<uint32_t>(first + b));
        g.start.push_back(static_cast<uint32_t>(g.prims.size()));
    }
    return g;
}

Box group_box(const Scene& s, const Groups& groups, uint32_t g) {
    Box box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (uint32_t i = groups.start[g]; i < groups.start[g + 1]; ++i)
        if (groups.prims[i] != kLeftOut) box = merged(box, primitive_box(s, groups.prims[i]));
    return box;
}

void leave_out_copies(const Scene& s, Groups& groups, const uint32_t* g, uint64_t count) {
    std::vector<uint32_t*> slots;
    for (uint64_t i = 0; i < count; ++i)
        for (uint32_t k = groups.start[g[i]]; k < groups.start[g[i] + 1]; ++k)
            if (groups.prims[k] != kLeftOut) slots.push_back(&groups.prims[k]);
    leave_out(s, slots.data(), slots.size());
}

}  // namespace vexil::render
