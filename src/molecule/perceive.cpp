#include "molecule/perceive.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

#include "molecule/bond_orders.h"
#include "molecule/element_data.h"

namespace vexil::molecule {

namespace {

struct Edge {
    uint32_t a, b;
    double length;
    int64_t bond;  // index in m.bonds, or -1 for a bond to an image
};

struct Graph {
    std::vector<Edge> edges;
    std::vector<uint32_t> start, to;  // edge indices by atom
    std::vector<uint32_t> degree;

    uint32_t other(uint32_t e, uint32_t i) const { return edges[e].a == i ? edges[e].b : edges[e].a; }
};

double distance(const Atom& p, const Atom& q, const double shift[3]) {
    const double dx = q.x + shift[0] - p.x, dy = q.y + shift[1] - p.y, dz = q.z + shift[2] - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Graph graph_of(const Molecule& m) {
    Graph g;
    const std::size_t n = m.atoms.size();
    const double none[3] = {0, 0, 0};
    for (std::size_t k = 0; k < m.bonds.size(); ++k) {
        const Bond& b = m.bonds[k];
        g.edges.push_back({b.a, b.b, distance(m.atoms[b.a], m.atoms[b.b], none), static_cast<int64_t>(k)});
    }
    if (m.cell)
        for (const ImageBond& b : m.image_bonds) {
            double t[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) t[k] += b.shift[i] * m.cell->vectors[i][k];
            g.edges.push_back({b.a, b.b, distance(m.atoms[b.a], m.atoms[b.b], t), -1});
        }
    g.start.assign(n + 1, 0);
    for (const Edge& e : g.edges) ++g.start[e.a + 1], ++g.start[e.b + 1];
    for (std::size_t i = 0; i < n; ++i) g.start[i + 1] += g.start[i];
    g.to.resize(g.start[n]);
    std::vector<uint32_t> at(g.start.begin(), g.start.end() - 1);
    for (uint32_t e = 0; e < g.edges.size(); ++e) {
        g.to[at[g.edges[e].a]++] = e;
        if (g.edges[e].b != g.edges[e].a) g.to[at[g.edges[e].b]++] = e;
    }
    g.degree.resize(n);
    for (std::size_t i = 0; i < n; ++i) g.degree[i] = g.start[i + 1] - g.start[i];
    return g;
}

// The usual valence of element z with d bonded neighbours: the bond orders
// it takes in all, as a neutral atom, or 0 for one that takes no multiple
// bonds (metals, noble gases).
int valence(int z, uint32_t d) {
    switch (z) {
        case 1: case 9: case 17: case 35: case 53: return 1;
        case 5: case 13: return 3;
        case 6: case 14: case 32: return 4;
        case 7: case 33: return d >= 4 ? 4 : 3;
        case 15: return d >= 4 ? 5 : 3;
        case 8: return d >= 3 ? 3 : 2;
        case 16: case 34: return d <= 2 ? 2 : d == 3 ? 4 : 6;
        default: return 0;
    }
}

// The angle-free share of a bond's length to its single-bond length.
double shortening(const Molecule& m, const Edge& e) {
    const double single = elements::properties(m.atoms[e.a].number).covalent_radius +
                          elements::properties(m.atoms[e.b].number).covalent_radius;
    return single > 0.0 ? e.length / single : 1.0;
}

// Calls f with each angle, in radians, between two bonds of atom i to
// neighbours apart from it, pair by pair in the order of its bonds.
template <class F>
void for_each_angle(const Molecule& m, const Graph& g, uint32_t i, F&& f) {
    const Atom& c = m.atoms[i];
    for (uint32_t p = g.start[i]; p < g.start[i + 1]; ++p)
        for (uint32_t q = g.start[i]; q < p; ++q) {
            const Atom& x = m.atoms[g.other(g.to[p], i)];
            const Atom& y = m.atoms[g.other(g.to[q], i)];
            const double ux = x.x - c.x, uy = x.y - c.y, uz = x.z - c.z, vx = y.x - c.x, vy = y.y - c.y, vz = y.z - c.z;
            const double nu = std::sqrt(ux * ux + uy * uy + uz * uz), nv = std::sqrt(vx * vx + vy * vy + vz * vz);
            if (!(nu > 0.0 && nv > 0.0)) continue;
            f(std::acos(std::clamp((ux * vx + uy * vy + uz * vz) / (nu * nv), -1.0, 1.0)));
        }
}

// Without hydrogens, how many more bond orders an atom takes, from its
// shape: linear sp 2, flat sp2 1, tetrahedral 0; a terminal atom from how
// much shorter than single its bond is.
int shape_capacity(const Molecule& m, const Graph& g, uint32_t i) {
    const uint32_t d = g.degree[i];
    if (d == 0) return 0;
    if (d == 1) {
        const double r = shortening(m, g.edges[g.to[g.start[i]]]);
        return r < 0.82 ? 2 : r < 0.91 ? 1 : 0;
    }
    double sum = 0.0;
    int pairs = 0;
    for_each_angle(m, g, i, [&](double angle) {
        sum += angle;
        ++pairs;
    });
    if (pairs == 0) return 0;
    const double degrees = sum * 180.0 / M_PI;
    if (d == 3) return degrees > 350.0 ? 1 : 0;  // flat, else a pyramid
    const double mean = degrees / pairs;
    return d == 2 && mean > 155.0 ? 2 : mean > 115.0 ? 1 : 0;
}

bool in_small_ring(const Graph& g, uint32_t i);

// Whether the shape of atom i (with `free` bond orders to spare by its
// valence) plainly lacks a neighbour: a pyramid of three, or two at less
// than 140 degrees where the valence wants a triple bond, outside the
// small rings whose angles say nothing.  Leeway for geometry that is not
// optimized.
bool missing_hydrogen(const Molecule& m, const Graph& g, uint32_t i, int free) {
    if (free <= 0) return false;
    const uint32_t d = g.degree[i];
    double sum = 0.0;
    int pairs = 0;
    for_each_angle(m, g, i, [&](double angle) {
        sum += angle * 180.0 / M_PI;
        ++pairs;
    });
    if (pairs == 0) return false;
    if (d == 3) return sum < 345.0;
    if (d == 2) return free >= 2 && sum < 140.0 && !in_small_ring(g, i);
    return false;
}

// Whether atom i lies in a ring of 3, 4 or 5 atoms, whose angles say
// nothing of sp2 or sp3.
bool in_small_ring(const Graph& g, uint32_t i) {
    std::vector<uint32_t> near;
    for (uint32_t p = g.start[i]; p < g.start[i + 1]; ++p) near.push_back(g.other(g.to[p], i));
    auto bonded = [&](uint32_t a, uint32_t b) {
        for (uint32_t p = g.start[a]; p < g.start[a + 1]; ++p)
            if (g.other(g.to[p], a) == b) return true;
        return false;
    };
    for (std::size_t x = 0; x < near.size(); ++x)
        for (std::size_t y = 0; y < x; ++y) {
            const uint32_t a = near[x], b = near[y];
            if (bonded(a, b)) return true;
            for (uint32_t p = g.start[a]; p < g.start[a + 1]; ++p) {
                const uint32_t c = g.other(g.to[p], a);
                if (c == i) continue;
                if (bonded(c, b)) return true;
                for (uint32_t q = g.start[b]; q < g.start[b + 1]; ++q) {
                    const uint32_t e = g.other(g.to[q], b);
                    if (e != i && e != c && bonded(c, e)) return true;
                }
            }
        }
    return false;
}

// A maximum matching over the copies of the atoms (an atom that takes two
// more bond orders is two copies, so that a bond matched twice is triple):
// greedy over the shortest bonds first, then Edmonds' augmenting paths with
// blossoms from each copy left over, one connected piece at a time.
class Matching {
  public:
    Matching(const Graph& g, const std::vector<int>& capacity) : g_(&g) {
        const std::size_t n = capacity.size();
        first_.assign(n + 1, 0);
        for (std::size_t i = 0; i < n; ++i) first_[i + 1] = first_[i] + static_cast<uint32_t>(capacity[i]);
        owner_.resize(first_[n]);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = first_[i]; c < first_[i + 1]; ++c) owner_[c] = i;
        mate_.assign(first_[n], kNone);
    }

    // Edge e (by index in the graph) joins in pass deferred[e] (0, 1 or 2),
    // after the earlier passes have matched all they can.
    void solve(const std::vector<uint8_t>& deferred) {
        deferred_ = &deferred;
        for (pass_ = 0; pass_ < 3; ++pass_) solve_pass();
    }

  private:
    void solve_pass() {
        std::vector<uint32_t> order(g_->edges.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t p, uint32_t q) { return g_->edges[p].length < g_->edges[q].length; });
        for (uint32_t e : order) {
            const Edge& ed = g_->edges[e];
            if (ed.a == ed.b || !allowed(e)) continue;
            for (uint32_t x = first_[ed.a]; x < first_[ed.a + 1]; ++x) {
                if (mate_[x] != kNone) continue;
                for (uint32_t y = first_[ed.b]; y < first_[ed.b + 1]; ++y)
                    if (mate_[y] == kNone) {
                        mate_[x] = y;
                        mate_[y] = x;
                        break;
                    }
            }
        }
        base_.resize(mate_.size());
        parent_.assign(mate_.size(), kNone);
        used_.assign(mate_.size(), 0);
        blossom_.assign(mate_.size(), 0);
        for (uint32_t v = 0; v < mate_.size(); ++v)
            if (mate_[v] == kNone) augment_from(v);
    }

