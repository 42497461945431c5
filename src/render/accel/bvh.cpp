#include "render/accel/bvh.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "render/accel/bvh_groups.h"
#include "base/threads.h"
#include "render/scene/primitives.h"

namespace vexil::render {

Box primitive_box(const Scene& s, uint32_t prim) {
    const Part part = part_of(s, prim);
    Box box;
    if (part.ball) {
        const Ball& b = s.balls[part.atom];
        const double c[3] = {b.x, b.y, b.z};
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = c[k] - b.r;
            box.hi[k] = c[k] + b.r;
        }
        return box;
    }
    const HalfAxis axis = half_axis(s, part);
    const double p[3] = {axis.from.x, axis.from.y, axis.from.z};
    const double u[3] = {axis.u.x, axis.u.y, axis.u.z};
    for (int k = 0; k < 3; ++k) {
        // The tube's reach beyond its axis along k: r sqrt(1 - u_k^2).
        const double reach = s.bond_radius * std::sqrt(std::max(0.0, 1.0 - u[k] * u[k]));
        const double q = p[k] + axis.length * u[k];
        box.lo[k] = std::min(p[k], q) - reach;
        box.hi[k] = std::max(p[k], q) + reach;
    }
    return box;
}

Box merged(const Box& a, const Box& b) {
    Box r;
    for (int k = 0; k < 3; ++k) {
        r.lo[k] = std::min(a.lo[k], b.lo[k]);
        r.hi[k] = std::max(a.hi[k], b.hi[k]);
    }
    return r;
}

namespace {

// The largest float at or below v, and the smallest at or above it.
float below(double v) {
    if (!(v >= -FLT_MAX)) return -INFINITY;
    if (v > FLT_MAX) return FLT_MAX;
    const float f = static_cast<float>(v);
    return f > v ? std::nextafter(f, -INFINITY) : f;
}

float above(double v) {
    if (!(v <= FLT_MAX)) return INFINITY;
    if (v < -FLT_MAX) return -FLT_MAX;
    const float f = static_cast<float>(v);
    return f < v ? std::nextafter(f, INFINITY) : f;
}

}  // namespace

Node make_node(const Box& left, const Box& right, Child l, Child r) {
    Node n;
    for (int k = 0; k < 3; ++k) {
        n.lo[k][0] = below(left.lo[k]);
        n.lo[k][1] = below(right.lo[k]);
        n.hi[k][0] = above(left.hi[k]);
        n.hi[k][1] = above(right.hi[k]);
    }
    n.child[0] = l;
    n.child[1] = r;
    return n;
}

namespace {

// A group while the tree is built: its box in floats, only to decide
// splits (the nodes' own boxes come from primitive_box), and how many
// primitives a ray entering it tests.
struct Entry {
    float lo[3], hi[3];
    uint32_t group;
    uint32_t weight;
    float centre(int k) const { return lo[k] + hi[k]; }  // twice the centre
};

// Boxes beyond this reach are cut to it in their floats, so that centres
// and their spreads stay finite whatever the scene: such splits are poor,
// and never wrong.
constexpr double kFloatReach = 3e37;

float to_float(double v) { return static_cast<float>(std::clamp(v, -kFloatReach, kFloatReach)); }

constexpr int kBins = 16;
// Median splits of 2^32 groups take 32 levels more: 48 + 32 + the
// leaves stay within the tracer's stack of 128.
constexpr int kMaxSurfaceDepth = 48;

// A bin of a range's split: the boxes and the centres of its entries, their
// count and their weight.  Boxes, centres, counts and weights merge exactly
// (minima, maxima, sums), so every split depends only on which entries a
// range holds, never on their order nor on how the scan is cut into chunks:
// the tree is the same whatever partition or thread count made the ranges.
struct Bin {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    float clo[3] = {INFINITY, INFINITY, INFINITY}, chi[3] = {-INFINITY, -INFINITY, -INFINITY};
    uint64_t count = 0, weight = 0;
    void add(const Entry& e) {
        add_box(e.lo, e.hi);
        ++count;
        weight += e.weight;
    }
    void add_bin(const Bin& b) {
        add_box(b.lo, b.hi);
        count += b.count;
        weight += b.weight;
    }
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
// axis the full search would pick), in kBins equal parts.  Centres all in
// one place along it, or so close together that the parts' scale would not
// be finite, are not binned.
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
        const float extent = hi[axis] - lo[axis];
        binned = extent > 0.0f && kBins / extent < INFINITY;
        scale = binned ? kBins / extent : 0.0f;
    }
    // Clamped before it is made an integer: the centre at the top lands at
    // kBins itself.
    int bin(const Entry& e) const {
        const float at = (e.centre(axis) - lo[axis]) * scale;
        return at < kBins ? (at > 0.0f ? static_cast<int>(at) : 0) : kBins - 1;
    }
};

