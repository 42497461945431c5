// The tree builder: the top levels cut a level at a time by all threads
// (each range scanned in chunks), the pieces below them built each on one
// thread, largest first, and the inner tops' nodes joined over them.
//
// Ranges are cut in two, level after level; a node of the tree holds what
// two levels of cuts make of its range (up to four children), so the node
// at an even level of cuts takes in the cuts of the odd level below it.
// That pairing depends only on the levels, never on where the top levels
// end, so the tree is the same for every thread count.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "base/threads.h"
#include "render/accel/bvh.h"
#include "render/accel/bvh_bins.h"
#include "render/accel/bvh_groups.h"
#include "render/scene/scene.h"

namespace vexil::render::tree_build {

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

    Made leaf(uint64_t begin, uint64_t end);

    // A range and what two levels of cuts make of it: one or two sides.
    struct Range {
        uint64_t begin, end;
    };
    struct Sides {
        Made side[2];
        int count = 0;
    };

    static Child relative(const Made& m, size_t parent);

    // The centre bounds and bins of [begin, end), scanned in turn.
    Binning scan(uint64_t begin, uint64_t end, Bin* bins) const;

    // The median cut along `axis`, ties broken by group number.
    uint64_t median(uint64_t begin, uint64_t end, int axis);

    // Groups whose centres are all in one place, unbinned: exact copies
    // among their primitives are left out, and the groups left with none
    // go to the end, out of the range.  Returns its new end.
    uint64_t without_copies(uint64_t begin, uint64_t end);

    // Always a leaf: one group, or a few with few primitives in all.
    bool small(uint64_t begin, uint64_t end) const;

    // The cut of [begin, end) at `level`: 1, the range stays a leaf (in
    // `sides[0]`, its copies perhaps left out), or 2, its two sides.
    // `alone`: its copies are already left out; set when they are here.
    // Below kMaxSurfaceDepth levels the cuts are medians, so that no
    // distribution of atoms makes the tree deeper than a ray's stack.
    int cut(uint64_t begin, uint64_t end, int level, bool& alone, Range sides[2]);

    // Builds [begin, end), cut at an even `level`, into `out`, one thread:
    // a leaf or a node of up to four children.
    Made build(uint64_t begin, uint64_t end, Nodes& out, int level, bool alone);

    // [begin, end) cut at an odd `level`: its one or two sides, each built.
    Sides build_sides(uint64_t begin, uint64_t end, Nodes& out, int level, bool alone);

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
    void add_top(uint64_t begin, uint64_t end, int level, bool alone, std::vector<Cut>& next);

    void deal_chunks(uint64_t total);

    // Between the passes of a level, on one thread.
    void between(int phase, uint64_t total);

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
    void place(int t, std::vector<int>& top_at, std::vector<size_t>& piece_at, size_t& inner, size_t& next);

    // The inner tops' nodes, once the pieces are built; returns what top `t`
    // is to its parent, the index of an inner one counted from the array's
    // start.
    Made join(int t, Tree& tree, const std::vector<int>& top_at, const std::vector<Sides>& made);

    // What top `t` gives its node: a piece's sides, else (an inner top of
    // an odd level) its two sides joined.
    Sides sides_of(int t, Tree& tree, const std::vector<int>& top_at, const std::vector<Sides>& made);

    // A node over `sides`, placed at `at`; what it is to its parent.
    Made node_over(const Made* sides, int count, Node& to, size_t at);

    // After the top levels: the array made, with the inner tops' nodes and
    // the pieces' stretches placed in it.
    Tree lay_out(std::vector<int>& top_at);

    // The pieces in the order the threads take them: largest first.
    std::vector<int> largest_first() const;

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
        std::vector<Sides> made;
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
                if (top.level % 2 == 0) {
                    made[i].side[0] = build(top.begin, top.end, tree.pieces[i], top.level, top.alone);
                    made[i].count = 1;
                } else {
                    made[i] = build_sides(top.begin, top.end, tree.pieces[i], top.level, top.alone);
                }
            }
        });
        if (failed) throw std::bad_alloc();
        tree.root = join(0, tree, top_at, made);
        return tree;
    }
};

}  // namespace vexil::render::tree_build
