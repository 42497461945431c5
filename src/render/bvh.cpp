#include "render/bvh.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "render/parallel.h"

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

Node make_node(const Box& left, const Box& right, Child l, Child r) {
    Node n;
    for (int k = 0; k < 3; ++k) {
        n.lo[k][0] = left.lo[k];
        n.lo[k][1] = right.lo[k];
        n.hi[k][0] = left.hi[k];
        n.hi[k][1] = right.hi[k];
    }
    n.child[0] = l;
    n.child[1] = r;
    return n;
}

namespace {

// A primitive while the tree is built: its box in floats, only to decide
// splits (the nodes' own boxes are exact, from primitive_box).
struct Entry {
    float lo[3], hi[3];
    uint32_t prim;
    float centre(int k) const { return lo[k] + hi[k]; }  // twice the centre
};

Box merge(const Box& a, const Box& b) {
    Box r;
    for (int k = 0; k < 3; ++k) {
        r.lo[k] = std::min(a.lo[k], b.lo[k]);
        r.hi[k] = std::max(a.hi[k], b.hi[k]);
    }
    return r;
}

constexpr int kBins = 16;
// Median splits of 2^32 primitives take 32 levels more: 48 + 32 + the
// leaves stay within the tracer's stack of 128.
constexpr int kMaxSurfaceDepth = 48;

struct Bin {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    uint64_t count = 0;
    void add(const float* l, const float* h) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], l[k]);
            hi[k] = std::max(hi[k], h[k]);
        }
    }
    double half_area() const {
        if (count == 0) return 0.0;
        const double x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
        return x * y + y * z + z * x;
    }
};

// A subtree in its own node array; inner nodes hold their right child's
// offset from themselves, so subtrees built apart are joined by copying.
using Nodes = std::vector<Node>;

struct Builder {
    const Scene& scene;
    Entry* entries;
    std::vector<uint32_t>& prims;
    int threads, depth0;  // threads in all; parallel levels at the root

    // A built subtree as its parent sees it.
    struct Made {
        Box box;
        Child child;  // inner: index is the node's place in its array
    };

