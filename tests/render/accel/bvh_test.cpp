// The tree answers every ray as the plain search over all primitives does,
// for any thread count it was built on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "base/roots.h"
#include "render/accel/bvh.h"
#include "render/accel/tracer.h"
#include "render/pipeline/picture.h"
#include "render/scene/camera.h"
#include "render/scene/scene.h"

namespace vexil::render {
namespace {

molecule::Molecule random_molecule(int atoms, unsigned seed) {
    molecule::Molecule m;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    const int elements[] = {1, 6, 7, 8, 16, 17, 26, 78};
    for (int i = 0; i < atoms; ++i)
        m.atoms.push_back({elements[static_cast<int>(next() * 8)], next() * 30, next() * 12, next() * 20});
    // Bonds between neighbours in the list, some long, some crossing.
    for (uint32_t i = 0; i + 1 < static_cast<uint32_t>(atoms); i += 2) m.bonds.push_back({i, i + 1});
    // Two atoms in one place, bonded: a stick of no length.
    m.atoms.push_back(m.atoms[0]);
    m.bonds.push_back({0, static_cast<uint32_t>(atoms)});
    return m;
}

bool plain_search(const Scene& s, const Ray& ray, Hit& hit) {
    double best = INFINITY;
    uint32_t best_prim = 0;
    for (uint32_t p = 0; p < s.primitives(); ++p) {
        double t;
        if (p < s.balls.size()) {
            const Ball& b = s.balls[p];
            t = ball_root(ray.o, ray.d, Vec{b.x, b.y, b.z}, b.r);
        } else {
            const uint32_t h = p - static_cast<uint32_t>(s.balls.size());
            const Stick& st = s.sticks[h >> 1];
            const Ball& from = s.balls[(h & 1) ? st.b : st.a];
            const double sign = (h & 1) ? -1.0 : 1.0;
            t = stick_root(ray.o, ray.d, Vec{from.x, from.y, from.z}, Vec{sign * st.ux, sign * st.uy, sign * st.uz},
                           st.half, s.bond_radius);
        }
        if (t > 0.0 && t < best) {
            best = t;
            best_prim = p;
        }
    }
    if (best == INFINITY) return false;
    hit.t = best;
    hit.prim = best_prim;
    return true;
}

TEST(Bvh, MeetsWhatThePlainSearchMeets) {
    for (const int atoms : {1, 3, 9, 400}) {
        const molecule::Molecule m = random_molecule(atoms, 17u + atoms);
        SceneSettings settings;
        settings.bond_radius = 0.3;
        const Scene s0 = build_scene(m, rotation_xyz(10, 20, 30), settings);
        for (const bool ortho : {false, true}) {
            const View framed = frame_view(s0.balls, 61, 47, 20, ortho, 1.0);
            // As framed, and with the eye moved to the origin (rays from
            // (0, 0, 0) take their own path through the box tests).
            for (const bool moved : {false, true}) {
                Scene s = s0;
                View v = framed;
                if (moved) move_eye_to_origin(s, v);
                for (const int threads : {1, 5}) {
                    const Bvh bvh = build_bvh(s, threads);
                    int hits = 0;
                    for (int y = 0; y < v.height; ++y)
                        for (int x = 0; x < v.width; ++x) {
                            const Ray ray = view_ray(v, x + 0.5, y + 0.5);
                            Hit a, b;
                            const bool ha = closest_hit(s, bvh, ray, a), hb = plain_search(s, ray, b);
                            ASSERT_EQ(ha, hb) << atoms << " atoms, pixel " << x << "," << y;
                            if (!ha) continue;
                            ++hits;
                            EXPECT_EQ(a.prim, b.prim);
                            EXPECT_EQ(a.t, b.t);
                        }
                    EXPECT_GT(hits, 0);
                }
            }
        }
    }
}

// Rays searched together, kPacket at a time or fewer, neighbours or not,
// each answered as on its own, whatever primitives they try first.
TEST(Bvh, RaysSearchedTogetherMeetWhatThePlainSearchMeets) {
    const molecule::Molecule m = random_molecule(400, 99u);
    SceneSettings settings;
    settings.bond_radius = 0.3;
    const Scene s0 = build_scene(m, rotation_xyz(40, 10, 70), settings);
    for (const bool ortho : {false, true}) {
        Scene s = s0;
        View v = frame_view(s0.balls, 53, 41, 20, ortho, 1.0);
        if (!ortho) move_eye_to_origin(s, v);
        const Bvh bvh = build_bvh(s, 3);
        std::vector<Ray> rays;
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) rays.push_back(view_ray(v, x + 0.5, y + 0.5));
        // Also rays from the far side of the picture next to each other,
        // running opposite ways across it.
        for (int k = 0; k < v.width * v.height; k += 7) rays.push_back(rays[rays.size() - 1 - k]);
        // Each ray's own hit, a neighbour's or any primitive as guesses.
        std::vector<uint32_t> own(rays.size(), kNoGuess);
        for (size_t k = 0; k < rays.size(); ++k) {
            Hit h;
            if (plain_search(s, rays[k], h)) own[k] = h.prim;
        }
        const auto guess = [&](int kind, size_t k) -> uint32_t {
            if (kind == 1) return own[k];
            if (kind == 2) return own[k > 0 ? k - 1 : k];
            return static_cast<uint32_t>(k * 7919 % s.primitives());
        };
        int hits = 0;
        for (const int count : {kPacket, 3, 1}) {
            for (size_t first = 0; first + count <= rays.size(); first += count) {
                Hit a[kPacket];
                bool found[kPacket];
                uint32_t guesses[kPacket];
                const int kind = static_cast<int>(first / count % 4);
                for (int r = 0; r < count; ++r) guesses[r] = guess(kind, first + r);
                closest_hits(s, bvh, &rays[first], count, a, found, kind == 0 ? nullptr : guesses);
                for (int r = 0; r < count; ++r) {
                    Hit b;
                    ASSERT_EQ(found[r], plain_search(s, rays[first + r], b)) << "ray " << first + r;
                    if (!found[r]) continue;
                    ++hits;
                    EXPECT_EQ(a[r].prim, b.prim);
                    EXPECT_EQ(a[r].t, b.t);
                }
            }
        }
        EXPECT_GT(hits, 100);
    }
}

TEST(Bvh, StaysShallowOnAtomsAtGrowingDistances) {
    // Each atom a tenth farther out than the one before: binned splits
    // could peel them off one at a time and make the tree a list.
    molecule::Molecule m;
    for (int i = 0; i < 400; ++i) m.atoms.push_back({6, std::pow(1.1, i), 0.0, 0.0});
    const Scene s = build_scene(m, Rotation{}, SceneSettings{});
    const Bvh bvh = build_bvh(s, 1);
    // The ray along the line meets the first atom only.
    Hit hit;
    ASSERT_TRUE(closest_hit(s, bvh, Ray{Vec{s.balls[0].x - 10, 0, 0}, Vec{1, 0, 0}}, hit));
    EXPECT_EQ(hit.prim, 0u);
    int depth = 0;
    std::function<void(uint32_t, int)> walk = [&](uint32_t at, int level) {
        depth = std::max(depth, level);
        for (const Child& c : bvh.nodes[at].child)
            if (c.count == 0) walk(at + c.index, level + 1);
    };
    walk(0, 1);
    EXPECT_LE(depth, 100);
}

}  // namespace
}  // namespace vexil::render
