/*
 * Keeps a molecule's bonds sorted by (a, b) and free of repeats, with the order bytes in a
 * parallel vector that moves with them. An empty order vector means that no orders are kept, and
 * both functions that change the list leave it empty. Sorting settles repeats by the stronger
 * order; merging walks two lists that must already be sorted by the same comparison and lets the
 * molecule's own entry win.
 */
#include "molecule/bond_orders.h"

#include <algorithm>
#include <numeric>

namespace vexil::molecule {

namespace {

constexpr auto bond_less = [](const Bond& p, const Bond& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; };
constexpr auto bond_same = [](const Bond& p, const Bond& q) { return p.a == q.a && p.b == q.b; };

// Order codes compared as strength: unknown < single < aromatic < double < triple.
int rank(uint8_t order) {
    // Indexed by order code: aromatic, code 4, ranks 2, between single (1) and double (3). So a
    // bond listed once as single and once as aromatic stays aromatic. Codes of 5 and up rank with
    // unknown.
    constexpr int kRank[] = {0, 1, 3, 4, 2};
    return order < 5 ? kRank[order] : 0;
}

}  // namespace

void sort_bonds(std::vector<Bond>& bonds, std::vector<uint8_t>& orders) {
    if (orders.empty()) {
        if (!std::is_sorted(bonds.begin(), bonds.end(), bond_less)) std::sort(bonds.begin(), bonds.end(), bond_less);
        bonds.erase(std::unique(bonds.begin(), bonds.end(), bond_same), bonds.end());
        return;
    }
    // Bonds beyond the end of a shorter order list count as unknown, so that orders[i] exists for
    // every bond below.
    orders.resize(bonds.size(), kOrderUnknown);
    std::vector<uint32_t> by(bonds.size());
    std::iota(by.begin(), by.end(), 0u);
    // Sorting indices rather than bonds gives one permutation to read both vectors by.
    std::stable_sort(by.begin(), by.end(), [&](uint32_t i, uint32_t j) { return bond_less(bonds[i], bonds[j]); });
    std::vector<Bond> b;
    std::vector<uint8_t> o;
    b.reserve(bonds.size());
    o.reserve(bonds.size());
    for (uint32_t i : by) {
        if (!b.empty() && bond_same(b.back(), bonds[i])) {
            if (rank(orders[i]) > rank(o.back())) o.back() = orders[i];
            continue;
        }
        b.push_back(bonds[i]);
        o.push_back(orders[i]);
    }
    bonds = std::move(b);
    orders = std::move(o);
}

void merge_bonds_with_orders(std::vector<Bond>& bonds, std::vector<uint8_t>& orders, std::vector<Bond>&& found) {
    if (bonds.empty()) {
        bonds = std::move(found);
        if (!orders.empty()) orders.assign(bonds.size(), kOrderUnknown);
        return;
    }
    std::vector<Bond> all;
    std::vector<uint8_t> all_orders;
    all.reserve(bonds.size() + found.size());
    if (!orders.empty()) all_orders.reserve(bonds.size() + found.size());
    std::size_t i = 0, j = 0;
    while (i < bonds.size() || j < found.size()) {
        // On a tie the molecule's own bond goes first, so the found copy comes right after it and
        // is dropped as a repeat, leaving the own order in place.
        const bool own = j == found.size() || (i < bonds.size() && !bond_less(found[j], bonds[i]));
        const Bond next = own ? bonds[i] : found[j];
        const uint8_t order = own && !orders.empty() ? orders[i] : uint8_t{kOrderUnknown};
        own ? ++i : ++j;
        if (!all.empty() && bond_same(all.back(), next)) continue;
        all.push_back(next);
        if (!orders.empty()) all_orders.push_back(order);
    }
    bonds = std::move(all);
    if (!orders.empty()) orders = std::move(all_orders);
}

bool has_multiple_bonds(const Molecule& m) {
    return std::any_of(m.bond_orders.begin(), m.bond_orders.end(), [](uint8_t o) { return o >= kDouble; });
}

}  // namespace vexil::molecule
