// The atoms on a cell's boundary drawn on every face they touch: an atom
// within kBoundaryReach (a share of each vector) of a face, an edge or a
// corner gets a copy at each translation of the cell that keeps it on the
// cell, and bonds to images that land on drawn atoms become whole bonds.
#pragma once

#include <cstddef>

#include "molecule/molecule.h"

namespace vexil::molecule {

inline constexpr double kBoundaryReach = 1e-3;

// Adds the boundary atoms (after the atoms, with their fields) and bonds
// every drawn atom to each partner that is drawn by a plain bond, the copies
// too.  The bonds that leave the cell are dropped, or with `stubs` kept as
// bonds to images, a half stick from each drawn atom they leave.  Needs
// m.cell, along whose periodic directions alone atoms are copied; returns
// the atoms added.
std::size_t add_boundary_atoms(Molecule& m, bool stubs);

}  // namespace vexil::molecule
