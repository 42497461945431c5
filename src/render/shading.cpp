#include "render/shading.h"

#include <cmath>

#include "shade/illumination.h"

namespace vexil::render {

Rgb light_term(const Lighting& lighting, const Light& light, Rgb base, Vec n, Vec v) {
    // The classic command's cosines; a surface turned away from the light
    // gets neither its diffuse light nor a highlight.
    const LightTerms terms = light_terms(n, light.toward, v);
    if (!(terms.cos_theta > 0.0)) return {};
    const double diffuse = light.intensity * terms.cos_theta;
    const double highlight = terms.cos_phi > 0.0
                                 ? lighting.specular * light.intensity * std::pow(terms.cos_phi, lighting.shininess)
                                 : 0.0;
    return {diffuse * base.r + highlight, diffuse * base.g + highlight, diffuse * base.b + highlight};
}

Rgb shade(const Lighting& lighting, Rgb base, Vec n, Vec v) {
    const Rgb k = light_term(lighting, lighting.key, base, n, v);
    const Rgb f = light_term(lighting, lighting.fill, base, n, v);
    return {lighting.ambient * base.r + k.r + f.r, lighting.ambient * base.g + k.g + f.g,
            lighting.ambient * base.b + k.b + f.b};
}

}  // namespace vexil::render
