// Primary rays, the trace and the closest-hit search.
#include "cull/quadrants.h"
#include "scene/scene.h"
#include "shade/illumination.h"
#include "shade/vector.h"
#include "trace/trace.h"

namespace vexil {

TraceScratch trace;

Ray get_ray(int16_t x, int16_t y, int16_t z) {
    const Point& v = scene.viewer;
    Ray ray;
    ray.ox = to_int16(v.x);
    ray.oy = to_int16(v.y);
    ray.oz = to_int16(v.z);
    Point d = {x - v.x, y - v.y, z - v.z};
    normalize(&d.x);
    ray.dx = d.x;
    ray.dy = d.y;
    ray.dz = d.z;
    return ray;
}

Intersect get_closest_intersection(Ray ray) {
    for (int i = 0; i < scene.num_spheres; ++i) {
        quads.quad = scene.spherray[i].quads;
        trace.t[i] = check_quad_trace() == 1
                         ? check_sphere_intersection(scene.sph_cptr[i], scene.sph_radius[i], ray)
                         : -1.0;
    }
    for (int j = 0; j < scene.num_bonds; ++j) {
        const Bond& b = scene.bondarray[j];
        quads.quad = b.quads;
        double t = -1.0;
        if (check_quad_trace() == 1 &&
            check_sphere_intersection(&b.bound_center, b.bound_radius, ray) != -1.0)
            t = check_cyl_int(ray, static_cast<int16_t>(j));
        trace.t[kBondBase + j] = t;
    }
    // Smallest positive t; of equal ones the highest object index.  Atom
    // slots from num_spheres up hold no object and are skipped.
    const int ranges[2][2] = {{0, scene.num_spheres}, {kBondBase, kBondBase + scene.num_bonds}};
    double bound = 0.0;
    for (const auto& range : ranges)
        for (int k = range[0]; k < range[1]; ++k)
            if (trace.t[k] > 0.0) bound = trace.t[k];
    int16_t object = kNoObject;
    if (bound > 0.0) {
        for (const auto& range : ranges) {
            for (int k = range[0]; k < range[1]; ++k) {
                double e = trace.t[k];
                if (e > 0.0 && e <= bound) {
                    bound = e;
                    object = static_cast<int16_t>(k);
                }
            }
        }
    }
    return get_intersect_info(ray, object);
}

Color ray_trace(Ray ray, int16_t /*depth*/) {
    Intersect hit = get_closest_intersection(ray);
    if (hit.object == kNoObject) {
        trace.inted = kNoObject;
        return scene.background;
    }
    trace.inted = hit.object;
    return get_local_cont(ray, hit);
}

}  // namespace vexil
