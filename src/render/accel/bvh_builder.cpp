/*
 * Cuts ranges of entries in place until each is a leaf, then writes nodes of up to four children
 * over them from the bottom up. between() turns the threads' merged bounds and bins into the cuts
 * of one level, and add_top() queues the sides as ranges or pieces. Once no range is left,
 * lay_out() fixes where nodes go, build() and build_sides() fill the pieces' stretches, and join()
 * makes the nodes above them. Pieces cover separate entries and separate stretches, so threads can
 * build them at once without locks.
 */
#include "render/accel/bvh_builder.h"

namespace vexil::render::tree_build {

// Sorting by group hides the order that partitions and threads left the entries in. The child's
// index is a position in `entries`, and the box comes from group_box, not from the entries'
// clamped floats.
Builder::Made Builder::leaf(uint64_t begin, uint64_t end) {
    std::sort(entries + begin, entries + end,
              [](const Entry& a, const Entry& b) { return a.group < b.group; });
    Box box = group_box(scene, groups, entries[begin].group);
    for (uint64_t i = begin + 1; i < end; ++i) box = merged(box, group_box(scene, groups, entries[i].group));
    return Made{box, Child{static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin)}};
}

// A node takes its place before its children do, so the difference is above zero and cannot be
// mistaken for none(). For a parent at 5 and a child at 9 it is 4. Leaves index entries and pass
// unchanged.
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
    // Cleared even when the range is not binned, since cut() hands the bins to choose() either
    // way.
    for (int b = 0; b < kBins; ++b) bins[b] = Bin();
    if (how.binned)
        for (uint64_t i = begin; i < end; ++i) bins[how.bin(entries[i])].add(entries[i]);
    return how;
}

// The tie-break gives a total order, so the same entries land on each side whatever order they
// came in. A range of 10 to 15 is cut at 12, into two and three.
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
    // Weights are read again because small() judges the shortened range by them; a group at zero
    // has nothing left to test and moves behind the returned end, where no leaf covers it.
    for (uint64_t i = begin; i < end; ++i) entries[i].weight = groups.kept(entries[i].group);
    return static_cast<uint64_t>(
        std::partition(entries + begin, entries + end, [](const Entry& e) { return e.weight > 0; }) - entries);
}

// Groups of weights 3 and 1 are small; 3 and 2 make 5, over kLeafSize, and go on to the cost
// estimate in cut().
bool Builder::small(uint64_t begin, uint64_t end) const {
    if (end - begin > kLeafSize) return false;
    uint64_t weight = 0;
    for (uint64_t i = begin; i < end; ++i) weight += entries[i].weight;
    return end - begin <= 1 || weight <= kLeafSize;
}

int Builder::cut(uint64_t begin, uint64_t end, int level, bool& alone, Range sides[2]) {
    sides[0] = Range{begin, end};
    if (small(begin, end)) return 1;
    Bin bins[kBins];
    const Binning how = scan(begin, end, bins);
    // `end` moves along with sides[0], so that all below sees the shortened range. `how` still
    // holds: taking entries away cannot spread the centres wider.
    if (!how.binned && !alone) {
        sides[0].end = end = without_copies(begin, end);
        alone = true;
        if (small(begin, end)) return 1;
    }
    const uint64_t n = end - begin;
    const Choice c = choose(how, bins, n);
    if (stays_leaf(c, n)) return 1;
    uint64_t mid;
    if (c.bin >= 0 && level < kMaxSurfaceDepth) {
        const int at = c.bin;
        // Uses the same bin() that filled the bins, so the lower side holds exactly left_count
        // entries and `mid` needs no return value from the partition.
        std::partition(entries + begin, entries + end, [&](const Entry& e) { return how.bin(e) <= at; });
        mid = begin + c.left_count;
    } else {
        mid = median(begin, end, how.axis);
    }
    sides[0] = Range{begin, mid};
    sides[1] = Range{mid, end};
    return 2;
}

