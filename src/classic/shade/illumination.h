// Local illumination: ambient light plus, per light in use, a Lambert
// diffuse and a Phong specular term.  No shadows.
#pragma once

#include "scene/scene.h"
#include "scene/types.h"
#include "trace/trace.h"

namespace vexil {

// The cosines of one light at a surface point, from the unit normal, the
// unit vector toward the light and the unit vector toward the viewer: between
// the normal and the light (diffuse) and between the reflected light and the
// view (specular), both clamped at 0.
struct LightTerms {
    double cos_theta, cos_phi;
};
LightTerms light_terms(const Point& n, const Point& l, const Point& v);

// The unit vectors of a hit seen along a ray: the normal, and the view
// vector (toward the ray's origin), and the unit vector toward a light.
Point unit_normal(const Intersect& hit);
Point unit_view(const Ray& ray, const Intersect& hit);
Point unit_to_light(const Point& light, const Intersect& hit);

// The colour of the hit object at the hit, lit by the scene's lights in use.
Color get_local_cont(const SceneTables& scene, const Ray& ray, const Intersect& hit);

}  // namespace vexil
