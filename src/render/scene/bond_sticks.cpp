#include "render/scene/bond_sticks.h"

#include <algorithm>
#include <cmath>

#include "molecule/bond_orders.h"
#include "molecule/bond_rules.h"
#include "molecule/kekule.h"
#include "base/threads.h"

namespace vexil::render {

namespace {

using molecule::Neighbours;

constexpr unsigned kLargestRing = 8;

Vec centre_of(const Ball& b) { return Vec{b.x, b.y, b.z}; }

// The atoms of the smallest ring through bond k (a to b), up to
// kLargestRing atoms; empty when the bond is in none.  Breadth first from a
// without the bond itself, to the first path that reaches b.
std::vector<uint32_t> smallest_ring(const Neighbours& nb, uint32_t a, uint32_t b, uint32_t k,
                                    std::vector<uint32_t>& parent, std::vector<uint32_t>& touched) {
    std::vector<uint32_t> ring, level{a}, next;
    parent[a] = a;
    touched.push_back(a);
    for (unsigned depth = 1; depth < kLargestRing && !level.empty() && ring.empty(); ++depth) {
        next.clear();
        for (uint32_t i : level) {
            for (uint32_t e = nb.start[i]; e < nb.start[i + 1] && ring.empty(); ++e) {
                const auto [j, bond] = nb.to[e];
                if (bond == k || parent[j] != UINT32_MAX) continue;
                parent[j] = i;
                touched.push_back(j);
                if (j == b)
                    for (uint32_t at = b; at != a; at = parent[at]) ring.push_back(at);
                next.push_back(j);
            }
            if (!ring.empty()) break;
        }
        level.swap(next);
    }
    if (!ring.empty()) ring.push_back(a);
    for (uint32_t t : touched) parent[t] = UINT32_MAX;
    touched.clear();
    return ring;
}

// The unit vector perpendicular to u toward v, or none when v lies along u.
bool toward(Vec u, Vec v, Vec& out) {
    const Vec p = v - dot(v, u) * u;
    if (!(dot(p, p) > 1e-6 * dot(v, v))) return false;
    out = unit(p);
    return true;
}

// Each half of the line from pa to pb, shifted by `shift`, shortened at
// the atoms' ends by `trim`: a tube from each end toward the middle, rounded
// at its end, in its atom's colour.
void add_line(std::vector<Tube>& out, Vec pa, Vec pb, Vec u, double length, Vec shift, double trim, double r,
              uint32_t a, uint32_t b) {
    const double half = length / 2.0 - trim;
    if (!(half > 0.0)) return;
    out.push_back(Tube{pa + shift + trim * u, u, half, r, a, 1, Paint::atom});
    out.push_back(Tube{pb + shift - trim * u, -1.0 * u, half, r, b, 1, Paint::atom});
}

void dashes_into(std::vector<Tube>& out, Vec from, Vec to, double r, double dash, double gap, uint32_t a, uint32_t b,
                 Paint paint) {
    const Vec d = to - from;
    const double length = std::sqrt(dot(d, d));
    if (!(length > 0.0) || !(dash > 0.0)) return;
    const Vec u = (1.0 / length) * d;
    const double count = std::floor((length + gap) / (dash + gap));
    if (count < 1.0) return;
    const double slack = (length - (count * dash + (count - 1.0) * gap)) / 2.0;
    for (long i = 0; i < static_cast<long>(count); ++i) {
        const double at = slack + static_cast<double>(i) * (dash + gap);
        const bool near_a = at + dash / 2.0 <= length / 2.0;
        out.push_back(Tube{from + at * u, u, dash, r, near_a ? a : b, 3, paint});
    }
}

}  // namespace

void add_dashes(Scene& s, Vec from, Vec to, double r, double dash, double gap, uint32_t a, uint32_t b,
                Paint paint) {
    dashes_into(s.tubes, from, to, r, dash, gap, a, b, paint);
}

void add_bond_order_sticks(Scene& s, const molecule::Molecule& m, const SceneSettings& settings, int threads) {
    if (!(s.bond_radius > 0.0) || !molecule::has_multiple_bonds(m) || m.bond_orders.size() != m.bonds.size()) return;
    const std::vector<uint8_t> orders = settings.aromatic_dashed ? m.bond_orders : molecule::kekule_orders(m);
    const Neighbours nb(m);
    const double R = s.bond_radius;
    // Each chunk's tubes apart, joined in bond order: the same for any thread count.
    std::vector<std::vector<Tube>> chunk_tubes(static_cast<std::size_t>(std::max(threads, 1)));
    in_chunks(m.bonds.size(), threads, [&](uint64_t begin, uint64_t end, int chunk) {
        std::vector<Tube>& out = chunk_tubes[chunk];
        std::vector<uint32_t> parent(m.atoms.size(), UINT32_MAX), touched;
        for (uint32_t k = static_cast<uint32_t>(begin); k < end; ++k) {
            const uint8_t order = orders[k];
            if (order != molecule::kDouble && order != molecule::kTriple && order != molecule::kAromatic) continue;
            Stick& stick = s.sticks[k];
            if (!(stick.half > 0.0)) continue;
            const uint32_t a = stick.a, b = stick.b;
            const Vec pa = centre_of(s.balls[a]), pb = centre_of(s.balls[b]);
            const Vec u{stick.ux, stick.uy, stick.uz};
            const double length = 2.0 * stick.half;
            // The side the extra sticks go: the ring's, else a neighbour's, else
            // (a lone pair of atoms, a straight chain) the one facing the viewer.
            Vec side;
            bool in_ring = false;
            if (order != molecule::kTriple) {
                const std::vector<uint32_t> ring = smallest_ring(nb, a, b, k, parent, touched);
                if (!ring.empty()) {
                    Vec c{0, 0, 0};
                    for (uint32_t i : ring) c = c + centre_of(s.balls[i]);
                    c = (1.0 / static_cast<double>(ring.size())) * c;
                    in_ring = toward(u, c - 0.5 * (pa + pb), side);
                }
            }
            bool found = in_ring;
            for (uint32_t end : {a, b}) {
                for (uint32_t e = nb.start[end]; e < nb.start[end + 1] && !found; ++e) {
                    const uint32_t j = nb.to[e].first;
                    if (j != a && j != b) found = toward(u, centre_of(s.balls[j]) - centre_of(s.balls[end]), side);
                }
            }
            if (!found) {  // side by side as the viewer sees them
                side = cross(u, Vec{0, 0, 1});
                side = unit(dot(side, side) > 1e-12 ? side : cross(u, Vec{1, 0, 0}));
            }
            if (order == molecule::kTriple) {
                stick.half = -1.0;
                for (double shift : {-kTripleOffset, 0.0, kTripleOffset})
                    add_line(out, pa, pb, u, length, shift * R * side, 0.0, kTripleRadius * R, a, b);
            } else if (in_ring || order == molecule::kAromatic) {
                // The bond's own stick stays; the inner one is shorter, whole or dashed.
                const Vec shift = kInnerOffset * R * side;
                const double trim = kInnerTrim * length;
                if (order == molecule::kAromatic) {
                    dashes_into(out, pa + shift + trim * u, pb + shift - trim * u, kInnerRadius * R, kAromaticDash * R,
                                kAromaticGap * R, a, b, Paint::atom);
                } else {
                    add_line(out, pa, pb, u, length, shift, trim, kInnerRadius * R, a, b);
                }
            } else {
                stick.half = -1.0;
                for (double shift : {-kDoubleOffset, kDoubleOffset})
                    add_line(out, pa, pb, u, length, shift * R * side, 0.0, kDoubleRadius * R, a, b);
            }
        }
    });
    for (const auto& tubes : chunk_tubes) s.tubes.insert(s.tubes.end(), tubes.begin(), tubes.end());
}

void add_dash_lines(Scene& s, const std::vector<molecule::Bond>& pairs, double r) {
    for (const molecule::Bond& p : pairs) {
        const Ball& a = s.balls[p.a];
        const Ball& b = s.balls[p.b];
        const Vec pa = centre_of(a), pb = centre_of(b);
        const Vec d = pb - pa;
        const double length = std::sqrt(dot(d, d));
        if (!(length > a.r + b.r)) continue;
        const Vec u = (1.0 / length) * d;
        add_dashes(s, pa + a.r * u, pb - b.r * u, r, kDashLength, kDashGap, p.a, p.b, Paint::dash);
    }
}

void dash_metal_bonds(Scene& s, const molecule::Molecule& m, double r) {
    std::vector<molecule::Bond> pairs;
    for (std::size_t k = 0; k < m.bonds.size() && k < s.sticks.size(); ++k) {
        const molecule::Bond& b = m.bonds[k];
        if (molecule::is_metal(m.atoms[b.a].number) == molecule::is_metal(m.atoms[b.b].number)) continue;
        s.sticks[k].half = -1.0;
        pairs.push_back(b);
    }
    add_dash_lines(s, pairs, r);
}

}  // namespace vexil::render
