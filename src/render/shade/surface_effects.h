// What a hit adds to the plain shading on request: shadows of the two
// lights (hard, or soft over a spherical light), ambient occlusion and
// depth cueing.  Every random number comes from the pixel and the sample,
// so a sample's colour does not depend on which thread renders it.
#pragma once

#include "render/accel/bvh.h"
#include "render/accel/tracer.h"
#include "render/scene/scene.h"
#include "render/shade/effects.h"
#include "render/shade/sampling.h"
#include "render/shade/shading.h"

namespace vexil::render {

struct SurfaceEffects {
    bool shadows = false;
    // Soft shadows: rays per light per sample (0: one hard shadow ray).  The
    // light is a sphere of radius light_size, seen from every point at
    // light_distance along the light's direction, so the shadows fall as
    // the hard ones do and only their edges soften.
    int soft = 0;
    double light_size = 0.0, light_distance = 1.0;
    int occlusion = 0;  // rays per sample (0: none)
    double occlusion_distance = 5.0;
    shade::Fog fog;       // depth: -z, the distance in front of the eye's plane
    double scene_scale = 0.0;  // for the offset of secondary rays

    bool any() const { return shadows || occlusion > 0 || fog.amount > 0.0; }
};

// The patterns of the soft shadows and the occlusion, built once per picture.
struct EffectPatterns {
    explicit EffectPatterns(const SurfaceEffects& e)
        : light(e.soft > 0 ? e.soft : 1), occlusion(e.occlusion > 0 ? e.occlusion : 1) {}
    shade::StratifiedPattern light, occlusion;
};

// The plainly shaded colour where the ray meets the primitive.
Color surface_color(const Scene& s, const Lighting& lighting, const Ray& ray, const Hit& hit);

// The colour of the hit of sample `sample` of pixel (x, y), with the effects.
Color effect_color(const Scene& s, const Bvh& bvh, const Lighting& lighting, const SurfaceEffects& e,
                 const EffectPatterns& patterns, const Ray& ray, const Hit& hit, Color background, uint32_t x,
                 uint32_t y, uint32_t sample);

}  // namespace vexil::render
