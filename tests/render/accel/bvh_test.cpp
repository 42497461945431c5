// The tree answers every ray as the plain search over all primitives does,
// for any thread count it was built on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>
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

// The plain search over every primitive, numbered as the tree numbers
// them (the balls, then two half sticks per bond, the half from atom a
// first), with the sticks made here from the atoms and the bonds alone:
// `centred` holds the atoms as build_scene places them before the eye is
// moved (the sticks' axes are taken there, in the scene's own order of
// operations), `s` where the rays meet them.
struct Oracle {
    const Scene& s;
    std::span<const Ball> centred;
    const std::vector<molecule::Bond>& bonds;
    double bond_radius;

    double root(uint32_t p, const Ray& ray) const {
        const uint32_t n = static_cast<uint32_t>(s.balls.size());
        if (p < n) {
            const Ball& b = s.balls[p];
            return ball_root(ray.o, ray.d, Vec{b.x, b.y, b.z}, b.r);
        }
        const molecule::Bond& bond = bonds[(p - n) / 2];
        const bool from_b = (p - n) % 2 == 1;
        const Ball& a = centred[bond.a];
        const Ball& b = centred[bond.b];
        const Vec d{b.x - a.x, b.y - a.y, b.z - a.z};
        const double length = std::sqrt(dot(d, d));
        if (!(length > 0.0)) return -1.0;
        const Vec u{d.x / length, d.y / length, d.z / length};
        const Ball& from = s.balls[from_b ? bond.b : bond.a];
        return stick_root(ray.o, ray.d, Vec{from.x, from.y, from.z}, from_b ? -1.0 * u : u, length / 2.0,
                          bond_radius);
    }

