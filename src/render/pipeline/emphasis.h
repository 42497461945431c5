// A sample's colour where the scene sets atoms back behind a highlight:
// faded toward the background, or seen through.
#pragma once

#include <cmath>
#include <functional>

#include "render/accel/bvh.h"
#include "render/accel/tracer.h"
#include "render/scene/scene.h"

namespace vexil::render {

struct Covered {
    Color c;             // what the sample shows where it is covered
    double cover = 1.0;  // the share covered: below 1 where the ray passed translucent atoms alone
    double solid_t = INFINITY;  // along the ray to the first opaque surface met; none: INFINITY
};

// The ray met `hit` first.  A faded atom's shaded colour is blended toward
// the background by the scene's fade (1: the background itself).  A
// translucent atom adds its colour times the opacity and lets the ray go on
// to the next primitive, and so on, front to back, until an opaque one, the
// last met, or until less than kLeftUnseen of the light would come through.
// `shade_hit` is the shaded colour of a hit.
inline constexpr double kLeftUnseen = 1.0 / 1024.0;
Covered emphasised(const Scene& s, const Bvh& bvh, const Ray& ray, Hit hit, Color background,
                   const std::function<Color(const Hit&)>& shade_hit);

}  // namespace vexil::render
