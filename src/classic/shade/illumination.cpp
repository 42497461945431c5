#include "shade/illumination.h"

#include <cmath>

#include "shade/vector.h"

namespace vexil {

Point unit_normal(const Intersect& hit) {
    Point n = {hit.nx, hit.ny, hit.nz};
    normalize(&n.x);
    return n;
}

Point unit_view(const Ray& ray, const Intersect& hit) {
    // The view vector is a difference of 16-bit integers, formed in 16 bits.
    Point v = {double(int16_t(ray.ox - hit.px)), double(int16_t(ray.oy - hit.py)),
               double(int16_t(ray.oz - hit.pz))};
    normalize(&v.x);
    return v;
}

Point unit_to_light(const Point& light, const Intersect& hit) {
    Point l = {light.x - hit.px, light.y - hit.py, light.z - hit.pz};
    normalize(&l.x);
    return l;
}

LightTerms light_terms(const Point& n, const Point& l, const Point& v) {
    double cos_theta = dot(&n.x, &l.x);
    if (cos_theta < 0.0) cos_theta = 0.0;
    Point r = {2 * cos_theta * n.x - l.x, 2 * cos_theta * n.y - l.y, 2 * cos_theta * n.z - l.z};
    normalize(&r.x);
    double cos_phi = dot(&r.x, &v.x);
    if (cos_phi < 0.0) cos_phi = 0.0;
    return {cos_theta, cos_phi};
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
        s.r = s.r + (ks * highlight + ct * kd->r) * (f * li.r);
        s.g = s.g + (ks * highlight + ct * kd->g) * (f * li.g);
        s.b = s.b + (ks * highlight + ct * kd->b) * (f * li.b);
    }
    return {kd->r * scene.ambient_l.r + s.r, kd->g * scene.ambient_l.g + s.g,
            kd->b * scene.ambient_l.b + s.b};
}

}  // namespace vexil
