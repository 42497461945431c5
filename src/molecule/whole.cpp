// Molecules made whole: each bonded piece walked from its lowest atom, each
// atom moved by the cell translation that puts it beside the atom it was
// reached from.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "molecule/bond_orders.h"
#include "molecule/cell.h"

namespace vexil::molecule {

namespace {

using Shift = std::array<int64_t, 3>;

// Every bond as two directed edges: from atom i, its partner j's image at
// `shift` is bonded to it.
struct Edges {
    std::vector<uint32_t> start;  // per atom, plus one
    std::vector<uint32_t> to;
    std::vector<Shift> shift;

    Edges(const Molecule& m) : start(m.atoms.size() + 1, 0) {
        for (const Bond& b : m.bonds) ++start[b.a], ++start[b.b];
        for (const ImageBond& b : m.image_bonds) ++start[b.a], ++start[b.b];
        for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        to.resize(start.back());
        shift.resize(start.back());
        auto add = [&](uint32_t i, uint32_t j, const Shift& t) {
            const uint32_t k = --start[i];
            to[k] = j;
            shift[k] = t;
        };
        // last to first, so that each atom's edges end in bond order
        for (std::size_t k = m.image_bonds.size(); k-- > 0;) {
            const ImageBond& b = m.image_bonds[k];
            add(b.b, b.a, {-b.shift[0], -b.shift[1], -b.shift[2]});
            add(b.a, b.b, {b.shift[0], b.shift[1], b.shift[2]});
        }
        for (std::size_t k = m.bonds.size(); k-- > 0;) {
            add(m.bonds[k].b, m.bonds[k].a, {0, 0, 0});
            add(m.bonds[k].a, m.bonds[k].b, {0, 0, 0});
        }
    }
};

// The cell translation of each atom that makes its piece whole; zero for
// the atoms of a piece that closes on itself across the cell.
std::vector<Shift> moves(const Molecule& m) {
    const std::size_t n = m.atoms.size();
    const Edges edges(m);
    std::vector<Shift> move(n, Shift{0, 0, 0});
    std::vector<bool> seen(n, false);
    std::vector<uint32_t> piece;
    for (std::size_t root = 0; root < n; ++root) {
        if (seen[root]) continue;
        seen[root] = true;
        piece.assign(1, static_cast<uint32_t>(root));
        bool closed = false;  // a ring of bonds around the cell
        for (std::size_t next = 0; next < piece.size(); ++next) {
            const uint32_t i = piece[next];
            for (uint32_t k = edges.start[i]; k < edges.start[i + 1]; ++k) {
                const uint32_t j = edges.to[k];
                const Shift want{move[i][0] + edges.shift[k][0], move[i][1] + edges.shift[k][1],
                                 move[i][2] + edges.shift[k][2]};
                if (!seen[j]) {
                    seen[j] = true;
                    move[j] = want;
                    piece.push_back(j);
                } else if (move[j] != want) {
                    closed = true;
                }
            }
        }
        if (closed)
            for (uint32_t i : piece) move[i] = {0, 0, 0};
    }
    return move;
}

bool image_less(const ImageBond& p, const ImageBond& q) {
    if (p.a != q.a) return p.a < q.a;
    if (p.b != q.b) return p.b < q.b;
    return std::lexicographical_compare(p.shift, p.shift + 3, q.shift, q.shift + 3);
}

}  // namespace

std::size_t make_whole(Molecule& m) {
    if (m.image_bonds.empty()) return 0;
    const std::vector<Shift> move = moves(m);
    const Lattice lattice(*m.cell);
    std::size_t moved = 0;
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        const Shift& t = move[i];
        if (t == Shift{0, 0, 0}) continue;
        const Vec3 d = lattice.translation(double(t[0]), double(t[1]), double(t[2]));
        m.atoms[i].x += d[0];
        m.atoms[i].y += d[1];
        m.atoms[i].z += d[2];
        ++moved;
    }
    // b's image at s from a: after the moves at s + move[a] - move[b]
    std::vector<ImageBond> left;
    for (ImageBond b : m.image_bonds) {
        bool plain = true;
        for (int k = 0; k < 3; ++k) {
            b.shift[k] = static_cast<int32_t>(b.shift[k] + move[b.a][k] - move[b.b][k]);
            plain = plain && b.shift[k] == 0;
        }
        if (plain) m.bonds.push_back({b.a, b.b});
        else left.push_back(b);
    }
    sort_bonds(m.bonds, m.bond_orders);
    std::sort(left.begin(), left.end(), image_less);
    m.image_bonds = std::move(left);
    return moved;
}

}  // namespace vexil::molecule
