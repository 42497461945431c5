// Isosurfaces traced from a grid: the crossing found is a root of the
// interpolant itself and lies on the analytic surface the grid samples;
// a closed surface has no gap; translucent layers come in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "base/threads.h"
#include "render/accel/bvh.h"
#include "render/accel/tracer.h"
#include "render/scene/field.h"
#include "render/scene/field_trace.h"
#include "render/scene/primitives.h"
#include "render/scene/scene.h"

namespace vexil::render {
namespace {

// f sampled on a box of points from lo to hi, `step` apart; a small tilt
// of the axes keeps the grid's planes off the rays' lattice.
std::shared_ptr<volume::Grid> sampled(const std::function<double(Vec)>& f, Vec lo, Vec hi, double step, bool tilt) {
    auto g = std::make_shared<volume::Grid>();
    const auto count = [&](double a, double b) { return static_cast<uint32_t>(std::lround((b - a) / step)) + 1; };
    g->n = {count(lo.x, hi.x), count(lo.y, hi.y), count(lo.z, hi.z)};
    g->origin = {lo.x, lo.y, lo.z};
    g->step = {volume::Vec3{step, tilt ? 0.01 * step : 0.0, 0.0}, volume::Vec3{0.0, step, 0.0},
               volume::Vec3{tilt ? -0.02 * step : 0.0, 0.0, step}};
    g->values.resize(g->points());
    for (uint64_t k = 0; k < g->n[2]; ++k)
        for (uint64_t j = 0; j < g->n[1]; ++j)
            for (uint64_t i = 0; i < g->n[0]; ++i) {
                const Vec p{g->origin[0] + i * g->step[0][0] + k * g->step[2][0],
                            g->origin[1] + i * g->step[0][1] + j * step, g->origin[2] + k * step};
                g->values[g->index(i, j, k)] = static_cast<float>(f(p));
            }
    return g;
}

struct Traced {
    Scene scene;
    Bvh bvh;
};

Traced traced(std::shared_ptr<volume::Grid> g, std::vector<IsoLevel> levels, double opacity = 1.0) {
    Traced t;
    FieldSpec params;
    params.grid = std::move(g);
    params.levels = std::move(levels);
    params.opacity = opacity;
    add_field(t.scene, params, Rotation{}, Vec{}, 2);
    t.bvh = build_bvh(t.scene, 2);
    return t;
}

double radius(Vec p) { return std::sqrt(dot(p, p)); }
// Hydrogen's 2p_z orbital, unnormalised, in bohr-sized units.
double p_orbital(Vec p) { return p.z * std::exp(-radius(p) / 2.0); }
Vec p_gradient(Vec p) {
    const double r = radius(p), e = std::exp(-r / 2.0);
    return Vec{-p.z * p.x / (2.0 * r) * e, -p.z * p.y / (2.0 * r) * e, e - p.z * p.z / (2.0 * r) * e};
}

TEST(FieldRoots, OnTheInterpolantAndTheAnalyticSurface) {
    struct Case {
        const char* name;
        std::function<double(Vec)> f;
        std::function<Vec(Vec)> gradient;
        double level, half, step;
        Vec lo, hi;     // the grid's box
        double within;  // of a cell: how near the interpolant comes to the surface it samples
    };
    // The orbital's lobe on a grid of its own side: the nucleus's cusp,
    // which no grid interpolates to a hundredth of a cell, left outside.
    const Case cases[] = {
        {"sphere", radius, [](Vec p) { return unit(p); }, 1.5, 2.0, 0.04, {-2, -2, -2}, {2, 2, 2}, 0.01},
        {"2p", p_orbital, p_gradient, 0.5, 6.0, 0.04, {-3.5, -3.5, 0.4}, {3.5, 3.5, 5.5}, 0.015},
        {"2p negative", p_orbital, p_gradient, -0.5, 6.0, 0.04, {-3.5, -3.5, -5.5}, {3.5, 3.5, -0.4}, 0.015},
    };
    for (const Case& c : cases) {
        const Traced t = traced(sampled(c.f, c.lo, c.hi, c.step, true), {{c.level, Color{}}});
        const SceneField& field = t.scene.fields[0];
        int met = 0;
        for (int a = 0; a < 40; ++a)
            for (int b = 0; b < 20; ++b) {
                // Rays from far out toward points near the middle.
                const double th = 0.157 * a, ph = 0.05 + 0.155 * b;
                const Vec from{3.0 * c.half * std::sin(ph) * std::cos(th), 3.0 * c.half * std::sin(ph) * std::sin(th),
                               3.0 * c.half * std::cos(ph)};
                const Vec aim{0.3 * std::sin(3.0 * a), 0.2 * std::cos(5.0 * b), 0.1 * a / 40.0};
                const Ray ray{from, unit(aim - from)};
                Hit hit;
                if (!closest_hit(t.scene, t.bvh, ray, hit)) continue;
                ++met;
                ASSERT_TRUE(is_brick(t.scene, hit.prim)) << c.name;
                const Vec p = ray.o + hit.t * ray.d;
                EXPECT_NEAR(field_value(field, p), c.level, 1e-9 * (1.0 + std::fabs(c.level))) << c.name;
                // The distance to the analytic surface, to first order.
                const double off = (c.f(p) - c.level) / length(c.gradient(p));
                EXPECT_LT(std::fabs(off), c.within * c.step) << c.name << " at " << p.x << " " << p.y << " " << p.z;
            }
        EXPECT_GT(met, 400) << c.name;
    }
}

// An orthographic picture, 4000 pixels across the sphere's box, looking
// along z, many rays on the grid's planes: each row of the silhouette is
// met without a gap, and the silhouette's radius is R's within a pixel.
TEST(FieldRoots, ClosedSurfaceWatertight) {
    const double R = 1.0, half = 1.25;
    const Traced t =
        traced(sampled(radius, Vec{-half, -half, -half}, Vec{half, half, half}, 0.05, false), {{R, Color{}}});
    const int n = 4000;
    const double pixel = 2.0 * half / n;
    std::atomic<long> holes{0};
    std::vector<double> widest(16, 0.0);
    in_parts(16, [&](int part) {
        for (int y = part; y < n; y += 16) {
            int first = n, last = -1, met = 0;
            for (int x = 0; x < n; ++x) {
                const double px = -half + (x + 0.5) * pixel, py = -half + (y + 0.5) * pixel;
                const Ray ray{Vec{px, py, 10.0}, Vec{0.0, 0.0, -1.0}};
                Hit hit;
                if (!closest_hit(t.scene, t.bvh, ray, hit)) continue;
                ++met;
                first = std::min(first, x);
                last = std::max(last, x);
                widest[part] = std::max(widest[part], std::hypot(px, py));
            }
            if (met > 0) holes += (last - first + 1) - met;
        }
    });
    EXPECT_EQ(holes.load(), 0);
    double most = 0.0;
    for (double w : widest) most = std::max(most, w);
    EXPECT_NEAR(most, R, pixel);
}

// Two nested spheres seen through: out, in, in, out, front to back, each
// crossing met once; a shadow ray through them passes four layers.
TEST(FieldLayers, TranslucentLayersInOrder) {
    const Color outer{1, 0, 0}, inner{0, 0, 1};
    const Traced t =
        traced(sampled(radius, Vec{-2, -2, -2}, Vec{2, 2, 2}, 0.1, true), {{1.5, outer}, {0.8, inner}}, 0.5);
    ASSERT_TRUE(t.scene.translucent());
    const Ray ray{Vec{0.05, 0.02, 10.0}, Vec{0.0, 0.0, -1.0}};
    Hit hit;
    ASSERT_TRUE(closest_hit(t.scene, t.bvh, ray, hit));
    std::vector<double> zs;
    std::vector<Color> colors;
    for (;;) {
        const Surface s = surface_at(t.scene, ray, hit);
        zs.push_back(s.p.z);
        colors.push_back(s.base);
        // The normal faces the ray's origin.
        EXPECT_LT(dot(s.normal, ray.d), 0.0);
        Hit next;
        if (!next_hit(t.scene, t.bvh, ray, hit, next)) break;
        hit = next;
    }
    ASSERT_EQ(zs.size(), 4u);
    const double want[4] = {1.5, 0.8, -0.8, -1.5};
    const Color order[4] = {outer, inner, inner, outer};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(zs[i], want[i], 0.01) << i;
        EXPECT_EQ(colors[i].b, order[i].b) << i;
    }
    EXPECT_DOUBLE_EQ(transmission(t.scene, t.bvh, ray, INFINITY), 0.0625);
    EXPECT_DOUBLE_EQ(transmission(t.scene, t.bvh, ray, 10.0), 0.5 * 0.5);
}

}  // namespace
}  // namespace vexil::render
