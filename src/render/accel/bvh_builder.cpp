/*
 * Builds a binary tree of bounding boxes over one shared array of entries, reordering the entries
 * in place so that a subtree covers one contiguous range. build() cuts a range recursively on one
 * thread; for the top levels between() takes the matching decisions from bounds and bins merged
 * over the threads' chunks, and turns one level's ranges into the next. Ranges cut no further
 * there become pieces. Once no level ranges are left, lay_out() reserves the nodes, build() fills
 * each piece, and join() comes last, because it needs the box and root of every piece.
 */
#include "render/accel/bvh_builder.h"

namespace vexil::render::tree_build {

Builder::Made Builder::leaf(uint64_t begin, uint64_t end) {
    // Sorting by group number makes the leaf's order independent of how earlier cuts shuffled the
    // range. The range must hold at least one entry, as the first is read unconditionally.
    std::sort(entries + begin, entries + end,
              [](const Entry& a, const Entry& b) { return a.group < b.group; });
    Box box = group_box(scene, groups, entries[begin].group);
    for (uint64_t i = begin + 1; i < end; ++i) box = merged(box, group_box(scene, groups, entries[i].group));
    return Made{box, Child{static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin)}};
}

// An inner child is stored as its distance from the parent, so a finished subtree stays valid
// wherever its stretch lies: a child at 7 under a parent at 3 is stored as 4. A leaf's index
// points into the entries and is passed through.
Child Builder::relative(const Made& m, size_t parent) {
    if (m.child.count > 0) return m.child;
    return Child{static_cast<uint32_t>(m.child.index - parent), 0};
}

Binning Builder::scan(uint64_t begin, uint64_t end, Bin* bins) const {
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

// The group number settles equal centres, so which entries land on each side does not depend on
// their order beforehand. For [10, 15) the cut is at 12, two entries left and three right; two or
// more entries leave neither side empty.
uint64_t Builder::median(uint64_t begin, uint64_t end, int axis) {
    const uint64_t mid = begin + (end - begin) / 2;
    std::nth_element(entries + begin, entries + mid, entries + end,
                     [axis](const Entry& x, const Entry& y) {
                         return x.centre(axis) < y.centre(axis) || (x.centre(axis) == y.centre(axis) && x.group < y.group);
                     });
    return mid;
}

uint64_t Builder::without_copies(uint64_t begin, uint64_t end) {
    std::vector<uint32_t> ids(end - begin);
    for (uint64_t i = begin; i < end; ++i) ids[i - begin] = entries[i].group;
    leave_out_copies(scene, groups, ids.data(), ids.size());
    // Weights are counted again because the marking above may have taken primitives from these
    // groups; a group at weight 0 is then moved past the returned end.
    for (uint64_t i = begin; i < end; ++i) entries[i].weight = groups.kept(entries[i].group);
    return static_cast<uint64_t>(
        std::partition(entries + begin, entries + end, [](const Entry& e) { return e.weight > 0; }) - entries);
}

bool Builder::small(uint64_t begin, uint64_t end) const {
    if (end - begin > kLeafSize) return false;
    uint64_t weight = 0;
    for (uint64_t i = begin; i < end; ++i) weight += entries[i].weight;
    return end - begin <= 1 || weight <= kLeafSize;
}

Builder::Made Builder::build(uint64_t begin, uint64_t end, Nodes& out, int level, bool alone) {
    if (small(begin, end)) return leaf(begin, end);
    Bin bins[kBins];
    const Binning how = scan(begin, end, bins);
    // With no bins to cut by, the range may be full of copies. `alone` passes down the recursion
    // so that this search is made once, not at each level below.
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
        // The bins were counted over these same entries with the same `how`, so exactly
        // `left_count` of them pass this test and `mid` falls on the boundary.
        std::partition(entries + begin, entries + end, [&](const Entry& e) { return how.bin(e) <= cut; });
        mid = begin + c.left_count;
    } else {
        mid = median(begin, end, how.axis);
    }
    // The slot is taken before the sides are built, so a parent comes before its subtree and the
    // relative indices are positive.
    const size_t at = out.size++;
    const Made l = build(begin, mid, out, level + 1, alone);
    const Made r = build(mid, end, out, level + 1, alone);
    out.at[at] = make_node(l.box, r.box, relative(l, at), relative(r, at));
    return Made{merged(l.box, r.box), Child{static_cast<uint32_t>(at), 0}};
}

