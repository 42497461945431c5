// The primary-ray tables and the closest-hit search of the primary rays.
#include "classic/trace/prepared.h"

namespace vexil {

// Repeats the origin-dependent steps of check_sphere_intersection and check_cyl_int, with the same
// truncation, so that a primary ray feeds the root tests the same numbers as those functions
// would.
PrimaryTables build_primary_tables(const SceneTables& scene) {
    PrimaryTables tables;
    const Point& v = scene.viewer;
    const Point origin = {double(to_int16(v.x)), double(to_int16(v.y)), double(to_int16(v.z))};
    // The direction stays zero because only the origin is turned here; closest_primary_hit turns
    // each ray's direction itself.
    const Ray primary = {to_int16(v.x), to_int16(v.y), to_int16(v.z), 0.0, 0.0, 0.0};
    for (int i = 0; i < scene.num_spheres; ++i) {
        const Point& c = *scene.sph_cptr[i];
        PrimaryAtom& p = tables.atoms[i];
        p.oc = {origin.x - c.x, origin.y - c.y, origin.z - c.z};
        p.c = dot(p.oc, p.oc) - scene.sph_radius[i] * scene.sph_radius[i];
    }
    for (int j = 0; j < scene.num_bonds; ++j) {
        const Bond& b = scene.bondarray[j];
        BondFrame& f = tables.frames[j];
        f.into_frame = into_frame_turns(b.angles);
        f.to_screen = to_screen_turns(b.angles);
        f.bound_oc = {origin.x - b.bound_center.x, origin.y - b.bound_center.y, origin.z - b.bound_center.z};
        f.bound_c = dot(f.bound_oc, f.bound_oc) - b.bound_radius * b.bound_radius;
        // The frame origin: translated, truncated, turned and truncated again.
        Point o = translate_point(origin, &b.start);
        Ray moved = primary;
        moved.ox = to_int16(o.x);
        moved.oy = to_int16(o.y);
        moved.oz = to_int16(o.z);
        const double neg[3] = {-b.angles[0], -b.angles[1], -b.angles[2]};
        Ray framed = rotate_ray_neg(moved, neg);
        f.ox = framed.ox;
        f.oy = framed.oy;
        f.oz = framed.oz;
        // Uses the truncated frame origin: with ox = 3, oz = 4 and a radius of 2 it is 9 + 16 - 4
        // = 21. It is negative when the origin lies inside the endless cylinder around the axis.
        f.c = f.ox * f.ox + f.oz * f.oz - scene.cyl_radius * scene.cyl_radius;
    }
    return tables;
}

// The result refers to the scene and does not copy it, so the scene must outlive it.
PreparedScene freeze_scene(const SceneTables& scene, double width, double height) {
    return {scene, width, height, build_culling(scene, width, height), build_primary_tables(scene)};
}

Closest closest_primary_hit(const PreparedScene& p, const ObjectSet& candidates, const Ray& ray,
                            RayScratch& scratch) {
    const SceneTables& scene = p.scene;
    const Point d = {ray.dx, ray.dy, ray.dz};
    // Shared by the sphere tests of this ray; the direction need not be of unit length.
    const double a = dot(d, d);
    uint64_t spheres = 0, cylinders = 0;
    Closest best;
    // Indices arrive in ascending order, which lets the later of two equal hits win: atoms 2 and 5
    // both at t = 40 leave atom 5.
    candidates.for_each([&](int o) {
        ++spheres;
        CylinderHit h;
        if (o < kBondBase) {
            const PrimaryAtom& atom = p.primary.atoms[o];
            h.t = sphere_root(a, dot(atom.oc, d), atom.c);
        } else {
            const int j = o - kBondBase;
            const BondFrame& f = p.primary.frames[j];
            // Only an outright miss of the bounding sphere skips the cylinder;
            // the primary origin is in the frame already, only the direction
            // is turned.
            if (sphere_root(a, dot(f.bound_oc, d), f.bound_c) != -1.0) {
                ++cylinders;
                const Point fd = turn_zyx(f.into_frame, d);
                h = cylinder_hit(scene.bondarray[j].length, f.ox, f.oy, f.oz, fd.x, fd.y, fd.z, f.c);
            }
        }
        // Only candidates are written, so other entries keep values from earlier searches; a
        // skipped cylinder leaves -1.0.
        scratch.t[o] = h.t;
        // Smallest positive t; of equal ones the highest object index.
        if (h.t > 0.0 && (best.object == kNoObject || h.t <= best.t)) best = {static_cast<int16_t>(o), h.t, h.x, h.z};
    });
    scratch.sphere_tests += spheres;
    scratch.cylinder_tests += cylinders;
    return best;
}

}  // namespace vexil
