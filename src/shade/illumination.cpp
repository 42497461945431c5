/*
 * Lights a hit in two passes through the shared shade tables: get_costp stores one light's diffuse
 * and specular cosines, then get_intensities sums them with the material that trace.inted selects.
 * The light pointers start null, so load_light_pointers has to run before get_local_cont.
 */
#include "shade/illumination.h"

#include <cmath>

#include "scene/scene.h"
#include "shade/vector.h"

namespace vexil {

ShadeTables shade;

void load_light_pointers() {
    for (int i = 0; i < kMaxLights; ++i) {
        shade.light_sptr[i] = &scene.light_s[i];
        shade.light_iptr[i] = &scene.light_i[i];
    }
}

Color get_local_cont(Ray ray, Intersect hit) {
    for (int16_t i = 0; i < scene.num_lights; ++i) get_costp(i, shade.light_sptr[i], ray, hit);
    return get_intensities(scene.kd_ptr[trace.inted]);
}

void get_costp(int16_t i, const Point* light, Ray ray, Intersect hit) {
    Point l = {light->x - hit.px, light->y - hit.py, light->z - hit.pz};
    normalize(&l.x);
    // The hit record's normal is not of unit length: for an atom it is hit point minus centre.
    Point n = {hit.nx, hit.ny, hit.nz};
    normalize(&n.x);
    double cos_theta = dot(&n.x, &l.x);
    if (cos_theta < 0.0) cos_theta = 0.0;
    // Mirrors l about n: n = (0, 0, 1) and l = (0.6, 0, 0.8) give cos_theta 0.8 and r = (-0.6, 0,
    // 0.8).
    Point r = {2 * cos_theta * n.x - l.x, 2 * cos_theta * n.y - l.y, 2 * cos_theta * n.z - l.z};
    normalize(&r.x);
    // The view vector is a difference of 16-bit integers, formed in 16 bits.
    Point v = {double(int16_t(ray.ox - hit.px)), double(int16_t(ray.oy - hit.py)),
               double(int16_t(ray.oz - hit.pz))};
    normalize(&v.x);
    double cos_phi = dot(&r.x, &v.x);
    if (cos_phi < 0.0) cos_phi = 0.0;
    shade.cos_theta[i] = cos_theta;
    shade.cos_phi[i] = cos_phi;
}

// kd must belong to the object in trace.inted, whose ks and exponent are read here.
Color get_intensities(const Color* kd) {
    const int k = trace.inted;
    const double ks = scene.ks[k], n = scene.n[k];
    Color s = {0.0, 0.0, 0.0};
    for (int i = 0; i < scene.num_lights; ++i) {
        const double ct = shade.cos_theta[i], cp = shade.cos_phi[i], f = scene.ff[i];
        const Color& li = *shade.light_iptr[i];
        // No highlight where the specular cosine is 0, whatever the exponent.
        const double highlight = cp == 0.0 ? 0.0 : std::pow(cp, n);
        // The highlight is not multiplied by kd, so it takes the light's colour; f scales both
        // terms.
        s.r = s.r + (ks * highlight + ct * kd->r) * (f * li.r);
        s.g = s.g + (ks * highlight + ct * kd->g) * (f * li.g);
        s.b = s.b + (ks * highlight + ct * kd->b) * (f * li.b);
    }
    // The sum is not clamped, so bright lights can push a channel above 1.
    return {kd->r * scene.ambient_l.r + s.r, kd->g * scene.ambient_l.g + s.g,
            kd->b * scene.ambient_l.b + s.b};
}

}  // namespace vexil
