// The two cosines of the Phong model for one light, shared by both
// commands' lighting.
#pragma once

#include "base/vec.h"

namespace vexil {

// From the unit normal, the unit vector toward the light and the unit vector
// toward the viewer: the cosine between the normal and the light (diffuse)
// and between the reflected light and the view (specular), both clamped at 0.
struct LightTerms {
    double cos_theta, cos_phi;
};
LightTerms light_terms(const Point& n, const Point& l, const Point& v);

}  // namespace vexil
