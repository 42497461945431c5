// Rays against the surfaces of a field in one of its bricks (field.h): the
// trilinear interpolant met cell by cell, in the brick's cells the ray
// passes, nearest first.
#pragma once

#include <cstdint>

#include "base/color.h"
#include "base/vec.h"
#include "render/scene/scene.h"

namespace vexil::render {

// The first crossing of a level by the ray o + t d at t > after in brick
// `b` (its index in Scene::bricks), or -1.
// Crossings at or beyond `within` are not looked for.
double brick_root(const Scene& s, uint32_t b, Vec o, Vec d, double after, double within = INFINITY);

// The crossings at after < t < limit.
long brick_crossings(const Scene& s, uint32_t b, Vec o, Vec d, double after, double limit);

// The bounds of the brick in view space.
void brick_bounds(const Scene& s, uint32_t b, double lo[3], double hi[3]);

// The surface at point p of brick b met by a ray along d: its unit normal
// turned toward the ray's origin, and its colour.
void brick_surface(const Scene& s, uint32_t b, Vec p, Vec d, Vec& normal, Color& color);

// The field's value at view point p, interpolated (for the tests).
double field_value(const SceneField& f, Vec p);

}  // namespace vexil::render
