// The hit record: the truncated hit point and the outward normal of the
// atom or bond that the closest-hit search chose.
#include "scene/scene.h"
#include "trace/trace.h"

namespace vexil {

Intersect get_intersect_info(Ray ray, int16_t object) {
    Intersect hit;
    hit.object = object;
    if (object == kNoObject) return hit;
    const double t = trace.t[object];
    hit.px = to_int16(ray.ox + t * ray.dx);
    hit.py = to_int16(ray.oy + t * ray.dy);
    hit.pz = to_int16(ray.oz + t * ray.dz);
    if (object < scene.num_spheres) {
        const Point* c = scene.sph_cptr[object];
        hit.nx = hit.px - c->x;
        hit.ny = hit.py - c->y;
        hit.nz = hit.pz - c->z;
    } else if (object >= kBondBase && object < kBondBase + scene.num_bonds) {
        const int k = object - kBondBase;
        const Bond& bond = scene.bondarray[k];
        if (trace.primary_ready) {
            // rotate_ray with the bond's matrices worked out beforehand.
            double d[4] = {bond.hit_x, 0.0, bond.hit_z, 1.0};
            for (const double* m : trace.frames[k].to_screen) do_ctm(d, m);
            hit.nx = d[0];
            hit.ny = d[1];
            hit.nz = d[2];
        } else {
            Ray normal = rotate_ray({0, 0, 0, bond.hit_x, 0.0, bond.hit_z}, bond.angles.data());
            hit.nx = normal.dx;
            hit.ny = normal.dy;
            hit.nz = normal.dz;
        }
    }
    return hit;
}

}  // namespace vexil
