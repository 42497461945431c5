#include "molecule/kekule.h"

#include <cmath>

#include "molecule/bond_orders.h"

namespace vexil::molecule {

Neighbours::Neighbours(const Molecule& m) : start(m.atoms.size() + 1, 0), to(2 * m.bonds.size()) {
    for (const Bond& b : m.bonds) ++start[b.a + 1], ++start[b.b + 1];
    for (std::size_t i = 0; i < m.atoms.size(); ++i) start[i + 1] += start[i];
    std::vector<uint32_t> at(start.begin(), start.end() - 1);
    for (uint32_t k = 0; k < m.bonds.size(); ++k) {
        const Bond& b = m.bonds[k];
        to[at[b.a]++] = {b.b, k};
        to[at[b.b]++] = {b.a, k};
    }
}

namespace {

// Whether an aromatic atom wants one double bond in the ring system: a
// carbon, or an atom of group 15 with two neighbours (pyridine), or one of
// group 15 or 16 with a positive charge; a pyrrole nitrogen, a furan oxygen
// or a thiophene sulphur gives its lone pair instead.  An atom with a double
// bond outside the aromatic system (a pyridone's C=O) has its own.
bool wants_double(const Molecule& m, const Neighbours& nb, uint32_t i, double charge) {
    for (uint32_t k = nb.start[i]; k < nb.start[i + 1]; ++k)
        if (m.bond_orders[nb.to[k].second] == kDouble || m.bond_orders[nb.to[k].second] == kTriple) return false;
    const int z = m.atoms[i].number;
    const uint32_t degree = nb.degree(i);
    switch (z) {
        case 6: return degree <= 3 && charge == 0.0;
        case 5: return false;
        case 7: case 15: case 33: return degree <= 2 || charge > 0.0;
        case 8: case 16: case 34: case 52: return charge > 0.0 && degree <= 2;
        default: return false;
    }
}

}  // namespace

std::vector<uint8_t> kekule_orders(const Molecule& m) {
    std::vector<uint8_t> orders = m.bond_orders;
    if (orders.size() != m.bonds.size()) return orders;
    const Neighbours nb(m);
    const std::size_t n = m.atoms.size();
    const std::vector<double>* charges = m.fields.find_number("charge");
    std::vector<uint8_t> wants(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        bool aromatic = false;
        for (uint32_t k = nb.start[i]; k < nb.start[i + 1] && !aromatic; ++k)
            aromatic = orders[nb.to[k].second] == kAromatic;
        const double charge = charges && charges->size() == n && std::isfinite((*charges)[i]) ? (*charges)[i] : 0.0;
        wants[i] = aromatic && wants_double(m, nb, i, charge);
    }
    // A matching over the aromatic bonds between atoms that want a double
    // bond: greedy first, then alternating paths from each atom left over.
    std::vector<uint32_t> mate(n, UINT32_MAX), seen(n, 0);
    const auto usable = [&](uint32_t i, uint32_t k) {
        return orders[nb.to[k].second] == kAromatic && wants[nb.to[k].first] && nb.to[k].first != i;
    };
    for (uint32_t i = 0; i < n; ++i) {
        if (!wants[i] || mate[i] != UINT32_MAX) continue;
        for (uint32_t k = nb.start[i]; k < nb.start[i + 1]; ++k)
            if (usable(i, k) && mate[nb.to[k].first] == UINT32_MAX) {
                mate[i] = nb.to[k].first;
                mate[nb.to[k].first] = i;
                break;
            }
    }
    uint32_t stamp = 0;
    std::vector<uint32_t> path;
    // An alternating path from i (unmatched) to an unmatched atom, flipped;
    // depth-first, each atom visited once per search.
    const auto augment = [&](auto&& self, uint32_t i) -> bool {
        seen[i] = stamp;
        for (uint32_t k = nb.start[i]; k < nb.start[i + 1]; ++k) {
            if (!usable(i, k)) continue;
            const uint32_t j = nb.to[k].first;
            if (seen[j] == stamp) continue;
            seen[j] = stamp;
            const uint32_t next = mate[j];
            if (next == UINT32_MAX || (seen[next] != stamp && self(self, next))) {
                mate[i] = j;
                mate[j] = i;
                return true;
            }
        }
        return false;
    };
    for (uint32_t i = 0; i < n; ++i)
        if (wants[i] && mate[i] == UINT32_MAX) {
            ++stamp;
            augment(augment, i);
        }
    for (uint32_t k = 0; k < m.bonds.size(); ++k)
        if (orders[k] == kAromatic) orders[k] = mate[m.bonds[k].a] == m.bonds[k].b ? kDouble : kSingle;
    return orders;
}

}  // namespace vexil::molecule
