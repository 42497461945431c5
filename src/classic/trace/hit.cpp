// The hit record: the truncated hit point and the outward normal of the
// atom or bond that the closest-hit search chose.
#include "classic/trace/prepared.h"

namespace vexil {

Intersect get_intersect_info(const PreparedScene& p, const Ray& ray, const Closest& closest) {
    const SceneTables& scene = p.scene;
    Intersect hit;
    const int16_t object = closest.object;
    hit.object = object;
    if (object == kNoObject) return hit;
    const double t = closest.t;
    hit.px = to_int16(ray.ox + t * ray.dx);
    hit.py = to_int16(ray.oy + t * ray.dy);
    hit.pz = to_int16(ray.oz + t * ray.dz);
    if (object < scene.num_spheres) {
        const Point* c = scene.sph_cptr[object];
        hit.nx = hit.px - c->x;
        hit.ny = hit.py - c->y;
        hit.nz = hit.pz - c->z;
    } else if (object >= kBondBase && object < kBondBase + scene.num_bonds) {
        // The normal in the bond frame points from the axis to the hit.
        const Point n = turn_xyz(p.primary.frames[object - kBondBase].to_screen,
                                 {closest.frame_x, 0.0, closest.frame_z});
        hit.nx = n.x;
        hit.ny = n.y;
        hit.nz = n.z;
    }
    return hit;
}

}  // namespace vexil
