// Bond orders found from the geometry, for files that give none (XYZ, PDB
// ligands, POSCAR molecules): each atom's usual valence less its bonded
// neighbours says how many more bond orders it takes; where hydrogens are
// missing (no atom has one bonded), the angles at an atom say whether it is
// sp, sp2 or sp3 instead.  Double and triple bonds are then placed by a
// maximum matching over the atoms that want them, the shorter bonds first,
// so that a ring system gets one whole Kekule structure.
#pragma once

#include <optional>

#include "molecule/molecule.h"

namespace vexil::molecule {

// Fills m.bond_orders (single, double, triple) from the atoms and bonds;
// bonds to periodic images count among an atom's neighbours.  The
// molecule's total charge, when given, decides between a neutral and a
// charged reading where the valences leave both (an amine or an ammonium).
void perceive_bond_orders(Molecule& m, std::optional<int> total_charge = std::nullopt);

}  // namespace vexil::molecule
