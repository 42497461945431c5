// What a hit adds to the plain shading on request: the key light's shadow
// (hard, or soft over a spherical light), the sky's occlusion and depth
// cueing.
#pragma once

#include "render/accel/tracer.h"
#include "render/scene/scene.h"
#include "render/shade/effects.h"
#include "render/shade/shading.h"

namespace vexil::render {

struct SurfaceEffects {
    // Shadows of the key light (the fill casts none, so a shadow keeps the
    // sky and the fill): one ray a sample, or with `soft` that many rays a
    // pixel shared among its samples, over a sphere of radius light_size
    // seen from every point at light_distance along the light's direction,
    // so the shadows fall as the hard ones do and only their edges soften.
    bool shadows = false;
    int soft = 0;
    double light_size = 0.0, light_distance = 1.0;
    int occlusion = 0;  // sky rays a pixel, shared among its samples (0: none)
    double occlusion_distance = 10.0;
    shade::Fog fog;            // depth: -z, the distance in front of the eye's plane
    double scene_scale = 0.0;  // for the offset of secondary rays

    bool any() const { return shadows || occlusion > 0 || fog.amount > 0.0; }
};

// The plainly shaded colour where the ray meets the primitive.
Color surface_color(const Scene& s, const Lighting& lighting, const Ray& ray, const Hit& hit);

}  // namespace vexil::render
