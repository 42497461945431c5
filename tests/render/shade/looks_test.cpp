// The looks for figures, on scenes whose answer can be worked out by hand:
// where a shadow falls, where occlusion is deepest, where the silhouette
// runs, how fog grows with depth; the options each look sets; then through
// the command, the styles' coverage, the print resolution, a lone atom's
// brightness under the sky, and the same bytes on any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sstream>
#include <utility>
#include <vector>

#include "base/roots.h"
#include "render/accel/bvh.h"
#include "render/cli/options.h"
#include "render/pipeline/picture.h"
#include "render/pictures.h"
#include "render/scene/scene.h"
#include "render/shade/scenes.h"

namespace vexil::render {
namespace {

// One light only, and no highlight, so a colour is a known share of the base.
PictureSettings one_light(Vec toward) {
    PictureSettings p;
    p.aa = 1;
    p.lighting.key = {unit(toward), 0.72};
    p.lighting.fill = {unit(Vec{0, 0, 1}), 0.0};
    p.lighting.specular = 0.0;
    p.effects.scene_scale = 20.0;
    return p;
}

TEST(Shadows, FallWhereTheLightIsBlocked) {
    // A small ball two units from the front point (0, 0, 1) of a big one,
    // toward the light: the front point is in shadow; the point at u = 0.7,
    // whose ray to the light passes 0.7 from the small ball's centre, is
    // not; without --shadows neither is.
    const Vec toward = unit(Vec{1, 0, 1});
    const Vec p = Vec{0, 0, 1} + 2.0 * toward;
    const Scene s = balls_scene({{0, 0, 0, 1.0}, {p.x, p.y, p.z, 0.3}});
    const View v = ortho_view(41, 41, 0.1);  // pixel (20, 20) looks at u = v = 0
    PictureSettings plain = one_light(toward);
    PictureSettings shadowed = plain;
    shadowed.effects.shadows = true;
    PictureSettings soft = shadowed;
    soft.effects.soft = 16;
    soft.effects.light_size = 0.01;
    soft.effects.light_distance = 10.0;
    const auto a = draw(s, v, plain), b = draw(s, v, shadowed), c = draw(s, v, soft);
    const double carbon = element_color(6).r;
    // In shadow only the ambient light is left.
    EXPECT_EQ(red(b, v, 20, 20), static_cast<int>(0.28 * carbon * 255.0 + 0.5));
    EXPECT_GT(red(a, v, 20, 20), red(b, v, 20, 20) + 40);
    EXPECT_EQ(red(a, v, 27, 20), red(b, v, 27, 20));
    // A light this small blocked at the shadow's centre is blocked for every ray.
    EXPECT_EQ(red(c, v, 20, 20), red(b, v, 20, 20));
    EXPECT_EQ(red(c, v, 27, 20), red(b, v, 27, 20));
}

TEST(Occlusion, DarkensACreaseMoreThanAnOpenSide) {
    // Two touching balls and one far off, lit by ambient light alone: the
    // same spot on the side of a ball (normal (-0.9, 0, 0.44)) facing its
    // neighbour and facing open space.
    const Scene s = balls_scene({{-3, 0, 0, 1}, {-1, 0, 0, 1}, {10, 0, 0, 1}});
    const View v = ortho_view(301, 21, 0.1);  // u = (x - 150) / 10, v = 0 at y = 10
    PictureSettings p = one_light(Vec{0, 0, 1});
    p.lighting.key.intensity = 0.0;
    const auto plain = draw(s, v, p);
    p.effects.occlusion = 64;
    p.effects.occlusion_distance = 5.0;
    const auto ao = draw(s, v, p);
    const int crease = 131, open = 231;  // u = -1.9 and 8.1
    EXPECT_EQ(red(ao, v, open, 10), red(plain, v, open, 10));  // nothing within 5 units
    EXPECT_LT(red(ao, v, crease, 10) + 5, red(plain, v, crease, 10));
    // The far side of the left ball sees open space: less occluded.
    EXPECT_LT(red(ao, v, crease, 10), red(ao, v, 150 - 39, 10));  // u = -3.9
}

TEST(Outline, LiesOnTheSilhouetteOfOneSphere) {
    Scene s = balls_scene({{0, 0, 0, 1.0}});
    // A narrow perspective view: the depth of the sphere changes by less
    // than the jump that counts as an edge, so only the rim is outlined.
    View v = frame_view(s.balls, 61, 47, 2.0, false, 1.0);
    move_eye_to_origin(s, v);
    const auto meets = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= v.width || y >= v.height) return true;  // beyond the edge: absent
        const Ray r = view_ray(v, x + 0.5, y + 0.5);
        return ball_root(r.o, r.d, Vec{s.balls[0].x, s.balls[0].y, s.balls[0].z}, 1.0) > 0.0;
    };
    for (const int w : {1, 2, 3}) {
        SCOPED_TRACE(w);
        PictureSettings p = one_light(Vec{0, 0, 1});
        p.outline = w;
        p.outline_color = {1, 0, 1};
        const Bvh bvh = build_bvh(s, 1);
        std::vector<uint8_t> whole(static_cast<size_t>(v.width) * v.height * 3), rows(whole.size());
        render_rows(s, bvh, v, p, 0, v.height, whole.data());
        // Band by band, one row at a time, the same picture.
        for (int y = 0; y < v.height; ++y) render_rows(s, bvh, v, p, y, y + 1, rows.data() + y * v.width * 3);
        EXPECT_EQ(rows, whole);
        int outlined = 0;
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) {
                bool edge = false;
                for (int dy = -w; dy <= w; ++dy)
                    for (int dx = -w; dx <= w; ++dx)
                        if (dx * dx + dy * dy <= w * w && !meets(x + dx, y + dy)) edge = true;
                const uint8_t* px = &whole[(y * v.width + x) * 3];
                const bool ink = px[0] == 255 && px[1] == 0 && px[2] == 255;
                ASSERT_EQ(ink, meets(x, y) && edge) << x << "," << y;
                outlined += ink;
            }
        EXPECT_GT(outlined, 0);
    }
}