    bool search(const Ray& ray, Hit& hit) const {
        double best = INFINITY;
        uint32_t best_prim = 0;
        const uint32_t count = static_cast<uint32_t>(s.balls.size() + 2 * bonds.size());
        for (uint32_t p = 0; p < count; ++p) {
            const double t = root(p, ray);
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
};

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
                const Oracle oracle{s, s0.balls, m.bonds, settings.bond_radius};
                for (const int threads : {1, 5}) {
                    const Bvh bvh = build_bvh(s, threads);
                    int hits = 0;
                    for (int y = 0; y < v.height; ++y)
                        for (int x = 0; x < v.width; ++x) {
                            const Ray ray = view_ray(v, x + 0.5, y + 0.5);
                            Hit a, b;
                            const bool ha = closest_hit(s, bvh, ray, a), hb = oracle.search(ray, b);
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
        const Oracle oracle{s, s0.balls, m.bonds, settings.bond_radius};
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
            if (oracle.search(rays[k], h)) own[k] = h.prim;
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
                    ASSERT_EQ(found[r], oracle.search(rays[first + r], b)) << "ray " << first + r;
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

// Balls made straight into a scene, past the renderer's bound on its
// input: the tree alone.
Scene balls_scene(const std::vector<Ball>& balls) {
    Scene s;
    s.balls.assign(balls.begin(), balls.end());
    s.element.assign(balls.size(), 6);
    return s;
}

// The tree is built and answers as the plain search does whatever the box
// of the scene: spread beyond a float's range, by less than a float's
// smallest normal, or all at one point far out.
TEST(Bvh, BinsAnyFiniteBox) {
    struct Case {
        const char* name;
        double offset, spacing, radius;
    };
    const Case cases[] = {
        {"beyond the floats", 0.0, 3e37, 1e36},
        {"far beyond the floats", 0.0, 1e141, 1e140},
        {"below the floats' normals", 0.0, 1e-44, 1e-45},
        {"just above a float's range", 0.0, 1e-39, 1e-40},
        {"one point far out", 1e30, 1e-3, 1.0},
    };
    for (const Case& c : cases) {
        std::vector<Ball> balls;
        for (int i = 0; i < 64; ++i)
            balls.push_back({c.offset + c.spacing * (i - 32), c.spacing * (i % 3), c.spacing * (i % 5), c.radius});
        const Scene s = balls_scene(balls);
        const std::vector<molecule::Bond> none;
        const Oracle oracle{s, s.balls, none, 0.0};
        for (const int threads : {1, 4}) {
            const Bvh bvh = build_bvh(s, threads);
            int hits = 0;
            for (size_t i = 0; i < balls.size(); ++i)
                for (const double dx : {0.0, 0.5 * c.radius, 0.5 * c.spacing}) {
                    const Ray ray{Vec{balls[i].x + dx, balls[i].y, balls[i].z + 4.0 * c.radius}, Vec{0.0, 0.0, -1.0}};
                    Hit a, b;
                    const bool ha = closest_hit(s, bvh, ray, a), hb = oracle.search(ray, b);
                    ASSERT_EQ(ha, hb) << c.name << ", ball " << i;
                    if (!ha) continue;
                    ++hits;
                    EXPECT_EQ(a.prim, b.prim) << c.name << ", ball " << i;
                    EXPECT_EQ(a.t, b.t) << c.name << ", ball " << i;
                }
            EXPECT_GT(hits, 64) << c.name;
        }
    }
}

// Atoms in one place cost a ray what one of each shape among them costs,
// however many copies there are: the copies' balls, and the sticks from the
// copies to an atom beside them and back, are copies too.  The lowest
// numbered primitive still wins.
TEST(Bvh, CoincidentAtomsCostOneOfEachShape) {
    struct Case {
        const char* name;
        std::vector<int> elements;  // of the copies, in turn
        bool bonded;                // each copy to one atom beside them
        uint64_t most_tests;        // per ray
    };
    const Case cases[] = {
        {"one element", {6}, false, 1},
        {"three elements", {8, 6, 7}, false, 3},
        {"bonded to a neighbour", {6, 8}, true, 6},
    };
    for (const Case& c : cases) {
        WalkCount cost[2];
        for (const int copies : {100, 5000}) {
            molecule::Molecule m;
            for (int i = 0; i < copies; ++i) m.atoms.push_back({c.elements[i % c.elements.size()], 1.0, 2.0, 3.0});
            if (c.bonded) {
                m.atoms.push_back({1, 2.2, 2.0, 3.0});
                for (uint32_t i = 0; i < static_cast<uint32_t>(copies); ++i)
                    m.bonds.push_back({i, static_cast<uint32_t>(copies)});
            }
            SceneSettings settings;
            const Scene s = build_scene(m, Rotation{}, settings);
            const Oracle oracle{s, s.balls, m.bonds, settings.bond_radius};
            const Bvh bvh = build_bvh(s, 3);
            WalkCount& count = cost[copies == 5000];
            int hits = 0;
            for (int y = -6; y <= 6; ++y)
                for (int x = -6; x <= 16; ++x) {
                    const Ray ray{Vec{0.1 * x, 0.1 * y, 10.0}, Vec{0.0, 0.0, -1.0}};
                    WalkCount one;
                    Hit a, b;
                    const bool ha = closest_hit(s, bvh, ray, a, one), hb = oracle.search(ray, b);
                    ASSERT_EQ(ha, hb) << c.name << ", ray " << x << "," << y;
                    EXPECT_LE(one.tests, c.most_tests) << c.name << ", ray " << x << "," << y;
                    EXPECT_TRUE(any_hit(s, bvh, ray, INFINITY, one) == ha);
                    count.nodes += one.nodes;
                    count.tests += one.tests;
                    if (!ha) continue;
                    ++hits;
                    EXPECT_EQ(a.prim, b.prim) << c.name << ", ray " << x << "," << y;
                    EXPECT_EQ(a.t, b.t) << c.name << ", ray " << x << "," << y;
                }
            EXPECT_GT(hits, 20) << c.name;
        }
        EXPECT_EQ(cost[0].nodes, cost[1].nodes) << c.name;
        EXPECT_EQ(cost[0].tests, cost[1].tests) << c.name;
    }
}

// Whether two trees are one: the same boxes, the same shape and the same
// primitives in each leaf, wherever their nodes stand in their arrays.
bool same_subtree(const Bvh& a, uint32_t at_a, const Bvh& b, uint32_t at_b) {
    const Node& x = a.nodes[at_a];
    const Node& y = b.nodes[at_b];
    if (std::memcmp(x.lo, y.lo, sizeof x.lo) != 0 || std::memcmp(x.hi, y.hi, sizeof x.hi) != 0) return false;
    for (int c = 0; c < 2; ++c) {
        const Child& p = x.child[c];
        const Child& q = y.child[c];
        if (p.count != q.count) return false;
        if (p.count == 0) {
            if (!same_subtree(a, at_a + p.index, b, at_b + q.index)) return false;
        } else if (!std::equal(a.prims.begin() + p.index, a.prims.begin() + p.index + p.count,
                               b.prims.begin() + q.index)) {
            return false;
        }
    }
    return true;
}

TEST(Bvh, IsTheSameTreeOnAnyThreadCount) {
    std::vector<Scene> scenes;
    scenes.push_back(build_scene(random_molecule(3000, 5u), rotation_xyz(10, 20, 30), SceneSettings{}));
    // Crowds of copies and of near copies among spread atoms: copies are
    // left out the same way by the levels built together and by those built
    // apart.
    molecule::Molecule crowd = random_molecule(2000, 9u);
    for (int i = 0; i < 3000; ++i) crowd.atoms.push_back({6, 5.0, 5.0, 5.0 + (i % 2) * 1e-12});
    for (uint32_t i = 0; i < 300; ++i) crowd.bonds.push_back({i, 2000 + 7 * i});
    scenes.push_back(build_scene(crowd, Rotation{}, SceneSettings{}));
    // Two crowds alone, each a range of its own right below the root.
    molecule::Molecule two;
    for (int i = 0; i < 4000; ++i) two.atoms.push_back({i % 3 ? 6 : 8, 50.0 * (i % 2), 0.0, (i % 4 < 2) * 1e-12});
    two.atoms.push_back({1, 1.0, 0.0, 0.0});
    for (uint32_t i = 0; i < 400; ++i) two.bonds.push_back({i, 4000});
    scenes.push_back(build_scene(two, Rotation{}, SceneSettings{}));
    for (const Scene& s : scenes) {
        const Bvh one = build_bvh(s, 1);
        for (const int threads : {2, 7, 16}) {
            const Bvh many = build_bvh(s, threads);
            EXPECT_EQ(one.node_count, many.node_count) << threads << " threads";
            EXPECT_EQ(one.prims.size(), many.prims.size()) << threads << " threads";
            EXPECT_TRUE(same_subtree(one, 0, many, 0)) << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace vexil::render
