// The lighting of the modern front end: ambient light, a key light above
// left in front of the molecule, a weaker fill from the lower right, Phong
// highlights.  Directions are in view space (x right, y up, z toward the eye).
#pragma once

#include "base/vec.h"
#include "render/scene/scene.h"

namespace vexil::render {

struct Light {
    Vec toward;        // unit direction to the light
    double intensity;  // of white light
};

struct Lighting {
    double ambient = 0.28;
    Light key{unit(Vec{-1.0, 1.2, 1.6}), 0.72};
    Light fill{unit(Vec{1.0, -0.4, 0.8}), 0.24};
    double specular = 0.45;  // highlight strength of the key light; the fill's scaled alike
    double shininess = 48.0;
};

// Lambert diffuse plus Phong specular of one light, for a unit normal n and
// a unit direction v toward the eye.
Color light_term(const Lighting& lighting, const Light& light, Color base, Vec n, Vec v);

// The colour of a surface point: ambient plus both lights.
Color shade(const Lighting& lighting, Color base, Vec n, Vec v);

// The same with each light seen in a share (0: in shadow, 1: fully lit) and
// the ambient light scaled by the share of open sky; all 1 is shade exactly.
struct Seen {
    double key = 1.0, fill = 1.0, ambient = 1.0;
};
Color shade_seen(const Lighting& lighting, Color base, Vec n, Vec v, const Seen& seen);

}  // namespace vexil::render
