// Bonds by distance: two atoms are bonded when 0.4 Å <= d <= r_cov(a) +
// r_cov(b) + tolerance, found on a grid in time linear in the atom count.
#pragma once

#include <cstddef>

#include "molecule/bond_rules.h"
#include "molecule/molecule.h"

namespace vexil::molecule {

inline constexpr double kDefaultBondTolerance = 0.45;
// No real structure has an atom with more bonded neighbours than this; an
// atom of absurd input packed among more keeps only its nearest, so that the
// bonds stay linear in the atoms.
inline constexpr std::size_t kMostBondsPerAtom = 16;

// Adds the distance bonds to `m`, leaving pairs of atoms whose bonds the file
// lists alone; the bonds end sorted by (a, b), without duplicates.  A pair is
// bonded only when each atom is among the other's kMostBondsPerAtom nearest
// bonded neighbours (ties by index).  Returns how many pairs within bonding
// distance that left out, for the caller to report: where atoms crowd so
// that the search stops at each one's nearest, only those it saw (fewer).
// `threads` share the search (0: one per core); the result is the same for
// any number.
// When m.cell repeats along some direction, an atom is also bonded to every
// image of another (or of itself) that meets the rule, the images along the
// periodic directions only: those bonds go to m.image_bonds, each (pair,
// translation) once, its translation taken from the atoms as they lie.  Such
// a cell must have no periodic_problem (molecule/cell.h) for the tolerance:
// std::invalid_argument otherwise.
// `rules` say which pairs of elements bond over which distances
// (molecule/bond_rules.h); the covalent rule alone when empty.
std::size_t add_distance_bonds(Molecule& m, double tolerance = kDefaultBondTolerance, unsigned threads = 1,
                               const BondRules& rules = {});

// The tolerance over the covalent radii within which the search looks under
// `rules`, for periodic_problem (molecule/cell.h).
double search_tolerance(const Molecule& m, double tolerance, const BondRules& rules);

}  // namespace vexil::molecule
