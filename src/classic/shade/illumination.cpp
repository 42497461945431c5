/*
 * Computes the colour seen at a hit from an ambient share plus a diffuse and a specular share for
 * each light. The helpers build the unit vectors from the hit point, and get_local_cont sums the
 * lights with the object's colour, ks and n.
 */
#include "classic/shade/illumination.h"

#include <cmath>

namespace vexil {

Point unit_normal(const Intersect& hit) {
    return unit({hit.nx, hit.ny, hit.nz});
}

Point unit_view(const Ray& ray, const Intersect& hit) {
    // The view vector is a difference of 16-bit integers, formed in 16 bits.
    return unit({double(int16_t(ray.ox - hit.px)), double(int16_t(ray.oy - hit.py)),
                 double(int16_t(ray.oz - hit.pz))});
}

Point unit_to_light(const Point& light, const Intersect& hit) {
    return unit({light.x - hit.px, light.y - hit.py, light.z - hit.pz});
}

Color get_local_cont(const SceneTables& scene, const Ray& ray, const Intersect& hit) {
    const int k = hit.object;
    const Color* kd = scene.kd_ptr[k];
    const double ks = scene.ks[k], n = scene.n[k];
    const Point n_unit = unit_normal(hit), v_unit = unit_view(ray, hit);
    Color s = {0.0, 0.0, 0.0};
    for (int i = 0; i < scene.num_lights; ++i) {
        const LightTerms terms = light_terms(n_unit, unit_to_light(scene.light_s[i], hit), v_unit);
        const double ct = terms.cos_theta, cp = terms.cos_phi, f = scene.ff[i];
        const Color& li = scene.light_i[i];
        // No highlight where the specular cosine is 0, whatever the exponent.
        const double highlight = cp == 0.0 ? 0.0 : std::pow(cp, n);
        // The highlight takes the light's colour alone, while the diffuse part is tinted by the
        // object's.
        s.r = s.r + (ks * highlight + ct * kd->r) * (f * li.r);
        s.g = s.g + (ks * highlight + ct * kd->g) * (f * li.g);
        s.b = s.b + (ks * highlight + ct * kd->b) * (f * li.b);
    }
    // The sum is not clamped here: with kd 0.925, ambient 0.277, ks 0.9, both cosines 1 and one
    // white light of factor 0.44 it is 0.256 + 0.803 = 1.059.
    return {kd->r * scene.ambient_l.r + s.r, kd->g * scene.ambient_l.g + s.g,
            kd->b * scene.ambient_l.b + s.b};
}

}  // namespace vexil
