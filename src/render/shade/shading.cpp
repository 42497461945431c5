#include "render/shade/shading.h"

#include <cmath>

#include "base/phong.h"

namespace vexil::render {

Lighting picture_lighting(bool figure, bool gloss) {
    Lighting l;
    if (figure) {
        // The sky alone lights a carbon to more than a third of white, so a
        // shadow keeps a third of the light even under a white highlight;
        // the key takes what keeps a lone atom's mean brightness that of
        // the plain light.
        l.ambient = 0.6;
        l.key.intensity = 0.25;
        l.fill.intensity = 0.12;
    }
    if (gloss) {
        // A highlight 0.9 strong whatever the key's intensity: white at its
        // peak even on oxygen's red; the exponent makes it a small spot.
        l.specular = 0.9 / l.key.intensity;
        l.fill_specular = 0.0;
        l.shininess = 120.0;
    }
    return l;
}

Color light_term(const Lighting& lighting, const Light& light, double specular, Color base, Vec n, Vec v) {
    // The cosines of the classic lighting; a surface turned away from the
    // light gets neither its diffuse light nor a highlight.
    const LightTerms terms = light_terms(n, light.toward, v);
    if (!(terms.cos_theta > 0.0)) return {};
    const double diffuse = light.intensity * terms.cos_theta;
    const double highlight =
        terms.cos_phi > 0.0 ? specular * light.intensity * std::pow(terms.cos_phi, lighting.shininess) : 0.0;
    return {diffuse * base.r + highlight, diffuse * base.g + highlight, diffuse * base.b + highlight};
}

LightParts light_parts(const Lighting& lighting, Color base, Vec n, Vec v) {
    const double a = lighting.ambient;
    return {{a * base.r, a * base.g, a * base.b},
            light_term(lighting, lighting.key, lighting.specular, base, n, v),
            light_term(lighting, lighting.fill, lighting.fill_specular, base, n, v)};
}

Color shade(const Lighting& lighting, Color base, Vec n, Vec v) {
    const LightParts p = light_parts(lighting, base, n, v);
    return {p.sky.r + p.key.r + p.fill.r, p.sky.g + p.key.g + p.fill.g, p.sky.b + p.key.b + p.fill.b};
}

Color seen_light(const LightParts& p, double sky, double key) {
    return {p.sky.r * sky + p.key.r * key + p.fill.r, p.sky.g * sky + p.key.g * key + p.fill.g,
            p.sky.b * sky + p.key.b * key + p.fill.b};
}

}  // namespace vexil::render