    bool allowed(uint32_t e) const { return (*deferred_)[e] <= pass_; }

  public:

    // Copies of atom i matched.
    int matched(uint32_t i) const {
        int k = 0;
        for (uint32_t c = first_[i]; c < first_[i + 1]; ++c) k += mate_[c] != kNone;
        return k;
    }
    // Times the bond between atoms a and b is matched.
    int times(uint32_t a, uint32_t b) const {
        int k = 0;
        for (uint32_t c = first_[a]; c < first_[a + 1]; ++c) k += mate_[c] != kNone && owner_[mate_[c]] == b;
        return k;
    }
    std::size_t size() const {
        return static_cast<std::size_t>(std::count_if(mate_.begin(), mate_.end(), [](uint32_t v) { return v != kNone; }));
    }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Each copy's neighbours: the copies of the atoms bonded to its atom.
    template <class F>
    void each_neighbour(uint32_t v, F&& f) const {
        const uint32_t i = owner_[v];
        for (uint32_t p = g_->start[i]; p < g_->start[i + 1]; ++p) {
            const uint32_t j = g_->other(g_->to[p], i);
            if (j == i || !allowed(g_->to[p])) continue;
            for (uint32_t c = first_[j]; c < first_[j + 1]; ++c) f(c);
        }
    }

