#include "molecule/boundary.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "molecule/bond_orders.h"
#include "molecule/cell.h"

namespace vexil::molecule {

namespace {

using Shift = std::array<int32_t, 3>;

// An atom as drawn: which atom, at which translation of the cell.
struct Place {
    uint32_t atom;
    Shift t;
    uint32_t index;  // among the drawn atoms
    bool operator<(const Place& o) const { return atom != o.atom ? atom < o.atom : t < o.t; }
};

template <class T>
void repeat_rows(std::vector<T>& column, const std::vector<uint32_t>& from) {
    if (column.empty()) return;
    for (uint32_t i : from) column.push_back(T(column[i]));
}

}  // namespace

std::size_t add_boundary_atoms(Molecule& m, bool stubs) {
    const Lattice lattice(*m.cell);
    const std::size_t n = m.atoms.size();
    std::vector<Place> places;  // every drawn atom, sorted by (atom, translation)
    std::vector<uint32_t> from;  // the atom each copy repeats
    places.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Atom a = m.atoms[i];
        const Vec3 f = lattice.fractional(a.x, a.y, a.z);
        // the translations along each vector that keep the atom on the cell
        int moves[3][2], count[3];
        for (int k = 0; k < 3; ++k) {
            count[k] = 1;
            moves[k][0] = 0;
            if (!lattice.periodic(k)) continue;
            if (std::fabs(f[k]) <= kBoundaryReach) moves[k][count[k]++] = 1;
            else if (std::fabs(f[k] - 1) <= kBoundaryReach) moves[k][count[k]++] = -1;
        }
        for (int x = 0; x < count[0]; ++x)
            for (int y = 0; y < count[1]; ++y)
                for (int z = 0; z < count[2]; ++z) {
                    const Shift t{moves[0][x], moves[1][y], moves[2][z]};
                    if (t == Shift{0, 0, 0}) {
                        places.push_back({static_cast<uint32_t>(i), t, static_cast<uint32_t>(i)});
                        continue;
                    }
                    const Vec3 d = lattice.translation(t[0], t[1], t[2]);
                    places.push_back({static_cast<uint32_t>(i), t, static_cast<uint32_t>(n + from.size())});
                    from.push_back(static_cast<uint32_t>(i));
                    m.atoms.push_back({a.number, a.x + d[0], a.y + d[1], a.z + d[2]});
                }
    }
    std::sort(places.begin(), places.end());
    auto drawn = [&](uint32_t atom, const Shift& t) -> const Place* {
        const auto it = std::lower_bound(places.begin(), places.end(), Place{atom, t, 0});
        return it != places.end() && it->atom == atom && it->t == t ? &*it : nullptr;
    };
    auto copies_of = [&](uint32_t atom) {
        const auto lo = std::lower_bound(places.begin(), places.end(), Place{atom, {INT32_MIN, INT32_MIN, INT32_MIN}, 0});
        auto hi = lo;
        while (hi != places.end() && hi->atom == atom) ++hi;
        return std::make_pair(lo, hi);
    };

    // Every bond, plain (no shift) or to an image, from each drawn copy of
    // either atom to the copy of the other it reaches: a whole bond where
    // that is drawn, else a stub.  A stub from x toward atom b moved by T is
    // the bond to b's image, whose other half, from b back toward x's image,
    // is a stub too or lies on a whole bond's half.
    std::vector<Bond> whole;
    std::vector<uint8_t> whole_orders;  // beside `whole` when the bonds have orders
    const bool orders = m.bond_orders.size() == m.bonds.size() && !m.bond_orders.empty();
    std::vector<ImageBond> kept;
    auto join = [&](uint32_t a, uint32_t b, const Shift& s, uint8_t order) {
        const auto [lo, hi] = copies_of(a);
        for (auto p = lo; p != hi; ++p) {
            const Shift t{p->t[0] + s[0], p->t[1] + s[1], p->t[2] + s[2]};
            if (const Place* q = drawn(b, t)) {
                whole.push_back({std::min(p->index, q->index), std::max(p->index, q->index)});
                if (orders) whole_orders.push_back(order);
            } else if (stubs) {
                ImageBond stub{p->index, b, {t[0], t[1], t[2]}};
                const int32_t* first = std::find_if(stub.shift, stub.shift + 3, [](int32_t v) { return v != 0; });
                if (stub.a > stub.b || (stub.a == stub.b && *first < 0)) {
                    std::swap(stub.a, stub.b);
                    for (int32_t& v : stub.shift) v = -v;
                }
                kept.push_back(stub);
            }
        }
    };
    for (std::size_t k = 0; k < m.bonds.size(); ++k) {
        const Bond& b = m.bonds[k];
        const uint8_t order = orders ? m.bond_orders[k] : uint8_t{kOrderUnknown};
        join(b.a, b.b, {0, 0, 0}, order);
        join(b.b, b.a, {0, 0, 0}, order);
    }
    for (const ImageBond& b : m.image_bonds) {
        join(b.a, b.b, {b.shift[0], b.shift[1], b.shift[2]}, kOrderUnknown);
        join(b.b, b.a, {-b.shift[0], -b.shift[1], -b.shift[2]}, kOrderUnknown);
    }
    auto image_key = [](const ImageBond& b) { return std::make_tuple(b.a, b.b, b.shift[0], b.shift[1], b.shift[2]); };
    std::sort(kept.begin(), kept.end(), [&](const ImageBond& p, const ImageBond& q) { return image_key(p) < image_key(q); });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [&](const ImageBond& p, const ImageBond& q) { return image_key(p) == image_key(q); }),
               kept.end());
    sort_bonds(whole, whole_orders);
    m.bonds = std::move(whole);
    m.bond_orders = std::move(whole_orders);
    m.image_bonds = std::move(kept);
    repeat_rows(m.bonds_listed, from);
    m.fields.each_column([&](auto& column) { repeat_rows(column, from); });
    return from.size();
}

}  // namespace vexil::molecule
