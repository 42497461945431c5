// The tree answers every ray as the plain search over all primitives does,
// for any thread count it was built on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <span>
#include <vector>

#include "base/roots.h"
#include "render/accel/bvh.h"
#include "render/accel/tracer.h"
#include "render/accel/walk.h"
#include "render/pipeline/picture.h"
#include "render/scene/camera.h"
#include "render/scene/field.h"
#include "render/scene/primitives.h"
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
            if (c.count == 0 && !c.none()) walk(at + c.index, level + 1);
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

Scene every_kind(unsigned seed);

// Whether two trees are one: the same boxes, the same shape and the same
// primitives in each leaf, wherever their nodes stand in their arrays.
bool same_subtree(const Bvh& a, uint32_t at_a, const Bvh& b, uint32_t at_b) {
    const Node& x = a.nodes[at_a];
    const Node& y = b.nodes[at_b];
    if (std::memcmp(x.lo, y.lo, sizeof x.lo) != 0 || std::memcmp(x.hi, y.hi, sizeof x.hi) != 0) return false;
    for (int c = 0; c < kWidth; ++c) {
        const Child& p = x.child[c];
        const Child& q = y.child[c];
        if (p.count != q.count || p.none() != q.none()) return false;
        if (p.none()) continue;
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
    scenes.push_back(every_kind(4));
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


// A scene of every kind of primitive the tree holds, made straight: balls,
// half sticks (one of no length), cell edges, tubes with each kind of end,
// cones, faces and a field's bricks, at random around a box 12 Å wide.
Scene every_kind(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(-6.0, 6.0), unit(-1.0, 1.0), size(0.2, 1.2);
    const auto direction = [&] {
        for (;;) {
            const Vec d{unit(random), unit(random), unit(random)};
            const double l = std::sqrt(dot(d, d));
            if (l > 0.1 && l < 1.0) return Vec{d.x / l, d.y / l, d.z / l};
        }
    };
    Scene s;
    for (int i = 0; i < 120; ++i) {
        s.balls.push_back({at(random), at(random), at(random), 0.3 * size(random)});
        s.element.push_back(6);
    }
    for (uint32_t i = 0; i + 1 < 120; i += 3) {
        const Ball &a = s.balls[i], &b = s.balls[i + 1];
        const Vec d{b.x - a.x, b.y - a.y, b.z - a.z};
        const double l = std::sqrt(dot(d, d));
        s.sticks.push_back({i, i + 1, d.x / l, d.y / l, d.z / l, l / 2});
    }
    s.sticks.push_back({5, 5, 1.0, 0.0, 0.0, -1.0});
    s.edge_radius = 0.05;
    for (const Vec u : {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}}) s.edges.push_back({Vec{-6, -6, -6}, u, 12.0});
    for (uint32_t i = 0; i < 40; ++i) {
        const Ball& b = s.balls[i];
        s.tubes.push_back({Vec{b.x, b.y, b.z}, direction(), 2.0 * size(random), 0.1 * size(random), i,
                           static_cast<uint8_t>(i % 4), Paint::atom});
        s.cones.push_back({Vec{b.x, b.y, b.z}, direction(), size(random), 0.2 * size(random), i + 40});
    }
    for (uint32_t i = 0; i < 60; ++i) {
        const Vec a{at(random), at(random), at(random)};
        s.faces.push_back({a, a + 2.0 * direction(), a + 2.0 * direction(), i});
    }
    // A ball of radius 3 about (2, -1, 0) as a field's level.
    auto g = std::make_shared<volume::Grid>();
    g->n = {13, 13, 13};
    g->origin = {-4.0, -7.0, -6.0};
    g->step = {volume::Vec3{1.0, 0.0, 0.0}, volume::Vec3{0.0, 1.0, 0.0}, volume::Vec3{0.0, 0.0, 1.0}};
    for (uint64_t k = 0; k < 13; ++k)
        for (uint64_t j = 0; j < 13; ++j)
            for (uint64_t i = 0; i < 13; ++i) {
                const double x = -4.0 + i - 2.0, y = -7.0 + j + 1.0, z = -6.0 + k;
                g->values.push_back(static_cast<float>(std::sqrt(x * x + y * y + z * z)));
            }
    FieldSpec field;
    field.grid = std::move(g);
    field.levels = {IsoLevel{3.0, Color{0.2, 0.3, 0.6}}};
    add_field(s, field, Rotation{}, Vec{}, 2);
    return s;
}

// The nearest primitive of all, ties to the lowest number, by the tree's
// own test of each.
bool every_primitive(const Scene& s, const Ray& ray, Hit& hit) {
    double best = INFINITY;
    for (uint32_t p = 0; p < s.primitives(); ++p) {
        const double r = walk::primitive_root(s, p, ray);
        if (r > 0.0 && r < best) {
            best = r;
            hit.prim = p;
        }
    }
    hit.t = best;
    return best < INFINITY;
}

// Scenes of every kind: each primitive's shape through the leaves, copies
// and coincident atoms, and a molecule drawn as the command draws it.
std::vector<std::pair<const char*, Scene>> kinds_of_scene() {
    std::vector<std::pair<const char*, Scene>> scenes;
    scenes.emplace_back("every kind", every_kind(3));
    molecule::Molecule crowd = random_molecule(300, 21u);
    for (int i = 0; i < 200; ++i) crowd.atoms.push_back({8, 4.0, 4.0, 4.0});
    for (uint32_t i = 0; i < 100; ++i) crowd.bonds.push_back({300 + i, 7});
    scenes.emplace_back("copies", build_scene(crowd, rotation_xyz(5, 10, 15), SceneSettings{}));
    scenes.emplace_back("molecule", build_scene(random_molecule(2000, 8u), rotation_xyz(30, 0, 60), SceneSettings{}));
    return scenes;
}

// Every node reached once from the root and every entry of `prims` once
// from a leaf; each box, rounded to floats, holds the exact boxes of what
// lies below it; the sides a node lacks hold nothing.
TEST(Bvh, HoldsEachPrimitiveOnceInBoxesThatHoldIt) {
    for (const auto& scene : kinds_of_scene()) {
        // not a structured binding: the lambdas below capture these
        const std::string name = scene.first;
        const Scene& s = scene.second;
        const Bvh bvh = build_bvh(s, 4);
        std::map<uint32_t, int> reached;  // nodes stand in the array with room between them
        std::vector<int> listed(bvh.prims.size()), seen(s.primitives());
        const auto holds = [](const Node& n, int c, const Box& b) {
            for (int k = 0; k < 3; ++k)
                if (!(n.lo[k][c] <= b.lo[k] && b.hi[k] <= n.hi[k][c])) return false;
            return true;
        };
        std::function<void(uint32_t)> visit = [&](uint32_t at) {
            if (++reached[at] > 1) return;
            const Node& n = bvh.nodes[at];
            for (int c = 0; c < kWidth; ++c) {
                const Child& child = n.child[c];
                if (child.none()) {
                    for (int k = 0; k < 3; ++k) EXPECT_GT(n.lo[k][c], n.hi[k][c]) << name;
                    continue;
                }
                if (child.count == 0) {
                    const Node& below = bvh.nodes[at + child.index];
                    for (int d = 0; d < kWidth; ++d) {
                        if (below.child[d].none()) continue;
                        Box b;
                        for (int k = 0; k < 3; ++k) b.lo[k] = below.lo[k][d], b.hi[k] = below.hi[k][d];
                        EXPECT_TRUE(holds(n, c, b)) << name << ", node " << at;
                    }
                    visit(at + child.index);
                    continue;
                }
                for (uint32_t i = child.index; i < child.index + child.count; ++i) {
                    ++listed[i];
                    ++seen[bvh.prims[i]];
                    EXPECT_TRUE(holds(n, c, primitive_box(s, bvh.prims[i]))) << name << ", primitive " << bvh.prims[i];
                }
            }
        };
        visit(0);
        EXPECT_EQ(reached.size(), bvh.node_count) << name;
        EXPECT_TRUE(std::all_of(reached.begin(), reached.end(), [](const auto& r) { return r.second == 1; })) << name;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), 1), static_cast<long>(listed.size())) << name;
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int k) { return k > 1; }), 0) << name;
        if (name == "every kind") {
            // nothing is a copy there: all but the stick of no length's two halves
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(s.primitives()) - 2) << name;
            EXPECT_FALSE(s.bricks.empty());
        }
    }
}