    uint32_t lca(uint32_t a, uint32_t b) {
        ++stamp_;
        for (;;) {
            a = base_[a];
            seen_[a] = stamp_;
            if (mate_[a] == kNone) break;
            a = parent_[mate_[a]];
        }
        for (;;) {
            b = base_[b];
            if (seen_[b] == stamp_) return b;
            b = parent_[mate_[b]];
        }
    }

    void mark_path(uint32_t v, uint32_t b, uint32_t child) {
        while (base_[v] != b) {
            blossom_[base_[v]] = blossom_[base_[mate_[v]]] = 1;
            parent_[v] = child;
            child = mate_[v];
            v = parent_[mate_[v]];
        }
    }

    // Breadth first over the piece reached from root; the vertices touched
    // are kept so that only they are reset.
    void augment_from(uint32_t root) {
        touched_.clear();
        std::queue<uint32_t> q;
        ++round_;
        auto touch = [&](uint32_t v) {
            if (listed_[v] == round_) return;
            listed_[v] = round_;
            base_[v] = v;
            parent_[v] = kNone;
            touched_.push_back(v);
        };
        if (seen_.size() != mate_.size()) seen_.assign(mate_.size(), 0), listed_.assign(mate_.size(), 0);
        touch(root);
        used_[root] = 1;
        q.push(root);
        uint32_t end = kNone;
        while (!q.empty() && end == kNone) {
            const uint32_t v = q.front();
            q.pop();
            each_neighbour(v, [&](uint32_t to) {
                if (end != kNone) return;
                touch(to);
                if (mate_[to] != kNone) touch(mate_[to]);
                if (base_[v] == base_[to] || mate_[v] == to) return;
                if (to == root || (mate_[to] != kNone && parent_[mate_[to]] != kNone)) {
                    const uint32_t b = lca(v, to);
                    for (uint32_t t : touched_) blossom_[t] = 0;
                    mark_path(v, b, to);
                    mark_path(to, b, v);
                    for (uint32_t t : touched_)
                        if (blossom_[base_[t]]) {
                            base_[t] = b;
                            if (!used_[t]) {
                                used_[t] = 1;
                                q.push(t);
                            }
                        }
                } else if (parent_[to] == kNone) {
                    parent_[to] = v;
                    if (mate_[to] == kNone) {
                        end = to;
                        return;
                    }
                    used_[mate_[to]] = 1;
                    q.push(mate_[to]);
                }
            });
        }
        for (uint32_t v = end; v != kNone;) {
            const uint32_t pv = parent_[v], next = mate_[pv];
            mate_[v] = pv;
            mate_[pv] = v;
            v = next;
        }
        for (uint32_t t : touched_) used_[t] = 0, blossom_[t] = 0;
    }