// The surface-area choice over a range's bins.
struct Choice {
    int bin = -1;  // cut after this bin; -1: no cut
    double cost = INFINITY, whole = 0.0;
    uint64_t left_count = 0;  // entries on the lower side
    uint64_t weight = 0;      // of all the entries (when binned)
};

Choice choose(const Binning& how, const Bin* bins, uint64_t n) {
    Choice c;
    if (!how.binned) return c;
    Bin all;
    for (int b = 0; b < kBins; ++b) all.add_box(bins[b].lo, bins[b].hi);
    all.count = n;
    c.whole = all.half_area();
    for (int b = 0; b < kBins; ++b) c.weight += bins[b].weight;
    // Costs of cutting after bin b: area x weight of both sides.
    double right_cost[kBins];
    Bin acc;
    for (int b = kBins - 1; b > 0; --b) {
        acc.add_bin(bins[b]);
        right_cost[b] = acc.half_area() * static_cast<double>(acc.weight);
    }
    acc = Bin();
    for (int b = 0; b < kBins - 1; ++b) {
        acc.add_bin(bins[b]);
        if (acc.count == 0 || acc.count == n) continue;
        const double cost = acc.half_area() * static_cast<double>(acc.weight) + right_cost[b + 1];
        if (cost < c.cost) {
            c.cost = cost;
            c.bin = b;
        }
    }
    for (int b = 0; b <= c.bin; ++b) c.left_count += bins[b].count;
    return c;
}

// Cost in primitive tests, a box test counted as one: the leaf tests all
// its entries' primitives, a split one box plus its sides' shares by area.
bool stays_leaf(const Choice& c, uint64_t n) {
    return n <= kMaxLeaf &&
           (c.bin < 0 || (c.whole > 0.0 && 1.0 + c.cost / c.whole >= static_cast<double>(c.weight)));
}

// Where a subtree's nodes go: a stretch of the tree's array of its own,
// filled in turn.  Inner nodes hold their children's offsets from
// themselves, so a stretch can stand anywhere.  A subtree of n groups has
// at most n - 1 nodes: every node cuts its range in two.
struct Nodes {
    Node* at = nullptr;
    size_t size = 0;
};

struct Builder {
    const Scene& scene;
    Groups& groups;
    Entry* entries;
    int threads, depth0;  // threads in all; parallel levels at the root

    // A built subtree as its parent sees it.
    struct Made {
        Box box;
        Child child;  // inner: index is the node's place in its array; leaf: a range of entries
    };

    Made leaf(uint64_t begin, uint64_t end) {
        std::sort(entries + begin, entries + end,
                  [](const Entry& a, const Entry& b) { return a.group < b.group; });
        Box box = group_box(scene, groups, entries[begin].group);
        for (uint64_t i = begin + 1; i < end; ++i) box = merged(box, group_box(scene, groups, entries[i].group));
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
            for (uint64_t i = begin; i < end; ++i) bins[how.bin(entries[i])].add(entries[i]);
        return how;
    }

