// Local illumination: ambient light plus, per light in use, a Lambert
// diffuse and a Phong specular term.  No shadows.
#pragma once

#include "base/phong.h"
#include "classic/scene/scene.h"
#include "classic/scene/types.h"
#include "classic/trace/trace.h"

namespace vexil {

// The unit vectors of a hit seen along a ray: the normal, and the view
// vector (toward the ray's origin), and the unit vector toward a light.
Point unit_normal(const Intersect& hit);
Point unit_view(const Ray& ray, const Intersect& hit);
Point unit_to_light(const Point& light, const Intersect& hit);

// The colour of the hit object at the hit, lit by the scene's lights in use.
Color get_local_cont(const SceneTables& scene, const Ray& ray, const Intersect& hit);

}  // namespace vexil