    const Graph* g_;
    const std::vector<uint8_t>* deferred_ = nullptr;
    uint8_t pass_ = 0;
    std::vector<uint32_t> first_, owner_, mate_, base_, parent_, touched_, seen_, listed_;
    std::vector<uint8_t> used_, blossom_;
    uint32_t stamp_ = 0, round_ = 0;
};

bool is_chalcogen(int z) { return z == 8 || z == 16 || z == 34; }

}  // namespace

void perceive_bond_orders(Molecule& m, std::optional<int> total_charge) {
    const std::size_t n = m.atoms.size();
    const Graph g = graph_of(m);
    // Hydrogens given, unless they are missing where the shape shows them:
    // carbons and nitrogens with room for more bond orders than their shape
    // takes (a PDB with only the polar ones reads by shape).
    std::size_t hydrogens = 0, heavy = 0, short_of_hydrogens = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int z = m.atoms[i].number;
        (z == 1 ? hydrogens : heavy) += 1;
        const uint32_t d = g.degree[i];
        if ((z == 6 || z == 7) && d >= 2 && missing_hydrogen(m, g, i, valence(z, d) - static_cast<int>(d)))
            ++short_of_hydrogens;
    }
    const bool explicit_h = hydrogens > 0 && 10 * short_of_hydrogens <= heavy;
    std::vector<int> capacity(n, 0), charge(n, 0);
    std::vector<uint8_t> deferred(g.edges.size(), 0);
    for (uint32_t i = 0; i < n; ++i) {
        const int z = m.atoms[i].number;
        const uint32_t d = g.degree[i];
        const int free = valence(z, d) - static_cast<int>(d);
        if (free <= 0 || (z != 1 && valence(z, d) == 0)) continue;
        // Phosphorus and sulphur with three or four neighbours keep their
        // valence's bonds to oxygen whatever their shape (a sulfonyl is
        // tetrahedral).
        const bool by_valence = explicit_h || ((z == 15 || z == 16 || z == 34) && d >= 3);
        capacity[i] = std::min(2, by_valence ? free : std::min(free, shape_capacity(m, g, i)));
    }
    // Without hydrogens, a terminal atom's double bond is only as sure as its
    // bond is short: one barely shorter than single (an aniline's NH2, a
    // methyl of a poorly placed ligand) is matched after the others, so that
    // a ring keeps its own.
    if (!explicit_h)
        for (uint32_t e = 0; e < g.edges.size(); ++e) {
            const Edge& ed = g.edges[e];
            if ((g.degree[ed.a] == 1 || g.degree[ed.b] == 1) && shortening(m, ed) > 0.87) deferred[e] = 1;
        }
    for (uint32_t i = 0; i < n; ++i) {
        const int z = m.atoms[i].number;
        if ((z == 7 || z == 33) && g.degree[i] == 4) charge[i] = 1;  // ammonium
        if (z == 8 && g.degree[i] == 3) charge[i] = 1;               // oxonium
        // A nitro group, an N-oxide: N+ with a double bond and O-.  Its
        // bonds are matched after the others, those to the oxygens last, so
        // that it takes a double bond from its neighbours only where they
        // have none (a pyridine N-oxide keeps its ring's, a nitro group on a
        // ring leaves the ring's alone).
        if (z == 7 && g.degree[i] == 3 && capacity[i] == 0) {
            bool oxide = false;
            for (uint32_t p = g.start[i]; p < g.start[i + 1]; ++p) {
                const uint32_t j = g.other(g.to[p], i);
                oxide = oxide || (is_chalcogen(m.atoms[j].number) && g.degree[j] == 1);
            }
            if (!oxide) continue;
            capacity[i] = 1;
            charge[i] = 1;
            for (uint32_t p = g.start[i]; p < g.start[i + 1]; ++p) {
                const uint32_t j = g.other(g.to[p], i);
                deferred[g.to[p]] = is_chalcogen(m.atoms[j].number) && g.degree[j] == 1 ? 2 : 1;
            }
        }
    }
    Matching matching(g, capacity);
    matching.solve(deferred);
    // The charge the reading implies: a terminal O, S or N left wanting a
    // bond is an anion.
    auto implied = [&](const Matching& mt) {
        int sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            sum += charge[i];
            const int z = m.atoms[i].number;
            if ((is_chalcogen(z) || z == 7) && g.degree[i] <= 2) sum -= capacity[i] - mt.matched(i);
        }
        return sum;
    };
    const int want = total_charge.value_or([&] {
        const std::vector<double>* c = m.fields.find_number("charge");
        double s = 0.0;
        if (c && c->size() == n)
            for (double v : *c) s += std::isfinite(v) ? v : 0.0;
        return static_cast<int>(std::lround(s));
    }());
    // Fewer positive charges than the molecule has: a neutral nitrogen beside
    // a multiple bond becomes N+ with a double bond of its own (pyridinium,
    // iminium, amidinium) where that takes the matching further.
    // Those with the shortest bond to a multiple bond's atom first.
    std::vector<std::pair<double, uint32_t>> candidates;
    for (uint32_t i = 0; i < n; ++i) {
        if (m.atoms[i].number != 7 || capacity[i] != 0 || g.degree[i] != 3) continue;
        double shortest = INFINITY;
        for (uint32_t p = g.start[i]; p < g.start[i + 1]; ++p)
            if (capacity[g.other(g.to[p], i)] > 0) shortest = std::min(shortest, g.edges[g.to[p]].length);
        if (shortest < INFINITY) candidates.push_back({shortest, i});
    }
    std::sort(candidates.begin(), candidates.end());
    for (int have = implied(matching); have < want;) {
        bool moved = false;
        for (const auto& [length, i] : candidates) {
            if (moved || capacity[i] != 0) continue;
            capacity[i] = 1;
            charge[i] = 1;
            Matching trial(g, capacity);
            trial.solve(deferred);
            if (trial.size() > matching.size()) {
                matching = std::move(trial);
                moved = true;
            } else {
                capacity[i] = 0;
                charge[i] = 0;
            }
        }
        if (!moved) break;
        have = implied(matching);
    }
    m.bond_orders.assign(m.bonds.size(), kSingle);
    for (std::size_t k = 0; k < m.bonds.size(); ++k)
        m.bond_orders[k] = static_cast<uint8_t>(1 + matching.times(m.bonds[k].a, m.bonds[k].b));
}

}  // namespace vexil::molecule