void Builder::add_top(uint64_t begin, uint64_t end, int level, bool alone, std::vector<Cut>& next) {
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

void Builder::deal_chunks(uint64_t total) {
    for (int t = 0; t < threads; ++t) {
        chunks[t].clear();
        // With 10 entries and 4 threads the shares are [0,2), [2,5), [5,7) and [7,10); a range
        // [4,8) then yields the chunks [4,5), [5,7) and [7,8).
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

void Builder::between(int phase, uint64_t total) {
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
        // The next free place on each side of each range. Take range [100,110) with 6 entries
        // going left, in two chunks of 5 that hold 4 and 2 of them: the chunks write left from 100
        // and 104, right from 106 and 107. No two chunks share a place, so the threads can scatter
        // without locks.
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
    // Nothing to compute here, but the meeting itself matters: the scratch must be complete, and
    // no thread still reading the entries, before they are copied back.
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
        // A range left as a piece still goes through build(), which makes the final choice between
        // a leaf and a further cut.
        if (cut.outcome == Cut::leave || (left_out && top.end - top.begin <= kMaxLeaf)) {
            top.piece = static_cast<int>(pieces.size());
            pieces.push_back(cut.top);
            continue;
        }
        const uint64_t mid = cut.outcome == Cut::halve ? median(top.begin, top.end, cut.how.axis)
                                                       : top.begin + cut.choice.left_count;
        const Top whole = top;  // add_top may move it
        // add_top() appends its top at the end, so the size just before the call is that side's
        // index.
        tops[cut.top].left = static_cast<int>(tops.size());
        add_top(whole.begin, mid, whole.level + 1, whole.alone, next);
        tops[cut.top].right = static_cast<int>(tops.size());
        add_top(mid, whole.end, whole.level + 1, whole.alone, next);
    }
    // An empty list here ends the threads' loop over the levels.
    level_ranges = std::move(next);
    deal_chunks(total);
}

void Builder::place(int t, std::vector<int>& top_at, std::vector<size_t>& piece_at, size_t& inner, size_t& next) {
    const Top& top = tops[t];
    if (top.piece >= 0) {
        piece_at[top.piece] = next;
        // A stretch gets one node per entry, which is enough: a binary tree with at least one
        // entry in each leaf has fewer inner nodes than entries, at most 4 for 5 entries.
        next += top.end - top.begin;
        return;
    }
    top_at[t] = static_cast<int>(inner++);
    place(top.left, top_at, piece_at, inner, next);
    place(top.right, top_at, piece_at, inner, next);
}

Builder::Made Builder::join(int t, Tree& tree, const std::vector<int>& top_at, const std::vector<Made>& made) {
    const Top& top = tops[t];
    if (top.piece >= 0) {
        Made m = made[top.piece];
        // Only the piece's root index needs moving from the piece's start to the array's start;
        // the links inside the piece are relative already, and a leaf's index refers to entries.
        if (m.child.count == 0) m.child.index += static_cast<uint32_t>(tree.pieces[top.piece].at - tree.nodes.get());
        return m;
    }
    const size_t at = static_cast<size_t>(top_at[t]);
    const Made l = join(top.left, tree, top_at, made), r = join(top.right, tree, top_at, made);
    tree.nodes[at] = make_node(l.box, r.box, relative(l, at), relative(r, at));
    return Made{merged(l.box, r.box), Child{static_cast<uint32_t>(at), 0}};
}

Builder::Tree Builder::lay_out(std::vector<int>& top_at) {
    Tree tree;
    top_at.assign(tops.size(), -1);
    std::vector<size_t> piece_at(pieces.size());
    size_t inner = 0, slots = 0;
    // The array can be sized only after this walk. Piece positions are counted from the end of the
    // inner tops' nodes, hence `inner` is added below.
    place(0, top_at, piece_at, inner, slots);
    tree.tops = inner;
    tree.nodes.reset(new Node[inner + slots]);
    tree.pieces.resize(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) tree.pieces[i].at = tree.nodes.get() + inner + piece_at[i];
    return tree;
}

std::vector<int> Builder::largest_first() const {
    std::vector<int> order(pieces.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const uint64_t na = tops[pieces[a]].end - tops[pieces[a]].begin;
        const uint64_t nb = tops[pieces[b]].end - tops[pieces[b]].begin;
        // Taking big pieces early keeps one from starting last while other threads run out of
        // work. Equal sizes fall back to the piece's index, so the order is fully determined.
        return na != nb ? na > nb : a < b;
    });
    return order;
}

}  // namespace vexil::render::tree_build
