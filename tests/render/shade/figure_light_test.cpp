// The light of the looks for figures, measured on small scenes: the sky's
// occlusion in a crevice and round lone atoms, the light left in a
// shadow, the gloss, and the same picture band by band as drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/accel/bvh.h"
#include "render/pipeline/picture.h"
#include "render/scene/scene.h"
#include "render/shade/scenes.h"
#include "render/shade/shading.h"

namespace vexil::render {
namespace {

// The lighting and settings --ao or --shadows give, on one sample a pixel
// or more.
PictureSettings figure(int aa, bool gloss = false) {
    PictureSettings p;
    p.aa = aa;
    p.lighting = picture_lighting(true, gloss);
    p.effects.scene_scale = 20.0;
    return p;
}

TEST(Sky, DarkensACreviceAndLeavesLoneAtomsAsBright) {
    // Two touching carbons meeting at x = 0; off to the right a carbon and,
    // 5 units in front of it, an oxygen across its edge, each beyond the
    // other's occlusion rays: pixels there mix the two colours under open
    // sky.
    Scene s = balls_scene({{-1, 0, 0, 1}, {1, 0, 0, 1}, {16, 0, -5, 1}, {16.8, 0, 0, 0.6}});
    s.element[3] = 8;
    const View v = ortho_view(400, 30, 0.1);  // u = (x + 0.5 - 200) / 10, v = 0 between rows 14 and 15
    PictureSettings p = figure(2);
    p.effects.occlusion_distance = 2.0;
    const auto open = draw(s, v, p);
    // Rays as many as the samples four times over, unevenly many, fewer.
    for (const int rays : {16, 7, 3}) {
        SCOPED_TRACE(rays);
        p.effects.occlusion = rays;
        const auto sky = draw(s, v, p);
        // The lone atoms are drawn as without occlusion, to the byte: every
        // ray of every sample of them meets open sky.
        for (int y = 0; y < v.height; ++y)
            for (int x = 345; x < 380; ++x) ASSERT_EQ(brightness(sky, v, x, y), brightness(open, v, x, y)) << x;
        // Facing the neighbour (u = -0.15) the crevice loses a good share
        // of its light; the outer side of the same ball (u = -1.85) none.
        const int crevice = 198, outside = 181;
        EXPECT_LT(brightness(sky, v, crevice, 14), 0.8 * brightness(open, v, crevice, 14));
        EXPECT_EQ(brightness(sky, v, outside, 14), brightness(open, v, outside, 14));
    }
}

TEST(Shadows, KeepMoreThanAThirdOfTheLightOfALitCarbon) {
    // A ball three units from a carbon toward the key light: its shadow
    // covers the carbon's brightest part, highlight and all.  Every pixel
    // of the carbon keeps more than a third of its brightness unshadowed
    // (the glossy highlight's white too), and of its brightness in the
    // plain picture; yet the shadow is one.
    const Vec key = picture_lighting(true, false).key.toward;
    const Vec b = 3.0 * key;
    const Scene s = balls_scene({{0, 0, 0, 1.0}, {b.x, b.y, b.z, 0.5}});
    const View v = ortho_view(81, 81, 0.03);  // the carbon fills the middle
    PictureSettings plain;
    plain.aa = 1;
    const auto reference = draw(s, v, plain);
    for (const bool soft : {false, true})
        for (const bool gloss : {false, true}) {
            SCOPED_TRACE(soft ? "soft" : "hard");
            SCOPED_TRACE(gloss ? "glossy" : "");
            PictureSettings p = figure(1, gloss);
            const auto lit = draw(s, v, p);
            p.effects.shadows = true;
            if (soft) {
                p.effects.soft = 16;
                p.effects.light_size = 0.2;
                p.effects.light_distance = 10.0;
            }
            const auto shadowed = draw(s, v, p);
            double darkest = 1.0;
            for (int y = 0; y < v.height; ++y)
                for (int x = 0; x < v.width; ++x) {
                    const double u = (x + 0.5 - 40.5) * 0.03, w = (40.5 - y - 0.5) * 0.03;
                    if (u * u + w * w > 0.95) continue;  // not well inside the carbon
                    const double in = brightness(shadowed, v, x, y);
                    EXPECT_GT(in, brightness(lit, v, x, y) / 3.0) << x << "," << y;
                    EXPECT_GT(in, brightness(reference, v, x, y) / 3.0) << x << "," << y;
                    darkest = std::min(darkest, in / brightness(lit, v, x, y));
                }
            EXPECT_LT(darkest, 0.6);
        }
}

TEST(Gloss, ACrispWhiteKeyHighlightAndNoneFromTheFill) {
    const Vec eye{0, 0, 1};
    const Color oxygen = element_color(8);
    for (const bool figure_light : {false, true}) {
        SCOPED_TRACE(figure_light ? "with shadows or occlusion" : "plain");
        const Lighting plain = picture_lighting(figure_light, false), gloss = picture_lighting(figure_light, true);
        // Where the key light is mirrored to the eye, even red oxygen is white.
        const Vec mirror_key = unit(gloss.key.toward + eye);
        const Color c = shade(gloss, oxygen, mirror_key, eye);
        EXPECT_GT(std::min({c.r, c.g, c.b}), 0.9);
        // Crisp: 8 degrees off that normal (16 off the mirror) the highlight
        // is under a tenth of its peak; the plain one is not.
        const auto highlight = [&](const Lighting& l, double degrees) {
            const double a = degrees * kPi / 180.0;
            Vec t = unit(cross(mirror_key, Vec{0, 0, 1}));
            const Vec n = unit(std::cos(a) * mirror_key + std::sin(a) * t);
            const Color diffuse_only = light_term(l, l.key, 0.0, oxygen, n, eye);
            return light_term(l, l.key, l.specular, oxygen, n, eye).g - diffuse_only.g;
        };
        EXPECT_LT(highlight(gloss, 8.0), 0.1 * highlight(gloss, 0.0));
        EXPECT_GT(highlight(plain, 8.0), 0.1 * highlight(plain, 0.0));
        // Where the fill is mirrored to the eye: its diffuse light only.
        const Vec mirror_fill = unit(gloss.fill.toward + eye);
        const double cosine = dot(mirror_fill, gloss.fill.toward);
        EXPECT_EQ(light_parts(gloss, oxygen, mirror_fill, eye).fill.g, gloss.fill.intensity * cosine * oxygen.g);
        EXPECT_GT(light_parts(plain, oxygen, mirror_fill, eye).fill.g, plain.fill.intensity * cosine * oxygen.g + 0.01);
    }
}

TEST(SharedRays, TheSamePictureBandByBandAsWhole) {
    // Every look at once on a few balls, two samples a pixel, fewer shadow
    // rays than samples and more sky rays: drawn whole, and a row at a
    // time, the same bytes.
    const Scene s = balls_scene({{-1, 0, 0, 1}, {1.2, 0.3, -0.5, 1}, {0.2, 1.4, 0.8, 0.6}});
    const View v = ortho_view(60, 50, 0.08);
    PictureSettings p = figure(2, true);
    p.effects.shadows = true;
    p.effects.soft = 3;
    p.effects.light_size = 0.5;
    p.effects.light_distance = 10.0;
    p.effects.occlusion = 7;
    p.effects.fog = {0.5, -2.0, 2.0};
    for (const int outline : {0, 1}) {
        p.outline = outline;
        const Bvh bvh = build_bvh(s, 1);
        std::vector<uint8_t> whole(static_cast<size_t>(v.width) * v.height * 3), rows(whole.size());
        render_rows(s, bvh, v, p, 0, v.height, whole.data());
        for (int y = 0; y < v.height; ++y) render_rows(s, bvh, v, p, y, y + 1, rows.data() + y * v.width * 3);
        EXPECT_EQ(rows, whole) << "outline " << outline;
    }
}

}  // namespace
}  // namespace vexil::render
