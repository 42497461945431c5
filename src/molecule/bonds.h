// Bonds by distance: two atoms are bonded when 0.4 Å <= d <= r_cov(a) +
// r_cov(b) + tolerance, found on a grid in time linear in the atom count.
#pragma once

#include "molecule/molecule.h"

namespace vexil::molecule {

inline constexpr double kDefaultBondTolerance = 0.45;

// Adds the distance bonds to `m`, leaving pairs of atoms whose bonds the file
// lists alone; the bonds end sorted by (a, b), without duplicates.  `threads`
// share the search (0: one per core); the result is the same for any number.
void add_distance_bonds(Molecule& m, double tolerance = kDefaultBondTolerance, unsigned threads = 1);

}  // namespace vexil::molecule