    Made leaf(uint64_t begin, uint64_t end) {
        std::sort(entries + begin, entries + end,
                  [](const Entry& a, const Entry& b) { return a.prim < b.prim; });
        Box box = primitive_box(scene, entries[begin].prim);
        for (uint64_t i = begin; i < end; ++i) {
            prims[i] = entries[i].prim;
            box = merge(box, primitive_box(scene, entries[i].prim));
        }
        return Made{box, Child{static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin)}};
    }

    static Child relative(const Made& m, size_t parent) {
        if (m.child.count > 0) return m.child;
        return Child{static_cast<uint32_t>(m.child.index - parent), 0};
    }

    // Returns `end` when the range had better stay a leaf.
    uint64_t split(uint64_t begin, uint64_t end, int& axis, int workers, bool median = false) {
        // Large ranges are scanned in chunks on `workers` threads; bins and
        // bounds merge exactly (minima, maxima, counts), so the split is the
        // same for any number of workers.
        const uint64_t n = end - begin;
        const int chunks = n >= (1u << 16) ? std::max(1, workers) : 1;
        auto in_chunks = [&](auto&& scan) {
            if (chunks == 1) return scan(0, begin, end);
            std::vector<std::thread> pool;
            for (int c = 0; c < chunks; ++c)
                pool.emplace_back(scan, c, begin + n * c / chunks, begin + n * (c + 1) / chunks);
            for (auto& t : pool) t.join();
        };
        std::vector<Bin> bounds(chunks);
        in_chunks([&](int c, uint64_t from, uint64_t to) {
            for (uint64_t i = from; i < to; ++i) {
                const float ce[3] = {entries[i].centre(0), entries[i].centre(1), entries[i].centre(2)};
                bounds[c].add(ce, ce);
            }
        });
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = bounds[0].lo[k];
            hi[k] = bounds[0].hi[k];
            for (int c = 1; c < chunks; ++c) {
                lo[k] = std::min(lo[k], bounds[c].lo[k]);
                hi[k] = std::max(hi[k], bounds[c].hi[k]);
            }
        }
        axis = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
        // Only the widest axis is binned: a third of the work, and on
        // molecules nearly always the axis the full search would pick.
        bool binned[3] = {false, false, false};
        binned[axis] = hi[axis] > lo[axis];
        float scale[3];
        for (int k = 0; k < 3; ++k) scale[k] = hi[k] > lo[k] ? kBins / (hi[k] - lo[k]) : 0.0f;
        std::vector<Bin> chunk_bins(static_cast<size_t>(chunks) * 3 * kBins);
        in_chunks([&](int c, uint64_t from, uint64_t to) {
            Bin* bins = &chunk_bins[static_cast<size_t>(c) * 3 * kBins];
            for (uint64_t i = from; i < to; ++i)
                for (int k = 0; k < 3; ++k) {
                    if (!binned[k]) continue;
                    const int b = std::min(kBins - 1, static_cast<int>((entries[i].centre(k) - lo[k]) * scale[k]));
                    bins[k * kBins + b].add(entries[i].lo, entries[i].hi);
                    ++bins[k * kBins + b].count;
                }
        });
        double best_cost = INFINITY, whole = 0.0;
        int best_axis = -1, best_bin = 0;
        for (int k = 0; k < 3; ++k) {
            if (!binned[k]) continue;
            Bin bins[kBins], all;
            for (int c = 0; c < chunks; ++c)
                for (int b = 0; b < kBins; ++b) {
                    const Bin& from = chunk_bins[(static_cast<size_t>(c) * 3 + k) * kBins + b];
                    bins[b].add(from.lo, from.hi);
                    bins[b].count += from.count;
                    all.add(from.lo, from.hi);
                }
            all.count = n;
            whole = all.half_area();
            // Costs of cutting after bin b: area x count of both sides.
            double right_cost[kBins];
            Bin acc;
            for (int b = kBins - 1; b > 0; --b) {
                acc.add(bins[b].lo, bins[b].hi);
                acc.count += bins[b].count;
                right_cost[b] = acc.half_area() * static_cast<double>(acc.count);
            }
            acc = Bin();
            for (int b = 0; b < kBins - 1; ++b) {
                acc.add(bins[b].lo, bins[b].hi);
                acc.count += bins[b].count;
                if (acc.count == 0 || acc.count == n) continue;
                const double cost = acc.half_area() * static_cast<double>(acc.count) + right_cost[b + 1];
                if (cost < best_cost) {
                    best_cost = cost;
                    best_axis = k;
                    best_bin = b;
                }
            }
        }
        // Cost in primitive tests, a box test counted as one: the leaf tests
        // all n, a split one box plus its sides' shares by area.
        if (n <= kMaxLeaf && (best_axis < 0 || (whole > 0.0 && 1.0 + best_cost / whole >= static_cast<double>(n))))
            return end;
        if (best_axis >= 0 && !median) {
            axis = best_axis;
            const float sc = scale[axis], base = lo[axis];
            auto mid = std::partition(entries + begin, entries + end, [&](const Entry& e) {
                return std::min(kBins - 1, static_cast<int>((e.centre(axis) - base) * sc)) <= best_bin;
            });
            const uint64_t m = static_cast<uint64_t>(mid - entries);
            if (m > begin && m < end) return m;
        }
        const uint64_t mid = begin + (end - begin) / 2;
        const int a = axis;
        std::nth_element(entries + begin, entries + mid, entries + end,
                         [a](const Entry& x, const Entry& y) {
                             return x.centre(a) < y.centre(a) || (x.centre(a) == y.centre(a) && x.prim < y.prim);
                         });
        return mid;
    }

    // Builds [begin, end) into `out`, one thread.
    // Below kMaxSurfaceDepth levels the splits are medians, so that no
    // distribution of atoms makes the tree deeper than a ray's stack.
    Made build(uint64_t begin, uint64_t end, Nodes& out, int level) {
        if (end - begin <= kLeafSize) return leaf(begin, end);
        int axis;
        const uint64_t mid = split(begin, end, axis, 1, level >= kMaxSurfaceDepth);
        if (mid == end) return leaf(begin, end);
        const size_t at = out.size();
        out.push_back(Node{});
        const Made l = build(begin, mid, out, level + 1);
        const Made r = build(mid, end, out, level + 1);
        out[at] = make_node(l.box, r.box, relative(l, at), relative(r, at));
        return Made{merge(l.box, r.box), Child{static_cast<uint32_t>(at), 0}};
    }

    // The tree of [begin, end) as consecutive pieces of the node array: the
    // top `depth` levels split here, their subtrees built on threads of
    // their own.  The tree does not depend on the depth, only the time does.
    struct Pieces {
        std::vector<Nodes> parts;
        size_t size = 0;
        Made made;  // inner: index counted from the first piece
    };
    Pieces build_parallel(uint64_t begin, uint64_t end, int depth) {
        Pieces p;
        int axis = 0;
        const uint64_t mid =
            depth > 0 && end - begin > kLeafSize ? split(begin, end, axis, std::max(1, threads >> (depth0 - depth))) : end;
        if (depth == 0 || mid == end) {
            p.parts.emplace_back();
            // About 0.35 inner nodes per primitive on molecules; reserving
            // that saves the slack of a doubling vector.
            p.parts.back().reserve((end - begin) * 4 / 10 + 16);
            p.made = build(begin, end, p.parts.back(), depth0 - depth);
            p.size = p.parts.back().size();
            return p;
        }
        Pieces right;
        std::thread t([&] { right = build_parallel(mid, end, depth - 1); });
        Pieces left = build_parallel(begin, mid, depth - 1);
        t.join();
        Made l = left.made, r = right.made;
        if (l.child.count == 0) l.child.index += 1;
        if (r.child.count == 0) r.child.index += static_cast<uint32_t>(1 + left.size);
        p.parts.push_back(Nodes{make_node(l.box, r.box, relative(l, 0), relative(r, 0))});
        for (auto& part : left.parts) p.parts.push_back(std::move(part));
        for (auto& part : right.parts) p.parts.push_back(std::move(part));
        p.size = 1 + left.size + right.size;
        p.made = Made{merge(l.box, r.box), Child{0, 0}};
        return p;
    }
};

}  // namespace

