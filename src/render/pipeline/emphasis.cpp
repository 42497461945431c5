/*
 * Works out one sample's colour and how much of it is covered. Without translucent atoms the first
 * hit decides alone; otherwise the layers along the ray are summed front to back, each weighted by
 * the light still let through.
 */
#include "render/pipeline/emphasis.h"

#include <vector>

#include "render/scene/primitives.h"

namespace vexil::render {

namespace {

// a (1 - f) + b f: b itself at f = 1.
Color blend(Color a, Color b, double f) {
    return {a.r * (1.0 - f) + b.r * f, a.g * (1.0 - f) + b.g * f, a.b * (1.0 - f) + b.b * f};
}

}  // namespace

Covered emphasised(const Scene& s, const Bvh& bvh, const Ray& ray, Hit hit, Color background,
                   const std::function<Color(const Hit&)>& shade_hit) {
    if (!s.translucent()) {
        const Color c = shade_hit(hit);
        return {set_back(s, hit.prim) ? blend(c, background, s.fade) : c, 1.0, hit.t};
    }
    Color sum;
    double through = 1.0;  // the share of light still coming from behind
    double solid_t = INFINITY;
    // Reused by later calls on the same thread, so `shade_hit` must not call emphasised() itself:
    // that would overwrite the list being walked.
    thread_local std::vector<Hit> layers;  // front to back, the first opaque one last
    layers_until_opaque(s, bvh, ray, layers);
    for (const Hit& h : layers) {
        hit = h;
        Color c = shade_hit(hit);
        const double opacity = opacity_of(s, hit.prim);
        const bool glass = opacity < 1.0;
        if (!glass && set_back(s, hit.prim)) c = blend(c, background, s.fade);
        if (!glass) solid_t = hit.t;
        // Opacity 0.25 before an opaque atom gives shares 0.25 and 0.75, leaving nothing to come
        // through.
        const double share = glass ? through * opacity : through;
        sum = {sum.r + share * c.r, sum.g + share * c.g, sum.b + share * c.b};
        through -= share;
        if (!(through >= kLeftUnseen)) break;
    }
    const double cover = 1.0 - through;
    if (!(cover > 0.0)) return {background, 0.0, solid_t};
    // Dividing undoes the weighting: one layer of opacity 0.25 returns its full colour with cover
    // 0.25.
    return {{sum.r / cover, sum.g / cover, sum.b / cover}, cover, solid_t};
}

}  // namespace vexil::render
