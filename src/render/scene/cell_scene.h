// What a periodic cell adds to a scene: the half sticks of bonds to images,
// each from its atom towards the other atom's image, and the cell's edges.
#pragma once

#include "molecule/molecule.h"
#include "render/scene/scene.h"

namespace vexil::render {

// Appends a stick per bond of m.image_bonds to s.sticks (the balls already
// placed), on up to `threads` threads.
void add_image_sticks(Scene& s, const molecule::Molecule& m, const Rotation& turn, int threads);

// The twelve edges of m.cell turned by `turn` and moved by -`mid`, each
// longer by the radius at both ends so that the corners close.
void add_cell_edges(Scene& s, const molecule::Molecule& m, const Rotation& turn, Vec mid,
                    const SceneSettings& settings);

}  // namespace vexil::render