Bvh build_bvh(const Scene& s, int threads) {
    Bvh bvh;
    const uint64_t total = s.primitives();
    if (total == 0) return bvh;
    std::unique_ptr<Entry[]> entries(new Entry[total]);  // filled below, not zeroed
    threads = std::max(1, threads);
    in_chunks(total, threads, [&](uint64_t from, uint64_t to, int) {
        for (uint64_t p = from; p < to; ++p) {
            const Box b = primitive_box(s, static_cast<uint32_t>(p));
            Entry& e = entries[p];
            for (int k = 0; k < 3; ++k) {
                e.lo[k] = static_cast<float>(b.lo[k]);
                e.hi[k] = static_cast<float>(b.hi[k]);
            }
            e.prim = static_cast<uint32_t>(p);
        }
    });
    bvh.prims.resize(total);
    int depth = 0;
    // Twice as many subtrees as threads, so that uneven ones even out.
    while ((1 << depth) < 2 * threads && depth < 7) ++depth;
    Builder b{s, entries.get(), bvh.prims, threads, depth};
    Builder::Pieces pieces = b.build_parallel(0, total, depth);
    entries.reset();
    if (pieces.made.child.count > 0) {
        // A scene small enough to be one leaf: a root whose two sides are
        // that leaf (a primitive met twice is still the same hit).
        bvh.nodes.reset(new Node[1]{make_node(pieces.made.box, pieces.made.box, pieces.made.child, pieces.made.child)});
        bvh.node_count = 1;
        return bvh;
    }
    // The pieces are joined into one array once the build scratch is gone,
    // each piece freed as soon as it is copied, so that the two never take
    // memory at the same time.
    bvh.node_count = pieces.size;
    bvh.nodes.reset(new Node[pieces.size]);
    std::vector<size_t> place(pieces.parts.size());
    for (size_t i = 1; i < place.size(); ++i) place[i] = place[i - 1] + pieces.parts[i - 1].size();
    const size_t workers = std::min<size_t>(threads, pieces.parts.size());
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; ++w)
        pool.emplace_back([&, w] {
            for (size_t i = w; i < pieces.parts.size(); i += workers) {
                std::copy(pieces.parts[i].begin(), pieces.parts[i].end(), bvh.nodes.get() + place[i]);
                Nodes().swap(pieces.parts[i]);
            }
        });
    for (auto& t : pool) t.join();
    return bvh;
}

}  // namespace vexil::render
