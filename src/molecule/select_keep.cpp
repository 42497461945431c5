// A molecule cut down to the atoms a selection keeps.
#include <cstdint>

#include "molecule/select.h"

namespace vexil::molecule {

namespace {

// Closes the gaps in place and keeps the order of the entries. `out` never runs ahead of `i`, so
// no entry is overwritten before it has been read.
template <class T>
void keep_column(std::vector<T>& column, const std::vector<bool>& keep) {
    if (column.size() != keep.size()) return;  // empty: the file has none
    std::size_t out = 0;
    for (std::size_t i = 0; i < column.size(); ++i)
        if (keep[i]) {
            if (out != i) column[out] = std::move(column[i]);  // a string moved onto itself may be left empty
            ++out;
        }
    column.resize(out);
}

}  // namespace

// `keep` needs one entry per atom. Bonds are rewritten through `place`, from old index to new:
// keeping atoms 0 and 2 of three gives 0, UINT32_MAX, 1, so bond 0-2 becomes 0-1 and bond 0-1
// goes.
void keep_atoms(Molecule& m, const std::vector<bool>& keep) {
    const std::size_t n = m.atoms.size();
    std::vector<uint32_t> place(n, UINT32_MAX);
    uint32_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) place[i] = kept++;
    if (kept == n) return;
    std::size_t out = 0;
    // Settled before the loop, while both lists still have their full length; orders then move in
    // step with their bonds.
    const bool orders = m.bond_orders.size() == m.bonds.size();
    for (std::size_t k = 0; k < m.bonds.size(); ++k) {
        const Bond b = m.bonds[k];
        if (place[b.a] == UINT32_MAX || place[b.b] == UINT32_MAX) continue;
        if (orders) m.bond_orders[out] = m.bond_orders[k];
        m.bonds[out++] = {place[b.a], place[b.b]};
    }
    m.bonds.resize(out);
    if (orders) m.bond_orders.resize(out);
    // Only the atom numbers of an image bond change; its shift is carried over as it is.
    out = 0;
    for (const ImageBond& b : m.image_bonds)
        if (place[b.a] != UINT32_MAX && place[b.b] != UINT32_MAX)
            m.image_bonds[out++] = {place[b.a], place[b.b], {b.shift[0], b.shift[1], b.shift[2]}};
    m.image_bonds.resize(out);
    keep_column(m.atoms, keep);
    // vector<bool> moves bits, not references
    if (m.bonds_listed.size() == n) {
        std::vector<bool> listed;
        for (std::size_t i = 0; i < n; ++i)
            if (keep[i]) listed.push_back(m.bonds_listed[i]);
        m.bonds_listed = std::move(listed);
    }
    // Columns whose length differs from keep's are left untouched.
    m.fields.each_column([&](auto& column) { keep_column(column, keep); });
}

}  // namespace vexil::molecule
