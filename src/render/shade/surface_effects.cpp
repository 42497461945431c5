#include "render/shade/surface_effects.h"

#include <cmath>

namespace vexil::render {

namespace {

// The share of a light seen from the point `from` (already off the surface);
// translucent atoms let part of it through.
double light_seen(const Scene& s, const Bvh& bvh, const SurfaceEffects& e, const EffectPatterns& patterns,
                  const Light& light, Vec from, shade::SampleKey key) {
    if (e.soft == 0) return transmission(s, bvh, Ray{from, light.toward}, INFINITY);
    const Vec centre = from + e.light_distance * light.toward;
    const shade::SampleStream stream(key);
    double open = 0.0;
    for (int i = 0; i < e.soft; ++i) {
        const Vec aim =
            shade::sphere_light_point(centre, e.light_size, from, patterns.light.point(static_cast<uint32_t>(i), stream));
        open += transmission(s, bvh, Ray{from, unit(aim - from)}, INFINITY);
    }
    return open / e.soft;
}

}  // namespace

Color surface_color(const Scene& s, const Lighting& lighting, const Ray& ray, const Hit& hit) {
    const Surface f = surface_at(s, ray, hit);
    return shade(lighting, f.base, f.normal, unit(-1.0 * ray.d));
}

Color effect_color(const Scene& s, const Bvh& bvh, const Lighting& lighting, const SurfaceEffects& e,
                 const EffectPatterns& patterns, const Ray& ray, const Hit& hit, Color background, uint32_t x,
                 uint32_t y, uint32_t sample) {
    const Surface f = surface_at(s, ray, hit);
    const Vec v = unit(-1.0 * ray.d);
    Seen seen;
    if (e.shadows || e.occlusion > 0) {
        const Vec from = shade::secondary_origin(f.p, f.normal, ray.d, e.scene_scale);
        if (e.shadows) {
            // Two lights share the pixel's stream of light points: each takes
            // its own sample numbers.
            const Light* lights[2] = {&lighting.key, &lighting.fill};
            double* shares[2] = {&seen.key, &seen.fill};
            for (uint32_t l = 0; l < 2; ++l) {
                if (!(dot(f.normal, lights[l]->toward) > 0.0)) continue;  // unlit anyway
                *shares[l] = light_seen(s, bvh, e, patterns, *lights[l], from,
                                        {x, y, sample * 2 + l, shade::Purpose::light});
            }
        }
        if (e.occlusion > 0) {
            // The hemisphere on the side the primary ray came from (the
            // inside of a stick seen through an open end faces the eye).
            const Vec n = dot(f.normal, ray.d) > 0.0 ? -1.0 * f.normal : f.normal;
            const shade::SampleStream stream({x, y, sample, shade::Purpose::occlusion});
            double open = 0.0;
            for (int i = 0; i < e.occlusion; ++i) {
                const Vec d = shade::cosine_hemisphere(n, patterns.occlusion.point(static_cast<uint32_t>(i), stream));
                open += transmission(s, bvh, Ray{from, d}, e.occlusion_distance);
            }
            seen.ambient = open / e.occlusion;
        }
    }
    const Color c = shade_seen(lighting, f.base, f.normal, v, seen);
    if (!(e.fog.amount > 0.0)) return c;
    return shade::apply_fog(e.fog, -f.p.z, c, background);
}

}  // namespace vexil::render
