#include "render/shade/shading.h"

#include <cmath>

#include "base/phong.h"

namespace vexil::render {

Color light_term(const Lighting& lighting, const Light& light, Color base, Vec n, Vec v) {
    // The cosines of the classic lighting; a surface turned away from the
    // light gets neither its diffuse light nor a highlight.
    const LightTerms terms = light_terms(n, light.toward, v);
    if (!(terms.cos_theta > 0.0)) return {};
    const double diffuse = light.intensity * terms.cos_theta;
    const double highlight = terms.cos_phi > 0.0
                                 ? lighting.specular * light.intensity * std::pow(terms.cos_phi, lighting.shininess)
                                 : 0.0;
    return {diffuse * base.r + highlight, diffuse * base.g + highlight, diffuse * base.b + highlight};
}

Color shade(const Lighting& lighting, Color base, Vec n, Vec v) { return shade_seen(lighting, base, n, v, Seen{}); }

Color shade_seen(const Lighting& lighting, Color base, Vec n, Vec v, const Seen& seen) {
    // Scaling by 1 is exact, so a picture without shadows or occlusion is
    // the same as before they existed.
    const Color k = light_term(lighting, lighting.key, base, n, v);
    const Color f = light_term(lighting, lighting.fill, base, n, v);
    const double ambient = lighting.ambient * seen.ambient;
    return {ambient * base.r + seen.key * k.r + seen.fill * f.r, ambient * base.g + seen.key * k.g + seen.fill * f.g,
            ambient * base.b + seen.key * k.b + seen.fill * f.b};
}

}  // namespace vexil::render
