// Arrows of a per-atom vector (forces, spins, velocities): a shaft and a
// cone, exact primitives of the scene, from each atom's surface outward.
#pragma once

#include <vector>

#include "render/scene/scene.h"

namespace vexil::render {

// The shaft's radius, the head's radius and its length at most, Å; an
// arrow shorter than its head is a cone alone.
inline constexpr double kShaftRadius = 0.06, kHeadRadius = 0.14, kHeadLength = 0.35;
// With the scale automatic, the longest arrow is this long, Å.
inline constexpr double kLongestArrow = 1.5;

// The arrow of each atom i with a vector of nonzero length: `vectors[i]`
// (in the scene's turned frame) times `scale` Å per unit long, beginning on
// the ball's surface; a vector of zero length (or not finite) draws none.
void add_arrows(Scene& s, const std::vector<Vec>& vectors, double scale);

// The scale that makes the longest vector kLongestArrow long; 1 when every
// vector is of zero length.
double automatic_arrow_scale(const std::vector<Vec>& vectors);

}  // namespace vexil::render