    // The median cut along `axis`, ties broken by group number.
    uint64_t median(uint64_t begin, uint64_t end, int axis) {
        const uint64_t mid = begin + (end - begin) / 2;
        std::nth_element(entries + begin, entries + mid, entries + end,
                         [axis](const Entry& x, const Entry& y) {
                             return x.centre(axis) < y.centre(axis) || (x.centre(axis) == y.centre(axis) && x.group < y.group);
                         });
        return mid;
    }

    // Groups whose centres are all in one place, unbinned: exact copies
    // among their primitives are left out, and the groups left with none
    // go to the end, out of the range.  Returns its new end.
    uint64_t without_copies(uint64_t begin, uint64_t end) {
        std::vector<uint32_t> ids(end - begin);
        for (uint64_t i = begin; i < end; ++i) ids[i - begin] = entries[i].group;
        leave_out_copies(scene, groups, ids.data(), ids.size());
        for (uint64_t i = begin; i < end; ++i) entries[i].weight = groups.kept(entries[i].group);
        return static_cast<uint64_t>(
            std::partition(entries + begin, entries + end, [](const Entry& e) { return e.weight > 0; }) - entries);
    }

    // Always a leaf: one group, or a few with few primitives in all.
    bool small(uint64_t begin, uint64_t end) const {
        if (end - begin > kLeafSize) return false;
        uint64_t weight = 0;
        for (uint64_t i = begin; i < end; ++i) weight += entries[i].weight;
        return end - begin <= 1 || weight <= kLeafSize;
    }

    // Builds [begin, end) into `out`, one thread; `alone`: its copies are
    // already left out.  Below kMaxSurfaceDepth levels the splits are
    // medians, so that no distribution of atoms makes the tree deeper than
    // a ray's stack.
    Made build(uint64_t begin, uint64_t end, Nodes& out, int level, bool alone) {
        if (small(begin, end)) return leaf(begin, end);
        Bin bins[kBins];
        const Binning how = scan(begin, end, bins);
        if (!how.binned && !alone) {
            end = without_copies(begin, end);
            alone = true;
            if (small(begin, end)) return leaf(begin, end);
        }
        const uint64_t n = end - begin;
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
        const size_t at = out.size++;
        const Made l = build(begin, mid, out, level + 1, alone);
        const Made r = build(mid, end, out, level + 1, alone);
        out.at[at] = make_node(l.box, r.box, relative(l, at), relative(r, at));
        return Made{merged(l.box, r.box), Child{static_cast<uint32_t>(at), 0}};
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
        bool alone = false;         // its copies already left out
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
    void add_top(uint64_t begin, uint64_t end, int level, bool alone, std::vector<Cut>& next) {
        const int me = static_cast<int>(tops.size());
        tops.push_back(Top{begin, end, level});
        tops[me].alone = alone;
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
                    for (int b = 0; b < kBins; ++b) bins[c.range][b].add_bin(c.bins[b]);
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
            Top& top = tops[cut.top];
            bool left_out = false;  // as build() does, and then a leaf when few are left
            if (cut.outcome == Cut::halve && !cut.how.binned && !top.alone) {
                top.end = without_copies(top.begin, top.end);
                top.alone = left_out = true;
            }
            if (cut.outcome == Cut::leave || (left_out && top.end - top.begin <= kMaxLeaf)) {
                top.piece = static_cast<int>(pieces.size());
                pieces.push_back(cut.top);
                continue;
            }
            const uint64_t mid = cut.outcome == Cut::halve ? median(top.begin, top.end, cut.how.axis)
                                                           : top.begin + cut.choice.left_count;
            const Top whole = top;  // add_top may move it
            tops[cut.top].left = static_cast<int>(tops.size());
            add_top(whole.begin, mid, whole.level + 1, whole.alone, next);
            tops[cut.top].right = static_cast<int>(tops.size());
            add_top(mid, whole.end, whole.level + 1, whole.alone, next);
        }
        level_ranges = std::move(next);
        deal_chunks(total);
    }