TEST(Fog, GrowsWithDepthToTheBackground) {
    // Five balls side by side, each 2 units deeper than the one before; fog
    // from the nearest centre to the farthest.
    std::vector<Ball> balls;
    for (int i = 0; i < 5; ++i) balls.push_back({-8.0 + 4.0 * i, 0, -2.0 * i, 1.0});
    const Scene s = balls_scene(balls);
    const View v = ortho_view(201, 21, 0.1);  // ball i's centre at x = 20 + 40 i
    PictureSettings p = one_light(Vec{0, 0, 1});
    p.background = {0.1, 0.2, 0.9};
    const auto clear = draw(s, v, p);
    // Depth is -z: the front of ball 0 is at -1, of ball 4 at 7.
    p.effects.fog = {1.0, -1.0, 7.0};
    const auto fogged = draw(s, v, p);
    int last_distance = -1;
    for (int i = 0; i < 5; ++i) {
        const int x = 20 + 40 * i;
        const uint8_t* c = &fogged[(10 * v.width + x) * 3];
        const int distance = std::abs(c[0] - 26) + std::abs(c[1] - 51) + std::abs(c[2] - 230);
        if (i == 0) {
            EXPECT_EQ(red(fogged, v, x, 10), red(clear, v, x, 10));
        } else {
            EXPECT_LT(distance, last_distance) << i;
        }
        last_distance = distance;
    }
    EXPECT_EQ(last_distance, 0);  // the farthest is the background
}