// Makes two levels of cuts into one node: if the first cut gives A and B, and B stays a leaf while
// A is cut again, the node has three children.
Builder::Made Builder::build(uint64_t begin, uint64_t end, Nodes& out, int level, bool alone) {
    Range halves[2];
    if (cut(begin, end, level, alone, halves) == 1) return leaf(halves[0].begin, halves[0].end);
    // The place is taken before the children are built, which keeps parents ahead of them, but the
    // node is written only afterwards, when their boxes are known.
    const size_t at = out.size++;
    Made children[kWidth];
    int count = 0;
    for (const Range& h : halves) {
        const Sides sides = build_sides(h.begin, h.end, out, level + 1, alone);
        for (int k = 0; k < sides.count; ++k) children[count++] = sides.side[k];
    }
    return node_over(children, count, out.at[at], at);
}

// Makes no node for its own cut: the sides become children of the node one level up, either in
// build() or, for a piece, in join().
Builder::Sides Builder::build_sides(uint64_t begin, uint64_t end, Nodes& out, int level, bool alone) {
    Range halves[2];
    Sides sides;
    // The leaf is made from halves[0], not from begin and end, because cut() may have dropped
    // copies from the range.
    if (cut(begin, end, level, alone, halves) == 1) {
        sides.side[sides.count++] = leaf(halves[0].begin, halves[0].end);
    } else {
        for (const Range& h : halves) sides.side[sides.count++] = build(h.begin, h.end, out, level + 1, alone);
    }
    return sides;
}

// The union is taken over the exact boxes, so the outward rounding in make_node does not add up
// from level to level. The index returned is absolute; the next parent makes it relative.
Builder::Made Builder::node_over(const Made* sides, int count, Node& to, size_t at) {
    Box boxes[kWidth];
    Child children[kWidth];
    Box all = sides[0].box;
    for (int k = 0; k < count; ++k) {
        boxes[k] = sides[k].box;
        children[k] = relative(sides[k], at);
        if (k > 0) all = merged(all, sides[k].box);
    }
    to = make_node(boxes, children, count);
    return Made{all, Child{static_cast<uint32_t>(at), 0}};
}

void Builder::add_top(uint64_t begin, uint64_t end, int level, bool alone, std::vector<Cut>& next) {
    const int me = static_cast<int>(tops.size());
    tops.push_back(Top{begin, end, level});
    tops[me].alone = alone;
    // Only the number of groups counts here, not their weight; cut() still decides whether such a
    // piece is a leaf.
    if (level >= depth0 || end - begin <= kLeafSize) {
        tops[me].piece = static_cast<int>(pieces.size());
        pieces.push_back(me);
    } else {
        next.push_back(Cut{me, Binning(), Choice()});
    }
}

// Shares are fixed stretches of the whole array: 10 entries on 3 threads give 0-3, 3-6 and 6-10,
// so a range 2-8 falls into chunks 2-3, 3-6 and 6-8. Chunks are made anew at each level, which
// also empties their bounds and bins.
void Builder::deal_chunks(uint64_t total) {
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

// Runs while the threads wait at the barrier, so it may change the tops, ranges and chunks they
// read.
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
        std::vector<uint64_t> l(level_ranges.size()), r(level_ranges.size());
        for (size_t k = 0; k < level_ranges.size(); ++k) {
            Cut& cut = level_ranges[k];
            const Top& top = tops[cut.top];
            const uint64_t n = top.end - top.begin;
            // The outcome stays `cut` unless changed below; only those ranges are scattered
            // through the scratch array.
            cut.choice = choose(cut.how, bins[k].data(), n);
            if (stays_leaf(cut.choice, n)) cut.outcome = Cut::leave;
            else if (cut.choice.bin < 0) cut.outcome = Cut::halve;
            l[k] = top.begin;
            r[k] = top.begin + cut.choice.left_count;
        }
        // Running sums give each chunk its own slots. For a range starting at 100 with left_count
        // 30, a first chunk of 10 left and 15 right entries writes from 100 and 130, and the next
        // one from 110 and 145. No two chunks share a slot, so they scatter without locks.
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
    // Nothing to work out, but the wait is needed: a thread copies back scratch entries that other
    // threads wrote.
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
        // Such a range becomes a piece even above the bottom level, and cut() settles it when the
        // piece is built.
        if (cut.outcome == Cut::leave || (left_out && top.end - top.begin <= kMaxLeaf)) {
            top.piece = static_cast<int>(pieces.size());
            pieces.push_back(cut.top);
            continue;
        }
        const uint64_t mid = cut.outcome == Cut::halve ? median(top.begin, top.end, cut.how.axis)
                                                       : top.begin + cut.choice.left_count;
        const Top whole = top;  // add_top may move it
        // The side's index is noted before add_top() appends it. Writing through `top` after the
        // first call could touch freed memory, hence the fresh lookups in `tops`.
        tops[cut.top].left = static_cast<int>(tops.size());
        add_top(whole.begin, mid, whole.level + 1, whole.alone, next);
        tops[cut.top].right = static_cast<int>(tops.size());
        add_top(mid, whole.end, whole.level + 1, whole.alone, next);
    }
    level_ranges = std::move(next);
    deal_chunks(total);
}

