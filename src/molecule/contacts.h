// Pairs of atoms drawn as dashed lines rather than bonds: hydrogen bonds
// and close contacts between two selections (a metal's bonds to its ligands
// are molecule/bond_rules.h's is_metal).
#pragma once

#include <vector>

#include "molecule/molecule.h"

namespace vexil::molecule {

// A hydrogen bond: donor and acceptor (N or O) at most this far apart, and
// where the donor's hydrogen is given, the donor-hydrogen-acceptor angle at
// least this wide.
inline constexpr double kHydrogenBondReach = 3.5, kHydrogenBondAngle = 120.0;

// The hydrogen bonds between atoms of `in` (empty: every atom), each as
// (donor, acceptor) sorted (a < b), once, in order: N and O atoms at most
// kHydrogenBondReach apart and more than three bonds apart; where the
// molecule has hydrogens, the donor's own hydrogen makes the angle
// (kHydrogenBondAngle), else the heavy atoms alone decide.
std::vector<Bond> hydrogen_bonds(const Molecule& m, const std::vector<bool>& in);

// The pairs of an atom of `a` and another of `b` at most `reach` Å apart
// and not bonded to each other, each once (a < b), in order.
std::vector<Bond> close_pairs(const Molecule& m, const std::vector<bool>& a, const std::vector<bool>& b, double reach);

}  // namespace vexil::molecule
