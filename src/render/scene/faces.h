// What coordination polyhedra add to a scene: their faces, turned and
// moved with their centre atoms.
#pragma once

#include <vector>

#include "molecule/molecule.h"
#include "molecule/polyhedra.h"
#include "render/scene/scene.h"

namespace vexil::render {

// The faces' width of the dark line along their edges, ångströms.
inline constexpr double kFaceLine = 0.04;

// Appends the faces to s.faces (the balls already placed): each corner
// where it lies from its centre atom's ball, turned by `turn`; drawn with
// `opacity`.
void add_faces(Scene& s, const molecule::Molecule& m, const std::vector<molecule::Face>& faces, const Rotation& turn,
               double opacity);

}  // namespace vexil::render