TEST(LookOptions, EachLookSetsItsOptionsAndEveryOptionGivenWins) {
    struct Case {
        std::vector<std::string> args;
        bool shadows;
        int soft, ao, outline;
        double fog;
        bool gloss;
    };
    const Case cases[] = {
        {{}, false, 0, 0, 0, 0.0, false},
        {{"--look", "plain"}, false, 0, 0, 0, 0.0, false},
        {{"--look", "paper"}, true, 16, 32, 1, 0.5, true},
        {{"--look", "glossy"}, true, 0, 0, 0, 0.0, true},
        {{"--look", "paper", "--no-shadows"}, false, 0, 32, 1, 0.5, true},
        {{"--look", "paper", "--ao", "0", "--outline", "0", "--fog", "0", "--no-gloss"}, true, 16, 0, 0, 0.0, false},
        {{"--look", "paper", "--soft-shadows", "0"}, true, 0, 32, 1, 0.5, true},
        {{"--soft-shadows", "2", "--look", "paper", "--ao", "4", "--fog", "0.2"}, true, 2, 4, 1, 0.2, true},
        {{"--look", "glossy", "--no-gloss", "--no-shadows"}, false, 0, 0, 0, 0.0, false},
        {{"--look", "plain", "--gloss", "--soft-shadows", "3", "--outline", "2"}, true, 3, 0, 2, 0.0, true},
    };
    std::FILE* null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    const auto parse = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"render", "m.xyz"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return parse_options(static_cast<int>(argv.size()), argv.data(), null, null);
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        const Parsed p = parse(c.args);
        ASSERT_TRUE(p.settings);
        const Settings& o = *p.settings;
        EXPECT_EQ(o.looks.shadows, c.shadows);
        EXPECT_EQ(o.looks.soft_shadows, c.soft);
        EXPECT_EQ(o.looks.ao, c.ao);
        EXPECT_EQ(o.looks.outline, c.outline);
        EXPECT_EQ(o.looks.fog, c.fog);
        EXPECT_EQ(o.looks.gloss, c.gloss);
    }
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--look", "matte"}, {"--shadows", "--no-shadows"}})
        EXPECT_EQ(parse(bad).status, 2) << bad[0] << " " << bad[1];
    std::fclose(null);
}

}  // namespace
}  // namespace vexil::render