// Rays from anywhere in any direction, along the axes and across them,
// from the origin itself, alone, four together or four that run different
// ways: the nearest hit of every primitive, and whether any lies before a
// limit.
TEST(Bvh, RandomRaysMeetWhatEveryPrimitiveMeets) {
    for (const auto& [name, s] : kinds_of_scene()) {
        const Bvh bvh = build_bvh(s, 3);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> at(-12.0, 12.0), unit(-1.0, 1.0);
        std::uniform_int_distribution<int> axis(0, 6);
        int hits = 0;
        for (int n = 0; n < 1500; ++n) {
            const Vec o = n % 5 == 0 ? Vec{} : Vec{at(random), at(random), at(random)};
            Ray rays[kPacket];
            for (int r = 0; r < kPacket; ++r) {
                Vec d{unit(random), unit(random), unit(random)};
                // along an axis, or in a plane of two
                const int a = axis(random);
                if (a < 3) (a == 0 ? d.y : a == 1 ? d.z : d.x) = 0.0;
                if (a == 0) d.z = 0.0;
                if (n % 3 == 1 && r > 0) d = rays[0].d + 0.01 * Vec{unit(random), unit(random), unit(random)};
                rays[r] = Ray{o, d};
                if (n % 4 == 3) {
                    // At a ball's centre along an axis: it is met where the
                    // ray enters its box.
                    const Ball& b = s.balls[(n * kPacket + r) % s.balls.size()];
                    Vec e{};
                    (r % 3 == 0 ? e.x : r % 3 == 1 ? e.y : e.z) = r < 2 ? 1.0 : -1.0;
                    rays[r] = Ray{Vec{b.x, b.y, b.z} + (1.0 + 10.0 * (unit(random) + 1.0)) * e, -1.0 * e};
                }
            }
            Hit together[kPacket];
            bool found[kPacket];
            const uint32_t guesses[kPacket] = {kNoGuess, static_cast<uint32_t>(n % s.primitives()), 0, kNoGuess};
            closest_hits(s, bvh, rays, kPacket, together, found, n % 2 ? guesses : nullptr);
            for (int r = 0; r < kPacket; ++r) {
                Hit want, alone;
                const bool met = every_primitive(s, rays[r], want);
                ASSERT_EQ(closest_hit(s, bvh, rays[r], alone), met) << name << ", ray " << n << "." << r;
                ASSERT_EQ(found[r], met) << name << ", ray " << n << "." << r;
                const double limit = met && n % 2 ? want.t * (r % 2 ? 1.0 : 1.5) : 20.0 * (r + 1);
                EXPECT_EQ(any_hit(s, bvh, rays[r], limit), met && want.t < limit) << name << ", ray " << n;
                if (!met) continue;
                ++hits;
                // A brick's crossing is found on the stretch of the ray up to
                // the nearest hit known when it is tested: the same crossing,
                // to the last bits.
                const double close = is_brick(s, want.prim) ? 1e-12 * want.t : 0.0;
                EXPECT_EQ(alone.prim, want.prim) << name << ", ray " << n << "." << r;
                EXPECT_NEAR(alone.t, want.t, close) << name << ", ray " << n << "." << r;
                EXPECT_EQ(together[r].prim, want.prim) << name << ", ray " << n << "." << r;
                EXPECT_NEAR(together[r].t, want.t, close) << name << ", ray " << n << "." << r;
            }
        }
        EXPECT_GT(hits, 1000) << name;
    }
}

}  // namespace
}  // namespace vexil::render
