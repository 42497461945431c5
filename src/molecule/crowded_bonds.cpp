// Bonds among atoms packed so densely that the grid's cells hold hundreds or
// more: each atom's kMostBondsPerAtom nearest bondable neighbours found on a
// tree of boxes, nearer boxes first, the search at an atom ending where no
// box left can hold an atom nearer than its 16th.  Boxes whose atoms all lie
// closer than kMinDistance, or beyond bonding distance, are passed over
// whole, so a pile of coincident atoms costs one box, not one test an atom.
// The pairs kept are those the rule keeps (bonds.h): each atom among the
// other's nearest, so the result is the grid search's bit for bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/threads.h"
#include "molecule/bond_search.h"

namespace vexil::molecule::bond_grid {

namespace {

// A tree's atom: where it lies, its radius and its index.
struct Point {
    double x, y, z, r;
    uint32_t j;
};

// The box of a run of points, the largest radius among them, and where the
// run lies.  Inner nodes' first child follows them; `second` is the other.
struct Node {
    double lo[3], hi[3];
    double r;
    uint32_t first, last, second;
    bool point;  // every atom at the same place
};

constexpr uint32_t kLeaf = UINT32_MAX;
constexpr std::size_t kLeafSize = 64;  // at most 64: a leaf's candidates are bits of a word

class Tree {
  public:
    Tree(const Atoms& m) : points_(m.n) {
        for (std::size_t i = 0; i < m.n; ++i)
            points_[i] = {m.at[i].x, m.at[i].y, m.at[i].z, m.radius[i], static_cast<uint32_t>(i)};
        nodes_.reserve(2 * m.n / kLeafSize + 1);
        build(0, static_cast<uint32_t>(m.n));
        // by coordinate, so that a leaf's distances are taken in a loop
        // without branches
        for (const Point& p : points_) {
            x.push_back(p.x), y.push_back(p.y), z.push_back(p.z);
            r.push_back(p.r), j.push_back(p.j);
        }
        points_ = {};
    }
    const std::vector<Node>& nodes() const { return nodes_; }
    std::size_t depth() const { return depth_; }
    std::vector<double> x, y, z, r;
    std::vector<uint32_t> j;  // the atoms in the tree's order

