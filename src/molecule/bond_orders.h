// Bond orders: one byte per bond in Molecule::bond_orders, beside the bonds
// (which stay two indices), or none at all when nothing gives them.
#pragma once

#include <cstdint>
#include <vector>

#include "molecule/molecule.h"

namespace vexil::molecule {

// What a file or the perception says of a bond.  0 is "not said", drawn as
// a single bond.
enum BondOrder : uint8_t { kOrderUnknown = 0, kSingle = 1, kDouble = 2, kTriple = 3, kAromatic = 4 };

// Sorts the bonds by (a, b) and drops repeats, the orders (when there are
// any) moving with their bonds; of a repeated bond the highest order stays.
void sort_bonds(std::vector<Bond>& bonds, std::vector<uint8_t>& orders);

// Merges `found` (sorted, without orders) into the sorted bonds; a bond in
// both keeps its own order, a new one has none.
void merge_bonds_with_orders(std::vector<Bond>& bonds, std::vector<uint8_t>& orders, std::vector<Bond>&& found);

// Whether some bond is double, triple or aromatic.
bool has_multiple_bonds(const Molecule& m);

}  // namespace vexil::molecule
