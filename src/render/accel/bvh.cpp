#include "render/accel/bvh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "base/threads.h"
#include "render/accel/bvh_builder.h"
#include "render/accel/bvh_groups.h"
#include "render/scene/field_trace.h"
#include "render/scene/primitives.h"

namespace vexil::render {

using namespace tree_build;

Box primitive_box(const Scene& s, uint32_t prim) {
    const Part part = part_of(s, prim);
    Box box;
    if (part.brick) {
        brick_bounds(s, part.stick, box.lo, box.hi);
        return box;
    }
    if (part.ball) {
        const Ball& b = s.balls[part.atom];
        const double c[3] = {b.x, b.y, b.z};
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = c[k] - b.r;
            box.hi[k] = c[k] + b.r;
        }
        return box;
    }
    if (part.face) {
        const Triangle& f = s.faces[part.stick];
        const double x[3] = {f.a.x, f.b.x, f.c.x}, y[3] = {f.a.y, f.b.y, f.c.y}, z[3] = {f.a.z, f.b.z, f.c.z};
        const double* c[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min({c[k][0], c[k][1], c[k][2]});
            box.hi[k] = std::max({c[k][0], c[k][1], c[k][2]});
        }
        return box;
    }
    const HalfAxis axis = half_axis(s, part);
    const double p[3] = {axis.from.x, axis.from.y, axis.from.z};
    const double u[3] = {axis.u.x, axis.u.y, axis.u.z};
    const double r = tube_radius(s, part);
    const int caps = part.tube ? s.tubes[part.stick].caps : 0;
    for (int k = 0; k < 3; ++k) {
        // The tube's reach beyond its axis along k: r sqrt(1 - u_k^2); a
        // rounded end reaches r every way, a cone's apex not at all.
        const double reach = r * std::sqrt(std::max(0.0, 1.0 - u[k] * u[k]));
        const double q = p[k] + axis.length * u[k];
        const double at_p = caps & 1 ? r : reach, at_q = part.cone ? 0.0 : caps & 2 ? r : reach;
        box.lo[k] = std::min(p[k] - at_p, q - at_q);
        box.hi[k] = std::max(p[k] + at_p, q + at_q);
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

Node make_node(const Box* boxes, const Child* children, int count) {
    Node n;
    for (int c = 0; c < kWidth; ++c) {
        for (int k = 0; k < 3; ++k) {
            n.lo[k][c] = c < count ? float_below(boxes[c].lo[k]) : INFINITY;
            n.hi[k][c] = c < count ? float_above(boxes[c].hi[k]) : -INFINITY;
        }
        n.child[c] = c < count ? children[c] : Child{0, 0};
    }
    return n;
}

namespace {

// The leaves' ranges of entries turned into ranges of `prims`: `at[i]`
// primitives come before entry i.
void to_primitives(Child& c, const UnsetVector<uint32_t>& at) {
    if (c.count == 0) return;
    const uint32_t first = at[c.index];
    c.count = at[c.index + c.count] - first;
    c.index = first;
}

}  // namespace

Bvh build_bvh(const Scene& s, int threads) {
    Bvh bvh;
    const uint64_t total = group_count(s);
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
    UnsetVector<uint32_t> at(total + 1), order(total);
    running_sums(total, threads, at.data(), [&](uint64_t i) { return entries[i].weight; });
    in_chunks(total, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) order[i] = entries[i].group;
    });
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
        // A scene small enough to be one leaf: a root of one side.
        Child leaf = tree.root.child;
        to_primitives(leaf, at);
        bvh.nodes.reset(new Node[1]{make_node(&tree.root.box, &leaf, 1)});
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
            for (size_t k = 0; k < stretches[i].size; ++k)
                for (Child& c : stretches[i].at[k].child) to_primitives(c, at);
    });
    bvh.nodes = std::move(tree.nodes);
    return bvh;
}

}  // namespace vexil::render
