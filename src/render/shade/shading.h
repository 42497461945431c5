// The lighting of the modern front end: an even light from every side (the
// sky), a key light above left in front of the molecule, a weaker fill from
// the lower right, Phong highlights.  Directions are in view space (x right,
// y up, z toward the eye).
#pragma once

#include "base/vec.h"
#include "render/scene/scene.h"

namespace vexil::render {

struct Light {
    Vec toward;        // unit direction to the light
    double intensity;  // of white light
};

struct Lighting {
    // The even light; with occlusion, the sky whose visibility its rays measure.
    double ambient = 0.28;
    Light key{unit(Vec{-1.0, 1.2, 1.6}), 0.72};
    Light fill{unit(Vec{1.0, -0.4, 0.8}), 0.24};
    // Highlight strength of each light as a share of its intensity, and
    // their Phong exponent.
    double specular = 0.45;
    double fill_specular = 0.45;
    double shininess = 48.0;
};

// The lights of a picture.  Plain: the lighting above.  With shadows or
// occlusion (`figure`) more of the light comes from the sky and less from
// the key: a point in a shadow or a cleft keeps a third of its light or
// more, and an atom with open sky all round is as bright on average as in
// the plain light.  Glossy: a crisp white highlight of the key light and
// none of the fill.
Lighting picture_lighting(bool figure, bool gloss);

// Lambert diffuse plus Phong specular of one light with the given highlight
// strength, for a unit normal n and a unit direction v toward the eye.
Color light_term(const Lighting& lighting, const Light& light, double specular, Color base, Vec n, Vec v);

// A point's light in its three parts, which shadows and occlusion scale
// apart: the sky, the key light (with its highlight), the fill.
struct LightParts {
    Color sky, key, fill;
};
LightParts light_parts(const Lighting& lighting, Color base, Vec n, Vec v);

// The colour of a surface point: the sum of its parts, all seen.
Color shade(const Lighting& lighting, Color base, Vec n, Vec v);

// The parts seen in the shares given (sky: open sky, key: the key light
// seen; 1 each is shade exactly); the fill is never shadowed.
Color seen_light(const LightParts& parts, double sky, double key);

}  // namespace vexil::render
