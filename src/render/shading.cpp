#include "render/shading.h"

#include <cmath>

namespace vexil::render {

Rgb light_term(const Lighting& lighting, const Light& light, Rgb base, Vec n, Vec v) {
    const double nl = dot(n, light.toward);
    if (!(nl > 0.0)) return {};
    const double diffuse = light.intensity * nl;
    // The light's mirror direction about the normal, against the view.
    const Vec r = (2.0 * nl) * n - light.toward;
    const double rv = dot(r, v);
    const double highlight =
        rv > 0.0 ? lighting.specular * light.intensity * std::pow(rv, lighting.shininess) : 0.0;
    return {diffuse * base.r + highlight, diffuse * base.g + highlight, diffuse * base.b + highlight};
}

Rgb shade(const Lighting& lighting, Rgb base, Vec n, Vec v) {
    const Rgb k = light_term(lighting, lighting.key, base, n, v);
    const Rgb f = light_term(lighting, lighting.fill, base, n, v);
    return {lighting.ambient * base.r + k.r + f.r, lighting.ambient * base.g + k.g + f.g,
            lighting.ambient * base.b + k.b + f.b};
}

}  // namespace vexil::render
