// One Kekule structure of a molecule's aromatic bonds: each aromatic bond
// single or double, so that every aromatic atom that takes part in a double
// bond has exactly one.
#pragma once

#include <cstdint>
#include <vector>

#include "molecule/molecule.h"

namespace vexil::molecule {

// Bonds by atom: the bonds of atom i are bond[start[i] .. start[i + 1]),
// each as (neighbour, bond index), in the order of m.bonds.
struct Neighbours {
    std::vector<uint32_t> start;
    std::vector<std::pair<uint32_t, uint32_t>> to;

    explicit Neighbours(const Molecule& m);
    uint32_t degree(uint32_t i) const { return start[i + 1] - start[i]; }
};

// m.bond_orders with each aromatic bond made single or double.  Which atoms
// want a double bond follows from the element, the bonds and the formal
// charge ("charge" column); where no structure gives every such atom one
// (a file's odd aromatic marks), as many as can get one do.  The same
// molecule gives the same answer.
std::vector<uint8_t> kekule_orders(const Molecule& m);

}  // namespace vexil::molecule
