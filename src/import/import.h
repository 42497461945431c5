// The importer's own part: the coordinate file it writes from the atoms the
// shared molecule readers (molecule/read.h) yield.
#pragma once

#include <string>
#include <vector>

#include "molecule/molecule.h"

namespace vexil::import {

using molecule::Atom;

// Moves the atoms so that the middle of their bounding box is the origin,
// where the renderer centres its picture.
void center(std::vector<Atom>& atoms);

// The coordinate file: one "atomic-number x y z" line per atom, each
// coordinate in the shortest decimal form that reads back to the same double.
std::string coordinate_text(const std::vector<Atom>& atoms);

}  // namespace vexil::import
