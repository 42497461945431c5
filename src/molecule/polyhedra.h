// Coordination polyhedra: the convex hull of each chosen atom's bonded
// neighbours (images across the cell included) as flat triangles.
#pragma once

#include <cstdint>
#include <vector>

#include "molecule/cell.h"
#include "molecule/molecule.h"

namespace vexil::molecule {

// One triangle of a polyhedron, its corners counter-clockwise seen from
// outside (a flat polyhedron's faces, seen from either side, are each drawn
// once).
struct Face {
    uint32_t centre;
    Vec3 a, b, c;
};

// No coordination polyhedron has more corners; an atom with more bonds (a
// file's own list) gets none, which keeps the search over every plane short.
inline constexpr uint32_t kMostCorners = 24;

// The faces of the polyhedron around each atom i with centres[i], in atom
// order: the hull of its bonded neighbours, of three to kMostCorners.  Faces of
// more than three corners (a cube's squares) are cut into triangles from
// one corner.
std::vector<Face> coordination_faces(const Molecule& m, const std::vector<bool>& centres);

}  // namespace vexil::molecule
