// The atom a surface's point takes its colour from: the one whose sphere
// is nearest, found on cells (and taken again for a point close to the
// last), as the search over every atom finds it; spheres far apart and
// points far outside too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/scene/field_atoms.h"

namespace vexil::render {
namespace {

uint32_t nearest_by_all(const std::vector<Sphere>& s, Vec p) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < s.size(); ++i)
        if (length(p - s[i].c) - s[i].r < length(p - s[best].c) - s[best].r) best = i;
    return best;
}

TEST(FieldAtoms, NearestSphereAsAllOfThemSay) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> place(0.0, 30.0), size(1.1, 2.4), out(-20.0, 50.0);
    for (const double spread : {1.0, 40.0}) {  // packed, and scattered far apart
        std::vector<Sphere> spheres;
        for (int i = 0; i < 2000; ++i)
            spheres.push_back({Vec{spread * place(random), place(random), place(random)}, size(random)});
        std::vector<uint32_t> atoms(spheres.size());
        for (uint32_t i = 0; i < atoms.size(); ++i) atoms[i] = i;
        const FieldAtoms field(spheres, atoms, {}, std::nullopt);
        for (int k = 0; k < 3000; ++k) {
            const Vec start{spread * out(random), out(random), out(random)};
            // A point, then a few steps from it, as a pixel's samples come:
            // each answer the same as looked for afresh.
            for (int step = 0; step < 6; ++step) {
                const Vec p = start + (0.07 * step) * Vec{1.0, 0.6, -0.3};
                const uint32_t want = nearest_by_all(spheres, p);
                const uint32_t got = field.nearest(p);
                // Equal scores may pick either; none nearer may be missed.
                ASSERT_EQ(length(p - spheres[got].c) - spheres[got].r, length(p - spheres[want].c) - spheres[want].r)
                    << "point " << k << " step " << step << " spread " << spread;
            }
        }
    }
}

}  // namespace
}  // namespace vexil::render