    // The tree of [0, total): the inner tops' nodes first, in depth-first
    // order, then each piece's stretch.  The tree does not depend on the
    // depth nor on the threads, only the time does.
    struct Tree {
        std::unique_ptr<Node[]> nodes;  // not zeroed: what no subtree needed is never read
        size_t tops = 0;                // inner tops' nodes
        std::vector<Nodes> pieces;
        Made root;  // inner: index 0
    };

    // Places the inner tops' nodes and the pieces' stretches, in depth-first
    // order from top `t`.
    void place(int t, std::vector<int>& top_at, std::vector<size_t>& piece_at, size_t& inner, size_t& next) {
        const Top& top = tops[t];
        if (top.piece >= 0) {
            piece_at[top.piece] = next;
            next += top.end - top.begin;
            return;
        }
        top_at[t] = static_cast<int>(inner++);
        place(top.left, top_at, piece_at, inner, next);
        place(top.right, top_at, piece_at, inner, next);
    }

    // The inner tops' nodes, once the pieces are built; returns what top `t`
    // is to its parent, the index of an inner one counted from the array's
    // start.
    Made join(int t, Tree& tree, const std::vector<int>& top_at, const std::vector<Made>& made) {
        const Top& top = tops[t];
        if (top.piece >= 0) {
            Made m = made[top.piece];
            if (m.child.count == 0) m.child.index += static_cast<uint32_t>(tree.pieces[top.piece].at - tree.nodes.get());
            return m;
        }
        const size_t at = static_cast<size_t>(top_at[t]);
        const Made l = join(top.left, tree, top_at, made), r = join(top.right, tree, top_at, made);
        tree.nodes[at] = make_node(l.box, r.box, relative(l, at), relative(r, at));
        return Made{merged(l.box, r.box), Child{static_cast<uint32_t>(at), 0}};
    }

    // After the top levels: the array made, with the inner tops' nodes and
    // the pieces' stretches placed in it.
    Tree lay_out(std::vector<int>& top_at) {
        Tree tree;
        top_at.assign(tops.size(), -1);
        std::vector<size_t> piece_at(pieces.size());
        size_t inner = 0, slots = 0;
        place(0, top_at, piece_at, inner, slots);
        tree.tops = inner;
        tree.nodes.reset(new Node[inner + slots]);
        tree.pieces.resize(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) tree.pieces[i].at = tree.nodes.get() + inner + piece_at[i];
        return tree;
    }

    // The pieces in the order the threads take them: largest first.
    std::vector<int> largest_first() const {
        std::vector<int> order(pieces.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const uint64_t na = tops[pieces[a]].end - tops[pieces[a]].begin;
            const uint64_t nb = tops[pieces[b]].end - tops[pieces[b]].begin;
            return na != nb ? na > nb : a < b;
        });
        return order;
    }

    // Thread t's share of the passes of each top level, the threads meeting
    // at `sync` between them.
    template <class Sync>
    void level_passes(int t, Entry* scratch, Sync& sync) {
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
                for (uint64_t i = c.from; i < c.to; ++i) c.bins[how.bin(entries[i])].add(entries[i]);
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
                    std::copy(scratch + c.from, scratch + c.to, entries + c.from);
            sync.arrive_and_wait();
        }
    }

    template <class Fill>
    Tree build_all(Crew& crew, uint64_t total, Fill&& fill) {
        tops.reserve(size_t(2) << depth0);
        chunks.resize(threads);
        std::unique_ptr<Entry[]> scratch(new Entry[total]);  // not zeroed
        add_top(0, total, 0, false, level_ranges);
        deal_chunks(total);
        Tree tree;
        std::vector<Made> made;
        std::vector<int> order, top_at;
        std::atomic<size_t> next{0};
        int phase = 0;
        bool failed = false;
        // Between the passes; after the last level, the scratch given back
        // and the pieces placed.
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
                    tree = lay_out(top_at);
                    made.resize(pieces.size());
                    order = largest_first();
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
            level_passes(t, scratch.get(), sync);
            if (failed) return;
            for (size_t k; (k = next.fetch_add(1)) < order.size();) {
                const int i = order[k];
                const Top& top = tops[pieces[i]];
                made[i] = build(top.begin, top.end, tree.pieces[i], top.level, top.alone);
            }
        });
        if (failed) throw std::bad_alloc();
        tree.root = join(0, tree, top_at, made);
        return tree;
    }
};