namespace vexil_render_test {
namespace {

using Looks = Folder;

TEST_F(Looks, StylesCoverTheirShareOfThePicture) {
    spit(path("m.xyz"), kMolecule);
    const char* styles[] = {"spacefill", "ball-and-stick", "sticks", "wireframe"};
    // The share of pixels with any alpha, one per style, in the order above.
    double cover[4];
    for (int i = 0; i < 4; ++i) {
        const std::string name = std::string(styles[i]) + ".png";
        ASSERT_EQ(vexil({"render", "m.xyz", "--size", "160x120", "--rotate", "20,30,0", "--transparent", "--style",
                         styles[i], "-q", "-o", name})
                      .status,
                  0);
        const Image im = read_png(slurp(path(name)));
        ASSERT_TRUE(im.ok()) << im.error;
        int covered = 0;
        for (size_t k = 3; k < im.px.size(); k += 4) covered += im.px[k] != 0;
        cover[i] = static_cast<double>(covered) / (im.width * im.height);
    }
    EXPECT_GT(cover[0], 0.4);  // one blob filling the frame
    EXPECT_GT(cover[0], 1.5 * cover[1]);
    EXPECT_GT(cover[1], cover[2]);
    EXPECT_GT(cover[2], 2.0 * cover[3]);
    EXPECT_GT(cover[3], 0.0);
    EXPECT_EQ(vexil({"render", "m.xyz", "--style", "sticks", "--bond-radius", "0", "-q"}).status, 2);
}

TEST_F(Looks, PrintSizeAndResolution) {
    spit(path("m.xyz"), kMolecule);
    struct Case {
        std::vector<std::string> args;
        int width, height;  // 0: a usage error
        uint32_t pixels_per_metre;
    };
    // 8.5 cm at 300 dpi is 1003.9 px; the molecule seen from the front is
    // 3.40 A wide and 3.30 A high with its spheres, so 975 px high.  The
    // resolution is read back in pixels per metre.
    const Case cases[] = {
        {{"--dpi", "300", "--width-cm", "8.5"}, 1004, 975, 11811},
        {{"--dpi", "600", "--width-in", "1", "--size", "10x300"}, 600, 300, 23622},
        {{"--dpi", "72", "--size", "50x40"}, 50, 40, 2835},
        {{"--width-cm", "8.5"}, 0, 0, 0},
        {{"--dpi", "300", "--width-cm", "3", "--width-in", "1"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args{"render", "m.xyz", "-q", "--aa", "1", "-o", "m.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = vexil(args);
        if (c.width == 0) {
            EXPECT_EQ(r.status, 2);
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        const Image im = read_png(slurp(path("m.png")));
        ASSERT_TRUE(im.ok()) << im.error;
        EXPECT_EQ(im.width, c.width);
        EXPECT_EQ(im.height, c.height);
        EXPECT_EQ(im.pixels_per_metre, c.pixels_per_metre);
    }
}

TEST_F(Looks, EveryLookGivesTheSameBytesOnAnyThreadCount) {
    spit(path("m.xyz"), kMolecule);
    const std::vector<std::string> plain{"render", "m.xyz", "--size", "90x700", "--aa", "2", "-q",
                                         "--style", "sticks", "--dpi", "150", "--transparent"};
    // Every look by its option, then the paper look with more rays than
    // samples and fewer.
    const std::vector<std::vector<std::string>> looks{
        {"--soft-shadows", "3", "--ao", "5", "--outline", "2", "--fog", "0.6", "--gloss"},
        {"--look", "paper", "--soft-shadows", "9", "--ao", "3"},
    };
    for (const auto& look : looks) {
        std::string first;
        for (const char* threads : {"1", "3", "7", "8"}) {
            auto args = plain;
            args.insert(args.end(), look.begin(), look.end());
            args.insert(args.end(), {"--threads", threads, "-o", "-"});
            const Result r = vexil(args);
            ASSERT_EQ(r.status, 0) << r.err;
            if (first.empty()) first = r.out;
            EXPECT_EQ(r.out, first) << threads << " threads";
        }
        // And differs from the plain picture.
        auto args = plain;
        args.insert(args.end(), {"-o", "-"});
        EXPECT_NE(vexil(args).out, first);
    }
}

// The mean of the pixels of a binary PPM well inside what is not `white`
// in `mask` (all eight neighbours too), and their number.
std::pair<double, int> inner_mean(const std::string& ppm, const std::string& mask) {
    const auto pixels = [](const std::string& file, int& w, int& h) {
        std::istringstream in(file);
        std::string magic;
        int top = 0;
        in >> magic >> w >> h >> top;
        in.get();
        return file.substr(static_cast<size_t>(in.tellg()));
    };
    int w = 0, h = 0;
    const std::string a = pixels(ppm, w, h), m = pixels(mask, w, h);
    const auto white = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * w + x) * 3;
        return m[at] == '\xff' && m[at + 1] == '\xff' && m[at + 2] == '\xff';
    };
    double sum = 0.0;
    int n = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) inside = inside && !white(x + dx, y + dy);
            if (!inside) continue;
            const size_t at = (static_cast<size_t>(y) * w + x) * 3;
            const auto channel = [&](size_t k) { return static_cast<uint8_t>(a[at + k]); };
            sum += (channel(0) + channel(1) + channel(2)) / 3.0;
            ++n;
        }
    return {n > 0 ? sum / n : 0.0, n};
}

TEST_F(Looks, ALoneAtomUnderTheSkyIsAsBrightAsPlain) {
    // The sky takes over much of the key's light, keeping a lone atom's
    // mean brightness; the same with every look of the paper.
    spit(path("c.xyz"), "1\none carbon\nC 0 0 0\n");
    const std::vector<std::string> base{"render", "c.xyz", "--size", "120x120", "--aa", "2", "-q"};
    auto with = [&](std::vector<std::string> more, const std::string& out) {
        auto args = base;
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"-o", out});
        EXPECT_EQ(vexil(args).status, 0);
        return slurp(path(out));
    };
    const std::string plain = with({}, "plain.ppm");
    const auto [bright, pixels] = inner_mean(plain, plain);
    ASSERT_GT(pixels, 5000);
    for (const auto& look : std::vector<std::vector<std::string>>{{"--ao", "8"}, {"--ao", "16", "--shadows"}}) {
        const double mean = inner_mean(with(look, "look.ppm"), plain).first;
        EXPECT_NEAR(mean / bright, 1.0, 0.01) << look[0] << " " << look[1];
    }
}

}  // namespace
}  // namespace vexil_render_test