  private:
    uint32_t build(uint32_t first, uint32_t last, std::size_t depth = 1);
    std::vector<Point> points_;
    std::vector<Node> nodes_;
    std::size_t depth_ = 0;  // levels, the root's counted
};

uint32_t Tree::build(uint32_t first, uint32_t last, std::size_t depth) {
    depth_ = std::max(depth_, depth);
    Node node{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}, 0.0, first, last, kLeaf, false};
    for (uint32_t k = first; k < last; ++k) {
        const Point& p = points_[k];
        const double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) node.lo[a] = std::min(node.lo[a], v[a]), node.hi[a] = std::max(node.hi[a], v[a]);
        node.r = std::max(node.r, p.r);
    }
    node.point = node.lo[0] == node.hi[0] && node.lo[1] == node.hi[1] && node.lo[2] == node.hi[2];
    const uint32_t at = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(node);
    if (node.point) {
        // one place: in index order, so a search can stop at the first atom
        // that ranks after its bound
        std::sort(points_.begin() + first, points_.begin() + last,
                  [](const Point& p, const Point& q) { return p.j < q.j; });
        return at;
    }
    if (last - first <= kLeafSize) return at;
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (node.hi[a] - node.lo[a] > node.hi[axis] - node.lo[axis]) axis = a;
    const uint32_t mid = first + (last - first) / 2;
    auto coordinate = [axis](const Point& p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
    std::nth_element(points_.begin() + first, points_.begin() + mid, points_.begin() + last,
                     [&](const Point& p, const Point& q) { return coordinate(p) < coordinate(q); });
    build(first, mid, depth + 1);
    const uint32_t second = build(mid, last, depth + 1);
    nodes_[at].second = second;
    return at;
}

// The squared distances from `a` to the nearest and farthest places of a
// box, taken as distance2 takes them (differences from `a`, rounded the same
// way, squares summed in the same order): rounding is monotonic, so no atom
// in the box is, as the search measures it, nearer or farther than these.
struct Span {
    double near2, far2;
};
[[gnu::always_inline]] inline Span span(const Atom& a, const Node& b) {
    const double v[3] = {a.x, a.y, a.z};
    double near[3], far[3];
    for (int k = 0; k < 3; ++k) {
        const double below = b.lo[k] - v[k], above = b.hi[k] - v[k];  // below <= above
        near[k] = below > 0 ? below : above < 0 ? -above : 0.0;
        far[k] = std::max(-below, above);
    }
    return {near[0] * near[0] + near[1] * near[1] + near[2] * near[2],
            far[0] * far[0] + far[1] * far[1] + far[2] * far[2]};
}

// An atom's nearest bondable neighbours so far, in no order, the farthest
// of them known once there are kMostBondsPerAtom; and how many it has seen.
// Rank's order where there are no translations.
inline bool before(const Rank& p, const Rank& q) { return p.d2 != q.d2 ? p.d2 < q.d2 : p.j < q.j; }

struct Nearest {
    Rank best[kMostBondsPerAtom];
    std::size_t size = 0, seen = 0, worst = 0;
    bool full() const { return size == kMostBondsPerAtom; }
    const Rank& top() const { return best[worst]; }
    void offer(const Rank& r) {
        ++seen;
        if (full()) {
            if (!before(r, best[worst])) return;
            best[worst] = r;
        } else {
            best[size++] = r;
            if (!full()) return;
        }
        worst = 0;
        for (std::size_t k = 1; k < size; ++k)
            if (before(best[worst], best[k])) worst = k;
    }
};

// A box to search and its nearest place's squared distance.
struct Open {
    uint32_t node;
    double near2;
};

// Only atoms within `cap2` (squared) are looked for: all of them, so that
// 16 found are the 16 nearest.
void search(const Atoms& m, double tolerance, const Tree& tree, std::size_t i, double cap2, Nearest& out,
            Open* stack) {
    const Atom& a = m.at[i];
    const double ra = m.radius[i];
    const bool a_listed = !m.listed.empty() && m.listed[i];
    const std::vector<Node>& nodes = tree.nodes();
    // Whether a box may hold an atom to offer: not all too near, nor all too
    // far, nor all beyond the 16th nearest so far.
    auto worth = [&](const Node& b, const Span& s) {
        const double most = ra + b.r + tolerance;
        return s.far2 >= kMinDistance * kMinDistance && s.near2 <= most * most &&
               s.near2 <= cap2 && !(out.full() && s.near2 > out.top().d2);
    };
    std::uint64_t examined = 0;
    std::size_t open = 0;  // the boxes on `stack`
    if (const Span s = span(a, nodes[0]); worth(nodes[0], s)) stack[open++] = {0, s.near2};
    while (open > 0) {
        const Open o = stack[--open];
        if (o.near2 > cap2 || (out.full() && o.near2 > out.top().d2)) continue;
        const Node& b = nodes[o.node];
        if (b.second != kLeaf) {
            // the nearer child searched first
            const uint32_t one = o.node + 1, other = b.second;
            const Span s1 = span(a, nodes[one]), s2 = span(a, nodes[other]);
            const bool w1 = worth(nodes[one], s1), w2 = worth(nodes[other], s2);
            if (s1.near2 <= s2.near2) {
                if (w2) stack[open++] = {other, s2.near2};
                if (w1) stack[open++] = {one, s1.near2};
            } else {
                if (w1) stack[open++] = {one, s1.near2};
                if (w2) stack[open++] = {other, s2.near2};
            }
            continue;
        }
        const uint32_t first = b.first, size = b.last - b.first;
        const double reach = ra + b.r + tolerance;
        if (b.point) {
            // one place, in index order: rank order, so the first atom that
            // ranks after the 16th ends it
            const double d2 = distance2(a, Atom{0, tree.x[first], tree.y[first], tree.z[first]}, Home{});
            ++examined;
            if (d2 < kMinDistance * kMinDistance || d2 > reach * reach || d2 > cap2) continue;
            for (uint32_t k = first; k < b.last; ++k) {
                const uint32_t j = tree.j[k];
                if (out.full() && !before(Rank{d2, j, {0, 0, 0}}, out.top())) break;
                examined += k > first;
                if (within_reach(ra, tree.r[k], tolerance, d2) && may_bond(m, a, a_listed, j, d2))
                    out.offer({d2, j, {0, 0, 0}});
            }
            continue;
        }
        examined += size;
        double d2[kLeafSize];
        for (uint32_t k = 0; k < size; ++k) {
            const double dx = tree.x[first + k] - a.x, dy = tree.y[first + k] - a.y, dz = tree.z[first + k] - a.z;
            d2[k] = dx * dx + dy * dy + dz * dz;  // as distance2
        }
        // which may rank within the 16, without a branch each
        const double most = std::min(out.full() ? std::min(reach * reach, out.top().d2) : reach * reach, cap2);
        uint64_t near = 0;
        for (uint32_t k = 0; k < size; ++k)
            near |= static_cast<uint64_t>((d2[k] >= kMinDistance * kMinDistance) & (d2[k] <= most)) << k;
        for (; near; near &= near - 1) {
            const int k = std::countr_zero(near);
            if (d2[k] > reach * reach || d2[k] > cap2 || (out.full() && d2[k] > out.top().d2)) continue;
            const uint32_t j = tree.j[first + k];
            if (within_reach(ra, tree.r[first + k], tolerance, d2[k]) && may_bond(m, a, a_listed, j, d2[k]))
                out.offer({d2[k], j, {0, 0, 0}});
        }
    }
    pairs_examined.fetch_add(examined, std::memory_order_relaxed);
}

}  // namespace

