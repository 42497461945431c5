#include "render/bvh.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cmath>
#include <new>
#include <vector>

#include "base/threads.h"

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

// A bin of a range's split: the boxes and the centres of its entries, and
// their count.  Boxes, centres and counts merge exactly (minima, maxima,
// sums), so every split depends only on which entries a range holds, never
// on their order nor on how the scan is cut into chunks: the tree is the
// same whatever partition or thread count made the ranges.
struct Bin {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    float clo[3] = {INFINITY, INFINITY, INFINITY}, chi[3] = {-INFINITY, -INFINITY, -INFINITY};
    uint64_t count = 0;
    void add_box(const float* l, const float* h) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], l[k]);
            hi[k] = std::max(hi[k], h[k]);
        }
    }
    void add_centres(const float* l, const float* h) {
        for (int k = 0; k < 3; ++k) {
            clo[k] = std::min(clo[k], l[k]);
            chi[k] = std::max(chi[k], h[k]);
        }
    }
    double half_area() const {
        if (count == 0) return 0.0;
        const double x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
        return x * y + y * z + z * x;
    }
};

// How a range is binned, from the bounds of its entries' centres: along the
// widest axis only (a third of the work, and on molecules nearly always the
// axis the full search would pick), in kBins equal parts.
struct Binning {
    float lo[3], hi[3];  // of the centres
    int axis = 0;
    bool binned = false;
    float scale = 0.0f;
    Binning() = default;
    Binning(const float* l, const float* h) {
        for (int k = 0; k < 3; ++k) lo[k] = l[k], hi[k] = h[k];
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
        binned = hi[axis] > lo[axis];
        scale = hi[axis] > lo[axis] ? kBins / (hi[axis] - lo[axis]) : 0.0f;
    }
    int bin(const Entry& e) const {
        return std::min(kBins - 1, static_cast<int>((e.centre(axis) - lo[axis]) * scale));
    }
};

// The surface-area choice over a range's bins.
struct Choice {
    int bin = -1;  // cut after this bin; -1: no cut
    double cost = INFINITY, whole = 0.0;
    uint64_t left_count = 0;  // entries on the lower side
};

Choice choose(const Binning& how, const Bin* bins, uint64_t n) {
    Choice c;
    if (!how.binned) return c;
    Bin all;
    for (int b = 0; b < kBins; ++b) all.add_box(bins[b].lo, bins[b].hi);
    all.count = n;
    c.whole = all.half_area();
    // Costs of cutting after bin b: area x count of both sides.
    double right_cost[kBins];
    Bin acc;
    for (int b = kBins - 1; b > 0; --b) {
        acc.add_box(bins[b].lo, bins[b].hi);
        acc.count += bins[b].count;
        right_cost[b] = acc.half_area() * static_cast<double>(acc.count);
    }
    acc = Bin();
    for (int b = 0; b < kBins - 1; ++b) {
        acc.add_box(bins[b].lo, bins[b].hi);
        acc.count += bins[b].count;
        if (acc.count == 0 || acc.count == n) continue;
        const double cost = acc.half_area() * static_cast<double>(acc.count) + right_cost[b + 1];
        if (cost < c.cost) {
            c.cost = cost;
            c.bin = b;
        }
    }
    for (int b = 0; b <= c.bin; ++b) c.left_count += bins[b].count;
    return c;
}

