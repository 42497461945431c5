// Polyhedra's faces in the tree: the ray-triangle test leaves no gap
// between triangles that share an edge or a corner, the tree finds what the
// plain search over every primitive finds, and light passes a translucent
// face by its opacity.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/roots.h"
#include "render/accel/bvh.h"
#include "render/accel/tracer.h"
#include "render/accel/walk.h"
#include "render/scene/primitives.h"
#include "render/scene/scene.h"

namespace vexil::render {
namespace {

// An octahedron's eight faces around a ball at `c`, radius r, turned a
// little off the axes so that edges do not lie along them.
Scene octahedron(Vec c, double r, double opacity) {
    Scene s;
    s.balls.push_back({c.x, c.y, c.z, 0.3});
    s.element.push_back(22);
    const Rotation turn = [] {
        Rotation t;
        const double a = 0.3, b = 0.7;
        const double m[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
        const double n[3][3] = {{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                t.m[i][j] = 0;
                for (int k = 0; k < 3; ++k) t.m[i][j] += m[i][k] * n[k][j];
            }
        return t;
    }();
    Vec v[6];
    const Vec axes[6] = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    for (int k = 0; k < 6; ++k) v[k] = c + turn.apply(axes[k]);
    for (int x : {0, 1})
        for (int y : {2, 3})
            for (int z : {4, 5}) s.faces.push_back({v[x], v[y], v[z], 0});
    s.face_opacity = opacity;
    return s;
}

// Every ray aimed at a point on an edge or a corner shared by faces it
// crosses (not one it grazes at the outline) meets one of them.
TEST(Faces, NoRayPassesBetweenNeighbours) {
    // far from the rays' origins, where rounding is coarse next to the faces
    const Vec c{1000.1, -2000.2, 3000.3};
    const Scene s = octahedron(c, 2.0, 1.0);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0), around(-30.0, 30.0), small(-0.2, 0.2);
    auto meets = [&](Vec o, Vec d) {
        bool met = false;
        for (const Triangle& g : s.faces) met = met || triangle_root(o, d, g.a, g.b, g.c) > 0.0;
        return met;
    };
    auto normal = [&](const Triangle& f) {  // facing out
        const Vec n = cross(f.b - f.a, f.c - f.a);
        return dot(n, f.a - c) > 0.0 ? n : -1.0 * n;
    };
    auto same = [](Vec u, Vec v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
    int aimed = 0;
    for (const Triangle& f : s.faces)
        for (auto [p, q] : {std::pair{f.a, f.b}, std::pair{f.b, f.c}, std::pair{f.c, f.a}}) {
            const Triangle* other = nullptr;  // the face across the edge
            for (const Triangle& g : s.faces)
                for (auto [r, t] : {std::pair{g.a, g.b}, std::pair{g.b, g.c}, std::pair{g.c, g.a}})
                    if (&g != &f && ((same(r, q) && same(t, p)) || (same(r, p) && same(t, q)))) other = &g;
            ASSERT_NE(other, nullptr);
            for (int k = 0; k < 2000; ++k) {
                const Vec target = p + unit(random) * (q - p);
                const Vec o{around(random), around(random), around(random)};
                const Vec d = target - o;
                if ((dot(normal(f), d) > 0.0) != (dot(normal(*other), d) > 0.0)) continue;  // grazes the outline
                ++aimed;
                ASSERT_TRUE(meets(o, d)) << "a ray through an edge passed between the faces";
            }
        }
    EXPECT_GT(aimed, 10000);
    // each corner, from outside beyond it: all four faces there are crossed
    for (const Triangle& f : s.faces)
        for (int k = 0; k < 500; ++k) {
            const Vec o = c + 8.0 * (f.a - c) + Vec{small(random), small(random), small(random)};
            ASSERT_TRUE(meets(o, f.a - o)) << "a ray through a corner passed between the faces";
        }
    // and edge on, or from behind a face: met from either side, missed beside
    const Triangle& f = s.faces[0];
    const Vec mid = (1.0 / 3.0) * (f.a + f.b + f.c), n = cross(f.b - f.a, f.c - f.a);
    EXPECT_GT(triangle_root(mid + n, -1.0 * n, f.a, f.b, f.c), 0.0);
    EXPECT_GT(triangle_root(mid - n, n, f.a, f.b, f.c), 0.0);
    EXPECT_LT(triangle_root(mid + n + 10.0 * (f.b - f.a), -1.0 * n, f.a, f.b, f.c), 0.0);
}

// The tree's nearest hit is the plain search's over balls and faces, and a
// translucent face lets through 1 - opacity of the light, per face.
TEST(Faces, InTheTreeAndSeenThrough) {
    for (const double opacity : {1.0, 0.5}) {
        Scene s = octahedron({0, 0, -20}, 2.0, opacity);
        Scene other = octahedron({3, 1, -26}, 1.5, opacity);
        for (Triangle f : other.faces) {
            f.atom = 1;
            s.faces.push_back(f);
        }
        s.balls.push_back(other.balls[0]);
        s.element.push_back(8);
        for (const int threads : {1, 4}) {
            const Bvh bvh = build_bvh(s, threads);
            for (int y = -40; y <= 40; ++y)
                for (int x = -40; x <= 40; ++x) {
                    const Ray ray{{0, 0, 0}, {x / 200.0, y / 200.0, -1}};
                    double best = INFINITY;
                    uint32_t best_prim = 0;
                    for (uint32_t p = 0; p < s.primitives(); ++p) {
                        const double t = walk::primitive_root(s, p, ray);
                        if (t > 0.0 && t < best) best = t, best_prim = p;
                    }
                    Hit hit;
                    ASSERT_EQ(closest_hit(s, bvh, ray, hit), best < INFINITY);
                    if (best < INFINITY) {
                        EXPECT_EQ(hit.prim, best_prim);
                    }
                }
            // through the first octahedron's centre: two faces and the ball
            const Ray through{{0, 0, 0}, {0, 0, -1}};
            const Ray beside{{0, 0, 0}, {0.03, 0, -1}};  // beside the ball, through two faces
            EXPECT_EQ(transmission(s, bvh, through, 19.0), opacity < 1.0 ? 0.5 : 0.0);  // the near face alone
            EXPECT_EQ(transmission(s, bvh, through, 100.0), 0.0);                         // the ball is opaque
            const double two = transmission(s, bvh, beside, 100.0);
            EXPECT_EQ(two, opacity < 1.0 ? 0.25 : 0.0);
        }
    }
}

}  // namespace
}  // namespace vexil::render