// Odd inner tops get no place, as their sides go into the node above. A piece gets one slot per
// group, more than its nodes can need, counted from the end of the inner tops' nodes.
void Builder::place(int t, std::vector<int>& top_at, std::vector<size_t>& piece_at, size_t& inner, size_t& next) {
    const Top& top = tops[t];
    if (top.piece >= 0) {
        piece_at[top.piece] = next;
        next += top.end - top.begin;
        return;
    }
    if (top.level % 2 == 0) top_at[t] = static_cast<int>(inner++);
    place(top.left, top_at, piece_at, inner, next);
    place(top.right, top_at, piece_at, inner, next);
}

Builder::Sides Builder::sides_of(int t, Tree& tree, const std::vector<int>& top_at, const std::vector<Sides>& made) {
    const Top& top = tops[t];
    if (top.piece >= 0) {
        Sides m = made[top.piece];
        const auto offset = static_cast<uint32_t>(tree.pieces[top.piece].at - tree.nodes.get());
        // build() counted places from the start of the piece's stretch: with the stretch at 40,
        // side 3 becomes 43. Nodes further down hold relative offsets and need no change.
        for (int k = 0; k < m.count; ++k)
            if (m.side[k].child.count == 0) m.side[k].child.index += offset;
        return m;
    }
    // The halves of an odd top are at an even level, as join() requires.
    Sides m;
    m.side[0] = join(top.left, tree, top_at, made);
    m.side[1] = join(top.right, tree, top_at, made);
    m.count = 2;
    return m;
}

// Called for even levels only, once all pieces are built. Each half gives one or two sides, so
// `children` cannot overflow.
Builder::Made Builder::join(int t, Tree& tree, const std::vector<int>& top_at, const std::vector<Sides>& made) {
    const Top& top = tops[t];
    if (top.piece >= 0) return sides_of(t, tree, top_at, made).side[0];  // of an even level: one side
    const size_t at = static_cast<size_t>(top_at[t]);
    Made children[kWidth];
    int count = 0;
    for (const int half : {top.left, top.right}) {
        const Sides sides = sides_of(half, tree, top_at, made);
        for (int k = 0; k < sides.count; ++k) children[count++] = sides.side[k];
    }
    return node_over(children, count, tree.nodes[at], at);
}

Builder::Tree Builder::lay_out(std::vector<int>& top_at) {
    Tree tree;
    top_at.assign(tops.size(), -1);
    std::vector<size_t> piece_at(pieces.size());
    size_t inner = 0, slots = 0;
    // Top 0 is placed first, so an inner root lands at index 0.
    place(0, top_at, piece_at, inner, slots);
    tree.tops = inner;
    tree.nodes.reset(new Node[inner + slots]);
    tree.pieces.resize(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) tree.pieces[i].at = tree.nodes.get() + inner + piece_at[i];
    return tree;
}

// Starting the big pieces early keeps one from running on alone at the end. Equal sizes fall back
// to the piece number, and the order affects time only, since each piece's stretch is already
// fixed.
std::vector<int> Builder::largest_first() const {
    std::vector<int> order(pieces.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const uint64_t na = tops[pieces[a]].end - tops[pieces[a]].begin;
        const uint64_t nb = tops[pieces[b]].end - tops[pieces[b]].begin;
        return na != nb ? na > nb : a < b;
    });
    return order;
}

}  // namespace vexil::render::tree_build