// The leaves' ranges of entries turned into ranges of `prims`: `at[i]`
// primitives come before entry i.
void to_primitives(Child& c, const std::vector<uint32_t>& at) {
    if (c.count == 0) return;
    const uint32_t first = at[c.index];
    c.count = at[c.index + c.count] - first;
    c.index = first;
}

}  // namespace

Bvh build_bvh(const Scene& s, int threads) {
    Bvh bvh;
    const uint64_t total = s.balls.size();
    if (total == 0) return bvh;
    // The threads of the top levels wait for each other: as many as can be had.
    Crew crew(std::max(1, threads));
    threads = crew.size();
    Groups groups = group_primitives(s, threads);
    std::unique_ptr<Entry[]> entries(new Entry[total]);  // filled below, not zeroed
    int depth = 0;
    // Twice as many subtrees as threads, so that uneven ones even out.
    while ((1 << depth) < 2 * threads && depth < 7) ++depth;
    Builder b{s, groups, entries.get(), threads, depth};
    // Each thread fills its share of the entries, and of the scratch that
    // parts them, so that its pages are first met there.
    Builder::Tree tree = b.build_all(crew, total, [&](uint64_t from, uint64_t to, Entry* scratch) {
        for (uint64_t g = from; g < to; ++g) {
            const Box box = group_box(s, groups, static_cast<uint32_t>(g));
            Entry& e = entries[g];
            for (int k = 0; k < 3; ++k) {
                e.lo[k] = to_float(box.lo[k]);
                e.hi[k] = to_float(box.hi[k]);
            }
            e.group = static_cast<uint32_t>(g);
            e.weight = groups.kept(e.group);
            scratch[g] = e;
        }
    });
    // The kept primitives of the groups, leaf after leaf: at[i] of them
    // come before entry i.  The entries are given back first, all but
    // their order.
    std::vector<uint32_t> at(total + 1), order(total);
    for (uint64_t i = 0; i < total; ++i) {
        at[i + 1] = at[i] + entries[i].weight;
        order[i] = entries[i].group;
    }
    entries.reset();
    bvh.prims.resize(at[total]);
    in_chunks(total, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) {
            uint32_t k = at[i];
            for (uint32_t p = groups.start[order[i]]; p < groups.start[order[i] + 1]; ++p)
                if (groups.prims[p] != kLeftOut) bvh.prims[k++] = groups.prims[p];
        }
    });
    groups = Groups{};
    order = {};
    if (tree.root.child.count > 0) {
        // A scene small enough to be one leaf: a root whose second side is
        // the leaf again, in a box no ray enters.
        Child leaf = tree.root.child;
        to_primitives(leaf, at);
        const Box none{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
        bvh.nodes.reset(new Node[1]{make_node(tree.root.box, none, leaf, leaf)});
        bvh.node_count = 1;
        return bvh;
    }
    // The leaves' ranges of entries become ranges of primitives.
    std::vector<Nodes> stretches = std::move(tree.pieces);
    stretches.push_back(Nodes{tree.nodes.get(), tree.tops});
    bvh.node_count = 0;
    for (const auto& n : stretches) bvh.node_count += n.size;
    const size_t workers = std::min<size_t>(threads, stretches.size());
    in_parts(workers, [&](size_t w) {
        for (size_t i = w; i < stretches.size(); i += workers)
            for (size_t k = 0; k < stretches[i].size; ++k) {
                to_primitives(stretches[i].at[k].child[0], at);
                to_primitives(stretches[i].at[k].child[1], at);
            }
    });
    bvh.nodes = std::move(tree.nodes);
    return bvh;
}

}  // namespace vexil::render