std::size_t crowded_pairs(const Atoms& m, double tolerance, Crew& crew, std::vector<Bond>& out) {
    const std::size_t threads = static_cast<std::size_t>(crew.size());
    const std::size_t n = m.n;
    const Tree tree(m);
    const Rank none{INFINITY, UINT32_MAX, {INT32_MAX, INT32_MAX, INT32_MAX}};
    std::vector<Rank> bound(n, none);
    // each atom's nearest, by index
    std::vector<uint32_t> nearest(n * kMostBondsPerAtom);
    std::vector<uint8_t> count(n);
    // The atoms in the tree's order, so that one search finds in the cache
    // what the one before read, in blocks of a leaf (at most kLeafSize of
    // one): a block's first atom is searched in full, the others first
    // within a little beyond its 16th nearest (crowded alike, so near), and
    // again in full where that held fewer.  The blocks depend on the atoms
    // alone, so what the searches see does too, whatever the threads.
    std::vector<uint32_t> blocks;
    for (const Node& b : tree.nodes())
        if (b.second == kLeaf)
            for (uint32_t k = b.first; k < b.last; k += kLeafSize) blocks.push_back(k);
    blocks.push_back(static_cast<uint32_t>(n));
    const std::size_t count_of_blocks = blocks.size() - 1;
    const std::size_t runs = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count_of_blocks / 16, 1));
    std::vector<std::size_t> seen(runs, 0);
    in_parts(crew, static_cast<unsigned>(runs), [&](unsigned r) {
        std::vector<Open> stack(2 * tree.depth() + 2);  // at most two boxes a level
        double cap2 = INFINITY;
        for (std::size_t q = count_of_blocks * r / runs; q < count_of_blocks * (r + 1) / runs; ++q)
        for (std::size_t k = blocks[q]; k < blocks[q + 1]; ++k) {
            const uint32_t i = tree.j[k];
            if (k == blocks[q]) cap2 = INFINITY;
            Nearest near;
            search(m, tolerance, tree, i, cap2, near, stack.data());
            if (!near.full() && cap2 < INFINITY) {
                near = Nearest{};
                search(m, tolerance, tree, i, INFINITY, near, stack.data());
            }
            if (k == blocks[q]) {
                const double d = near.full() ? std::sqrt(near.top().d2) * 1.02 + 0.01 : INFINITY;
                cap2 = d * d;
            }
            seen[r] += near.seen;
            if (near.full()) bound[i] = near.top();
            uint32_t* mine = &nearest[i * kMostBondsPerAtom];
            for (std::size_t q = 0; q < near.size; ++q) mine[q] = near.best[q].j;
            std::sort(mine, mine + near.size);
            count[i] = static_cast<uint8_t>(near.size);
        }
    });
    // Each atom's pairs with later atoms among its nearest, kept where the
    // later atom has it among its nearest too.
    std::vector<std::vector<Bond>> found(runs);
    in_parts(crew, static_cast<unsigned>(runs), [&](unsigned r) {
        for (std::size_t i = n * r / runs; i < n * (r + 1) / runs; ++i) {
            const uint32_t a = static_cast<uint32_t>(i);
            for (std::size_t q = 0; q < count[i]; ++q) {
                const uint32_t b = nearest[i * kMostBondsPerAtom + q];
                if (b > a && !(bound[b] < Rank{distance2(m.at[b], m.at[a], Home{}), a, {0, 0, 0}}))
                    found[r].push_back({a, b});
            }
        }
    });
    out.clear();
    std::size_t total_seen = 0;
    for (std::size_t r = 0; r < runs; ++r) {
        out.insert(out.end(), found[r].begin(), found[r].end());
        total_seen += seen[r];
    }
    // Each pair left out was seen from one end or both: half of what the
    // atoms saw beyond their bonds, rounded up, is at most the pairs left
    // out, and all of them where no search stopped early.
    return (total_seen - 2 * out.size() + 1) / 2;
}

}  // namespace vexil::molecule::bond_grid
