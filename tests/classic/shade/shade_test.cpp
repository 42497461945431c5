// Local illumination.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "classic/driver/run.h"
#include "classic/scene/scene.h"
#include "classic/shade/illumination.h"
#include "classic/trace/trace.h"

using vexil::scene;

namespace {

// Atom 0 with the colour kd, the light tables as the driver leaves them.
void setup(vexil::Color kd) {
    vexil::reset_all();
    scene.spherray[0].color = kd;
    scene.kd_ptr[0] = &scene.spherray[0].color;
    scene.num_spheres = 1;
    vexil::load_n_ks();
    vexil::compute_num_lights();
}

// A hit at the origin with the given normal, as seen from (0, 0, 500).
const vexil::Ray kView = {0, 0, 500, 0, 0, -1};
vexil::Intersect hit_with_normal(double nx, double ny, double nz) {
    vexil::Intersect hit;
    hit.object = 0;
    hit.nx = nx;
    hit.ny = ny;
    hit.nz = nz;
    return hit;
}

// The cosines of light 0 at that hit.
vexil::LightTerms terms_at(double nx, double ny, double nz) {
    const vexil::Intersect hit = hit_with_normal(nx, ny, nz);
    return vexil::light_terms(vexil::unit_normal(hit), vexil::unit_to_light(scene.light_s[0], hit),
                              vexil::unit_view(kView, hit));
}

vexil::Color shade_at(double nx, double ny, double nz) {
    return vexil::get_local_cont(scene, kView, hit_with_normal(nx, ny, nz));
}

void expect_color(vexil::Color got, double r, double g, double b) {
    EXPECT_NEAR(got.r, r, 1e-12);
    EXPECT_NEAR(got.g, g, 1e-12);
    EXPECT_NEAR(got.b, b, 1e-12);
}

}  // namespace

// The carbon colour under the built-in light: full diffuse and highlight,
// then ambient alone.
TEST(Shading, DefaultLight) {
    setup({0.435, 0.447, 0.902});
    expect_color(shade_at(0, 0, 1), 0.707895, 0.716499, 1.042734);
    EXPECT_EQ(terms_at(0, 0, 1).cos_theta, 1.0);
    EXPECT_EQ(terms_at(0, 0, 1).cos_phi, 1.0);
    expect_color(shade_at(0, 0, -1), 0.120495, 0.123819, 0.249854);
    EXPECT_EQ(terms_at(0, 0, -1).cos_theta, 0.0);
    EXPECT_EQ(terms_at(0, 0, -1).cos_phi, 0.0);
}

// A normal of any length, a light off the normal, a coloured light: the
// highlight is coloured by the light, never by the surface.
TEST(Shading, ObliqueLight) {
    setup({1.0, 0.0, 0.0});
    scene.light_s[0] = {0, 300, 400};  // L = (0, 0.6, 0.8)
    scene.light_i[0] = {1.0, 0.5, 0.25};
    vexil::Color c = shade_at(0, 0, 5);
    // cos theta = 0.8; R = (0, -0.6, 0.8); V = (0, 0, 1): cos phi = 0.8.
    EXPECT_NEAR(terms_at(0, 0, 5).cos_theta, 0.8, 1e-15);
    EXPECT_NEAR(terms_at(0, 0, 5).cos_phi, 0.8, 1e-15);
    const double highlight = 0.9 * std::pow(0.8, 20.0);
    expect_color(c, 0.277 + 0.44 * 1.0 * (0.8 + highlight), 0.44 * 0.5 * highlight, 0.44 * 0.25 * highlight);
}

// A light behind the surface gives no diffuse term, but R = -L, so a light
// straight behind the atom puts a full highlight on the point facing the eye.
TEST(Shading, LightBehindSurface) {
    setup({0.2, 0.4, 0.6});
    scene.light_s[0] = {0, 0, -1000};
    vexil::Color c = shade_at(0, 0, 1);
    EXPECT_EQ(terms_at(0, 0, 1).cos_theta, 0.0);
    EXPECT_NEAR(terms_at(0, 0, 1).cos_phi, 1.0, 1e-15);
    expect_color(c, 0.2 * 0.277 + 0.396, 0.4 * 0.277 + 0.396, 0.6 * 0.277 + 0.396);
}

// Only lights 1 .. num_lights shade, however many factors are positive.
TEST(Shading, LightCount) {
    setup({0.5, 0.5, 0.5});
    scene.ff = {0.5, 0.0, 0.5, 0.0, 0.0};
    vexil::compute_num_lights();
    EXPECT_EQ(scene.num_lights, 2);
    scene.light_s[1] = {0, 0, 1000};
    expect_color(shade_at(0, 0, 1), 0.5 * 0.277 + 0.5 * (0.5 + 0.9), 0.5 * 0.277 + 0.5 * 1.4,
                 0.5 * 0.277 + 0.5 * 1.4);

    struct Case {
        std::array<double, 5> ff;
        int lights;
    };
    for (const Case& c : {Case{{0.44, 0.3, 0, 0, 0}, 2}, Case{{0, 0, 0, 0, 0}, 0}, Case{{-1, 0.2, 0, 0, 0.1}, 2},
                          Case{{1, 1, 1, 1, 1}, 5}}) {
        scene.ff = c.ff;
        vexil::compute_num_lights();
        EXPECT_EQ(scene.num_lights, c.lights);
    }
    // No light in use: ambient only.
    scene.ff = {0, 0, 0, 0, 0};
    vexil::compute_num_lights();
    expect_color(shade_at(0, 0, 1), 0.5 * 0.277, 0.5 * 0.277, 0.5 * 0.277);
}

// No highlight where cos phi is 0, also for an exponent of 0.
TEST(Shading, ZeroSpecularCosine) {
    setup({0.5, 0.5, 0.5});
    scene.n[0] = 0.0;
    vexil::load_n_ks();
    expect_color(shade_at(0, 0, -1), 0.5 * 0.277, 0.5 * 0.277, 0.5 * 0.277);
}
