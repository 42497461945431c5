#include "render/bvh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

namespace vexil::render {

Box primitive_box(const Scene& s, uint32_t prim) {
    const uint32_t n = static_cast<uint32_t>(s.balls.size());
    Box box;
    if (prim < n) {
        const Ball& b = s.balls[prim];
        const double c[3] = {b.x, b.y, b.z};
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = c[k] - b.r;
            box.hi[k] = c[k] + b.r;
        }
        return box;
    }
    const uint32_t h = prim - n;
    const Stick& st = s.sticks[h >> 1];
    const Ball& from = s.balls[(h & 1) ? st.b : st.a];
    const double sign = (h & 1) ? -st.half : st.half;
    const double p[3] = {from.x, from.y, from.z};
    const double u[3] = {st.ux, st.uy, st.uz};
    for (int k = 0; k < 3; ++k) {
        // The tube's reach beyond its axis along k: r sqrt(1 - u_k^2).
        const double reach = s.bond_radius * std::sqrt(std::max(0.0, 1.0 - u[k] * u[k]));
        const double q = p[k] + sign * u[k];
        box.lo[k] = std::min(p[k], q) - reach;
        box.hi[k] = std::max(p[k], q) + reach;
    }
    return box;
}

namespace {

struct Entry {
    float c[3];  // centre, only to decide splits
    uint32_t prim;
};

Box merge(const Box& a, const Box& b) {
    Box r;
    for (int k = 0; k < 3; ++k) {
        r.lo[k] = std::min(a.lo[k], b.lo[k]);
        r.hi[k] = std::max(a.hi[k], b.hi[k]);
    }
    return r;
}

// Node counts of subtrees by their primitive count: a range of n splits into
// n/2 and n - n/2, so every subtree's place in the array is known before it
// is built, and threads can fill disjoint parts of it.
class NodeCounts {
  public:
    uint64_t of(uint64_t n) {
        if (n <= kLeafSize) return 1;
        auto it = memo_.find(n);
        if (it != memo_.end()) return it->second;
        const uint64_t c = 1 + of(n / 2) + of(n - n / 2);
        memo_[n] = c;
        return c;
    }

  private:
    std::map<uint64_t, uint64_t> memo_;
};

struct Builder {
    const Scene& scene;
    std::vector<Entry>& entries;
    std::vector<Node>& nodes;
    std::vector<uint32_t>& prims;
    std::map<uint64_t, uint64_t> counts;  // filled before the threads start

    uint64_t count(uint64_t n) const { return n <= kLeafSize ? 1 : counts.at(n); }

    Box build(uint64_t begin, uint64_t end, uint64_t at, int spare_threads) {
        Node& node = nodes[at];
        const uint64_t n = end - begin;
        if (n <= kLeafSize) {
            std::sort(entries.begin() + begin, entries.begin() + end,
                      [](const Entry& a, const Entry& b) { return a.prim < b.prim; });
            Box box = primitive_box(scene, entries[begin].prim);
            for (uint64_t i = begin; i < end; ++i) {
                prims[i] = entries[i].prim;
                box = merge(box, primitive_box(scene, entries[i].prim));
            }
            node = Node{box, static_cast<uint32_t>(begin), static_cast<uint16_t>(n), 0};
            return box;
        }
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) lo[k] = hi[k] = entries[begin].c[k];
        for (uint64_t i = begin + 1; i < end; ++i)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], entries[i].c[k]);
                hi[k] = std::max(hi[k], entries[i].c[k]);
            }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
        const uint64_t mid = begin + n / 2;
        std::nth_element(entries.begin() + begin, entries.begin() + mid, entries.begin() + end,
                         [axis](const Entry& a, const Entry& b) {
                             return a.c[axis] < b.c[axis] || (a.c[axis] == b.c[axis] && a.prim < b.prim);
                         });
        const uint64_t left = at + 1, right = left + count(mid - begin);
        Box lbox, rbox;
        if (spare_threads > 0) {
            const int give = spare_threads / 2;
            std::thread t([&] { lbox = build(begin, mid, left, give); });
            rbox = build(mid, end, right, spare_threads - 1 - give);
            t.join();
        } else {
            lbox = build(begin, mid, left, 0);
            rbox = build(mid, end, right, 0);
        }
        const Box box = merge(lbox, rbox);
        nodes[at] = Node{box, static_cast<uint32_t>(right), 0, static_cast<uint16_t>(axis)};
        return box;
    }
};

}  // namespace

Bvh build_bvh(const Scene& s, int threads) {
    Bvh bvh;
    const uint64_t total = s.primitives();
    if (total == 0) return bvh;
    std::vector<Entry> entries(total);
    for (uint64_t p = 0; p < total; ++p) {
        const Box b = primitive_box(s, static_cast<uint32_t>(p));
        entries[p] = Entry{{static_cast<float>((b.lo[0] + b.hi[0]) / 2.0),
                            static_cast<float>((b.lo[1] + b.hi[1]) / 2.0),
                            static_cast<float>((b.lo[2] + b.hi[2]) / 2.0)},
                           static_cast<uint32_t>(p)};
    }
    NodeCounts counts;
    const uint64_t node_total = counts.of(total);
    bvh.nodes.resize(node_total);
    bvh.prims.resize(total);
    Builder b{s, entries, bvh.nodes, bvh.prims, {}};
    // Every size a subtree can have, counted before any thread reads the table.
    std::vector<uint64_t> sizes{total};
    while (!sizes.empty()) {
        const uint64_t n = sizes.back();
        sizes.pop_back();
        if (n <= kLeafSize || b.counts.count(n)) continue;
        b.counts[n] = counts.of(n);
        sizes.push_back(n / 2);
        sizes.push_back(n - n / 2);
    }
    b.build(0, total, 0, std::max(0, threads - 1));
    return bvh;
}

}  // namespace vexil::render