// Cost in primitive tests, a box test counted as one: the leaf tests all n,
// a split one box plus its sides' shares by area.
bool stays_leaf(const Choice& c, uint64_t n) {
    return n <= kMaxLeaf && (c.bin < 0 || (c.whole > 0.0 && 1.0 + c.cost / c.whole >= static_cast<double>(n)));
}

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
        prims[begin] = entries[begin].prim;
        for (uint64_t i = begin + 1; i < end; ++i) {
            prims[i] = entries[i].prim;
            box = merge(box, primitive_box(scene, entries[i].prim));
        }
        return Made{box, Child{static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin)}};
    }

    static Child relative(const Made& m, size_t parent) {
        if (m.child.count > 0) return m.child;
        return Child{static_cast<uint32_t>(m.child.index - parent), 0};
    }

    // The centre bounds and bins of [begin, end), scanned in turn.
    Binning scan(uint64_t begin, uint64_t end, Bin* bins) const {
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (uint64_t i = begin; i < end; ++i)
            for (int k = 0; k < 3; ++k) {
                const float c = entries[i].centre(k);
                lo[k] = std::min(lo[k], c);
                hi[k] = std::max(hi[k], c);
            }
        const Binning how(lo, hi);
        for (int b = 0; b < kBins; ++b) bins[b] = Bin();
        if (how.binned)
            for (uint64_t i = begin; i < end; ++i) {
                Bin& b = bins[how.bin(entries[i])];
                b.add_box(entries[i].lo, entries[i].hi);
                ++b.count;
            }
        return how;
    }

    // The median cut along `axis`, ties broken by primitive number.
    uint64_t median(uint64_t begin, uint64_t end, int axis) {
        const uint64_t mid = begin + (end - begin) / 2;
        std::nth_element(entries + begin, entries + mid, entries + end,
                         [axis](const Entry& x, const Entry& y) {
                             return x.centre(axis) < y.centre(axis) || (x.centre(axis) == y.centre(axis) && x.prim < y.prim);
                         });
        return mid;
    }

    // Builds [begin, end) into `out`, one thread.
    // Below kMaxSurfaceDepth levels the splits are medians, so that no
    // distribution of atoms makes the tree deeper than a ray's stack.
    Made build(uint64_t begin, uint64_t end, Nodes& out, int level) {
        const uint64_t n = end - begin;
        if (n <= kLeafSize) return leaf(begin, end);
        Bin bins[kBins];
        const Binning how = scan(begin, end, bins);
        const Choice c = choose(how, bins, n);
        if (stays_leaf(c, n)) return leaf(begin, end);
        uint64_t mid;
        if (c.bin >= 0 && level < kMaxSurfaceDepth) {
            const int cut = c.bin;
            std::partition(entries + begin, entries + end, [&](const Entry& e) { return how.bin(e) <= cut; });
            mid = begin + c.left_count;
        } else {
            mid = median(begin, end, how.axis);
        }
        const size_t at = out.size();
        out.push_back(Node{});
        const Made l = build(begin, mid, out, level + 1);
        const Made r = build(mid, end, out, level + 1);
        out[at] = make_node(l.box, r.box, relative(l, at), relative(r, at));
        return Made{merge(l.box, r.box), Child{static_cast<uint32_t>(at), 0}};
    }

    // The top `depth0` levels are cut a level at a time by all threads,
    // each range scanned in chunks (a thread's share of the whole array
    // met with the range); what is left below them is a piece, built on
    // its own.  Pieces are then taken by the threads largest first.
    struct Top {
        uint64_t begin, end;
        int level;
        int left = -1, right = -1;  // inner: the two sides in `tops`
        int piece = -1;             // else: its place in `pieces`
    };
    struct Chunk {
        int range;  // in `level_ranges`
        uint64_t from, to;
        Bin bound;  // of the centres
        Bin bins[kBins];
        uint64_t left_at = 0, right_at = 0;  // where its entries go
    };
    struct Cut {
        int top;
        Binning how;
        Choice choice;
        enum { cut, leave, halve } outcome = cut;
    };
    std::vector<Top> tops{};
    std::vector<int> pieces{};  // indices of tops that are pieces
    std::vector<Cut> level_ranges{};
    std::vector<std::vector<Chunk>> chunks{};  // per thread

    // A top of level `level`, a piece when it is at the bottom of the top
    // levels or small, else a range of the next level.
    void add_top(uint64_t begin, uint64_t end, int level, std::vector<Cut>& next) {
        const int me = static_cast<int>(tops.size());
        tops.push_back(Top{begin, end, level});
        if (level >= depth0 || end - begin <= kLeafSize) {
            tops[me].piece = static_cast<int>(pieces.size());
            pieces.push_back(me);
        } else {
            next.push_back(Cut{me, Binning(), Choice()});
        }
    }

    void deal_chunks(uint64_t total) {
        for (int t = 0; t < threads; ++t) {
            chunks[t].clear();
            const uint64_t lo = total * t / threads, hi = total * (t + 1) / threads;
            for (size_t r = 0; r < level_ranges.size(); ++r) {
                const Top& top = tops[level_ranges[r].top];
                const uint64_t from = std::max(lo, top.begin), to = std::min(hi, top.end);
                if (from < to) {
                    chunks[t].emplace_back();
                    Chunk& c = chunks[t].back();
                    c.range = static_cast<int>(r);
                    c.from = from;
                    c.to = to;
                }
            }
        }
    }

    // Between the passes of a level, on one thread.
    void between(int phase, uint64_t total) {
        if (phase == 0) {  // the centre bounds merged: how each range is binned
            std::vector<Bin> all(level_ranges.size());
            for (const auto& list : chunks)
                for (const Chunk& c : list) all[c.range].add_centres(c.bound.clo, c.bound.chi);
            for (size_t r = 0; r < level_ranges.size(); ++r) level_ranges[r].how = Binning(all[r].clo, all[r].chi);
            return;
        }
        if (phase == 1) {  // the bins merged: the cuts, and where each chunk's entries go
            std::vector<std::array<Bin, kBins>> bins(level_ranges.size());
            for (const auto& list : chunks)
                for (const Chunk& c : list)
                    for (int b = 0; b < kBins; ++b) {
                        bins[c.range][b].add_box(c.bins[b].lo, c.bins[b].hi);
                        bins[c.range][b].count += c.bins[b].count;
                    }
            std::vector<uint64_t> l(level_ranges.size()), r(level_ranges.size());
            for (size_t k = 0; k < level_ranges.size(); ++k) {
                Cut& cut = level_ranges[k];
                const Top& top = tops[cut.top];
                const uint64_t n = top.end - top.begin;
                cut.choice = choose(cut.how, bins[k].data(), n);
                if (stays_leaf(cut.choice, n)) cut.outcome = Cut::leave;
                else if (cut.choice.bin < 0) cut.outcome = Cut::halve;
                l[k] = top.begin;
                r[k] = top.begin + cut.choice.left_count;
            }
            for (auto& list : chunks)
                for (Chunk& c : list) {
                    uint64_t left = 0;
                    for (int b = 0; b <= level_ranges[c.range].choice.bin; ++b) left += c.bins[b].count;
                    c.left_at = l[c.range];
                    c.right_at = r[c.range];
                    l[c.range] += left;
                    r[c.range] += c.to - c.from - left;
                }
            return;
        }
        if (phase == 2) return;
        // The level done: its ranges' sides make the next level.
        std::vector<Cut> next;
        for (const Cut& cut : level_ranges) {
            const Top top = tops[cut.top];
            if (cut.outcome == Cut::leave) {
                tops[cut.top].piece = static_cast<int>(pieces.size());
                pieces.push_back(cut.top);
                continue;
            }
            const uint64_t mid = cut.outcome == Cut::halve ? median(top.begin, top.end, cut.how.axis)
                                                           : top.begin + cut.choice.left_count;
            tops[cut.top].left = static_cast<int>(tops.size());
            add_top(top.begin, mid, top.level + 1, next);
            tops[cut.top].right = static_cast<int>(tops.size());
            add_top(mid, top.end, top.level + 1, next);
        }
        level_ranges = std::move(next);
        deal_chunks(total);
    }

    // The tree of [0, total) as consecutive pieces of the node array.  The
    // tree does not depend on the depth nor on the threads, only the time
    // does.
    struct Pieces {
        std::vector<Nodes> parts;
        size_t size = 0;
        Made made;  // inner: index counted from the first piece
    };
    template <class Fill>
    Pieces build_all(Crew& crew, uint64_t total, Fill&& fill) {
        tops.reserve(size_t(2) << depth0);
        chunks.resize(threads);
        std::unique_ptr<Entry[]> scratch(new Entry[total]);  // not zeroed
        add_top(0, total, 0, level_ranges);
        deal_chunks(total);
        std::vector<Nodes> built;
        std::vector<Made> made;
        std::vector<int> order;
        std::atomic<size_t> next{0};
        int phase = 0;
        bool failed = false;
        // Between the passes; after the last level, the pieces in order of
        // size, and the scratch given back.
        auto step = [&]() noexcept {
            try {
                if (phase == 4) {  // the entries filled
                    phase = 0;
                } else {
                    between(phase, total);
                    phase = (phase + 1) % 4;
                }
                if (phase == 0 && level_ranges.empty()) {
                    scratch.reset();
                    built.resize(pieces.size());
                    made.resize(pieces.size());
                    order.resize(pieces.size());
                    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
                    std::sort(order.begin(), order.end(), [&](int a, int b) {
                        const uint64_t na = tops[pieces[a]].end - tops[pieces[a]].begin;
                        const uint64_t nb = tops[pieces[b]].end - tops[pieces[b]].begin;
                        return na != nb ? na > nb : a < b;
                    });
                }
            } catch (...) {
                failed = true;
                level_ranges.clear();
            }
        };
        phase = 4;
        std::barrier sync(threads, step);
        crew.run([&](int t) {
            fill(total * t / threads, total * (t + 1) / threads, scratch.get());
            sync.arrive_and_wait();
            while (!level_ranges.empty()) {
                for (Chunk& c : chunks[t])
                    for (uint64_t i = c.from; i < c.to; ++i) {
                        const float ce[3] = {entries[i].centre(0), entries[i].centre(1), entries[i].centre(2)};
                        c.bound.add_centres(ce, ce);
                    }
                sync.arrive_and_wait();
                for (Chunk& c : chunks[t]) {
                    const Binning& how = level_ranges[c.range].how;
                    if (!how.binned) continue;
                    for (uint64_t i = c.from; i < c.to; ++i) {
                        Bin& b = c.bins[how.bin(entries[i])];
                        b.add_box(entries[i].lo, entries[i].hi);
                        ++b.count;
                    }
                }
                sync.arrive_and_wait();
                for (Chunk& c : chunks[t]) {
                    const Cut& cut = level_ranges[c.range];
                    if (cut.outcome != Cut::cut) continue;
                    uint64_t li = c.left_at, ri = c.right_at;
                    for (uint64_t i = c.from; i < c.to; ++i) {
                        if (cut.how.bin(entries[i]) <= cut.choice.bin) scratch[li++] = entries[i];
                        else scratch[ri++] = entries[i];
                    }
                }
                sync.arrive_and_wait();
                for (Chunk& c : chunks[t])
                    if (level_ranges[c.range].outcome == Cut::cut)
                        std::copy(scratch.get() + c.from, scratch.get() + c.to, entries + c.from);
                sync.arrive_and_wait();
            }
            if (failed) return;
            for (size_t k; (k = next.fetch_add(1)) < order.size();) {
                const int i = order[k];
                const Top& top = tops[pieces[i]];
                // About 0.35 inner nodes per primitive on molecules; reserving
                // that saves the slack of a doubling vector.
                built[i].reserve((top.end - top.begin) * 4 / 10 + 16);
                made[i] = build(top.begin, top.end, built[i], top.level);
            }
        });
        if (failed) throw std::bad_alloc();
        return join(0, built, made);
    }

    Pieces join(int at, std::vector<Nodes>& built, std::vector<Made>& made) {
        Pieces p;
        const Top& t = tops[at];
        if (t.piece >= 0) {
            p.made = made[t.piece];
            p.size = built[t.piece].size();
            p.parts.push_back(std::move(built[t.piece]));
            return p;
        }
        Pieces left = join(t.left, built, made);
        Pieces right = join(t.right, built, made);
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
    // The threads of the top levels wait for each other: as many as can be had.
    Crew crew(std::max(1, threads));
    threads = crew.size();
    bvh.prims.resize(total);
    int depth = 0;
    // Twice as many subtrees as threads, so that uneven ones even out.
    while ((1 << depth) < 2 * threads && depth < 7) ++depth;
    Builder b{s, entries.get(), bvh.prims, threads, depth};
    // Each thread fills its share of the entries, and of the scratch that
    // parts them, so that its pages are first met there.
    Builder::Pieces pieces = b.build_all(crew, total, [&](uint64_t from, uint64_t to, Entry* scratch) {
        for (uint64_t p = from; p < to; ++p) {
            const Box box = primitive_box(s, static_cast<uint32_t>(p));
            Entry& e = entries[p];
            for (int k = 0; k < 3; ++k) {
                e.lo[k] = static_cast<float>(box.lo[k]);
                e.hi[k] = static_cast<float>(box.hi[k]);
            }
            e.prim = static_cast<uint32_t>(p);
            scratch[p] = e;
        }
    });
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
    crew.run([&](int w) {
        for (size_t i = w; i < pieces.parts.size(); i += crew.size()) {
            std::copy(pieces.parts[i].begin(), pieces.parts[i].end(), bvh.nodes.get() + place[i]);
            Nodes().swap(pieces.parts[i]);
        }
    });
    return bvh;
}

}  // namespace vexil::render
