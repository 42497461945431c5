// The scene frozen for the pixel loop, and the closest-hit search of its
// primary rays: what every primary ray shares is worked out once per picture,
// and the search reads it with the candidates of the pixel.
#pragma once

#include <cstdint>

#include "classic/cull/candidates.h"
#include "classic/scene/scene.h"
#include "classic/trace/bond_frame.h"
#include "classic/trace/trace.h"

namespace vexil {

// What the primary rays of the picture share, worked out once: they all
// start at the truncated viewer, so each sphere's offset from that origin
// and each bond's frame origin are the same for every pixel.
struct PrimaryAtom {
    Point oc;  // origin minus centre
    double c;  // oc . oc - radius^2
};

struct BondFrame {
    AxisTurns into_frame;   // screen space into the bond frame
    AxisTurns to_screen;    // and back
    Point bound_oc;         // origin minus bounding-sphere centre
    double bound_c;
    double ox, oy, oz;      // the primary origin in the bond frame, whole numbers
    double c;               // ox^2 + oz^2 - cyl_radius^2
};

struct PrimaryTables {
    std::array<PrimaryAtom, kMaxAtoms> atoms{};
    std::array<BondFrame, kMaxBonds> frames{};
};

// The scene frozen for the pixel loop: the prepared scene tables, the
// culling tables and the primary-ray tables, built once per picture and
// only read while the rows are rendered.
struct PreparedScene {
    const SceneTables& scene;
    double width, height;
    CullTables cull;
    PrimaryTables primary;
};

PrimaryTables build_primary_tables(const SceneTables& scene);
// The scene must stay unchanged while the result is in use.
PreparedScene freeze_scene(const SceneTables& scene, double width, double height);

// Per-ray scratch of one worker: the ray parameter of every object tested
// by the latest search (-1.0 for a miss) and the test counts.
struct RayScratch {
    std::array<double, kMaxObjects> t{};
    uint64_t sphere_tests = 0;    // atoms and bounding spheres
    uint64_t cylinder_tests = 0;
};

// The closest-hit search of a primary ray over the candidates of its pixel:
// the smallest positive t; of equal ones the highest object index.
Closest closest_primary_hit(const PreparedScene& p, const ObjectSet& candidates, const Ray& ray,
                            RayScratch& scratch);

// The hit point and outward normal of what the search chose.
Intersect get_intersect_info(const PreparedScene& p, const Ray& ray, const Closest& closest);

}  // namespace vexil
