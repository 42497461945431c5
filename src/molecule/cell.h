// A periodic cell from its six parameters, as PDB CRYST1, mmCIF _cell and
// MOL2 CRYSIN give it.
#pragma once

#include <optional>

#include "molecule/molecule.h"

namespace vexil::molecule {

// Lengths in ångströms, angles in degrees; a along x, b in the xy plane.
// None for a cell that cannot be (a length or angle out of range) or the
// 1 x 1 x 1 placeholder that files without a cell carry.
std::optional<Cell> cell_from_parameters(double a, double b, double c, double alpha, double beta, double gamma);

}  // namespace vexil::molecule
