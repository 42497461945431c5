/*
 * Finds the surface's base colour and normal at the hit, then shades it toward the ray's origin.
 */
#include "render/shade/surface_effects.h"

namespace vexil::render {

Color surface_color(const Scene& s, const Lighting& lighting, const Ray& ray, const Hit& hit) {
    const Surface f = surface_at(s, ray, hit);
    return shade(lighting, f.base, f.normal, unit(-1.0 * ray.d));
}

}  // namespace vexil::render
