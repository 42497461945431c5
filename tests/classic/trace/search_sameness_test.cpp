// The fast closest-hit search against the plain one: every atom and bond
// behind the quadrant gate and the bounding-sphere pre-test, the two-pass
// choice of the smallest positive t.  Many generated scenes must give the
// same bytes, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "base/rotation.h"
#include "classic/cull/candidates.h"
#include "classic/cull/quadrants.h"
#include "classic/driver/commandline.h"
#include "classic/scene/scene.h"
#include "classic/shade/illumination.h"
#include "classic/test_util.h"
#include "classic/trace/trace.h"
#include "image/targa.h"

using namespace vexil;

namespace {

// A ray turned by the placement's matrices about the axes in `order`, the
// origin truncated back to whole numbers: the bond-frame turns worked out
// apart from the renderer's own.
Ray matrix_turn(Ray ray, const double* degrees, const int (&order)[3]) {
    double o[4] = {double(ray.ox), double(ray.oy), double(ray.oz), 1.0};
    double d[4] = {ray.dx, ray.dy, ray.dz, 1.0};
    for (int axis : order) {
        double m[16];
        rotation_matrix(axis, (degrees[axis] * vexil::kClassicPi) / 180, m);
        do_ctm(o, m);
        do_ctm(d, m);
    }
    return {to_int16(o[0]), to_int16(o[1]), to_int16(o[2]), d[0], d[1], d[2]};
}

// The cylinder test of any ray, as plainly described: into the bond frame
// (translated and truncated, turned about z, y and x by the negated angles),
// then the quadratic.
CylinderHit plain_cylinder(const Bond& bond, Ray ray) {
    ray.ox = to_int16(ray.ox - bond.start.x);
    ray.oy = to_int16(ray.oy - bond.start.y);
    ray.oz = to_int16(ray.oz - bond.start.z);
    const double neg[3] = {-bond.angles[0], -bond.angles[1], -bond.angles[2]};
    const Ray r = matrix_turn(ray, neg, {2, 1, 0});
    const double ox = r.ox, oy = r.oy, oz = r.oz;
    return cylinder_hit(bond.length, ox, oy, oz, r.dx, r.dy, r.dz, ox * ox + oz * oz - scene.cyl_radius * scene.cyl_radius);
}

// The search as plainly described: test everything the quadrant gate lets
// through, then choose in two passes; and the hit record.
Intersect plain_closest_intersection(Ray ray, const Quads& pixel) {
    std::array<CylinderHit, kMaxObjects> hit{};
    for (int i = 0; i < scene.num_spheres; ++i) {
        if (shares_quadrant(pixel, scene.spherray[i].quads))
            hit[i].t = check_sphere_intersection(scene.sph_cptr[i], scene.sph_radius[i], ray);
    }
    for (int j = 0; j < scene.num_bonds; ++j) {
        const Bond& b = scene.bondarray[j];
        if (shares_quadrant(pixel, b.quads) && check_sphere_intersection(&b.bound_center, b.bound_radius, ray) != -1.0)
            hit[kBondBase + j] = plain_cylinder(b, ray);
    }
    const int last = kBondBase + scene.num_bonds;
    double bound = 0.0;
    for (int k = 0; k < last; ++k)
        if (hit[k].t > 0.0) bound = hit[k].t;
    int16_t object = kNoObject;
    if (bound > 0.0) {
        for (int k = 0; k < last; ++k) {
            if (hit[k].t > 0.0 && hit[k].t <= bound) {
                bound = hit[k].t;
                object = static_cast<int16_t>(k);
            }
        }
    }
    Intersect info;
    info.object = object;
    if (object == kNoObject) return info;
    const double t = hit[object].t;
    info.px = to_int16(ray.ox + t * ray.dx);
    info.py = to_int16(ray.oy + t * ray.dy);
    info.pz = to_int16(ray.oz + t * ray.dz);
    if (object < kBondBase) {
        const Point* c = scene.sph_cptr[object];
        info.nx = info.px - c->x;
        info.ny = info.py - c->y;
        info.nz = info.pz - c->z;
    } else {
        const Ray n = matrix_turn({0, 0, 0, hit[object].x, 0.0, hit[object].z},
                                  scene.bondarray[object - kBondBase].angles.data(), {0, 1, 2});
        info.nx = n.dx;
        info.ny = n.dy;
        info.nz = n.dz;
    }
    return info;
}

// The whole picture with the plain search, after the same set-up as a run.
std::vector<unsigned char> plain_render(const std::vector<std::string>& args) {
    std::vector<unsigned char> bytes;
    vexil_test::capture([&] {
        reset_all();
        for (const std::string& a : args) process_commandline(a.c_str());
        scene.viewer = {settings.width / 2, settings.height / 2, 1000.0};
        get_sphere_vals(console);
        prepare_scene();
        std::FILE* f = std::tmpfile();
        {
            TargaWriter out(f);
            out.put_targa_header(settings.width, settings.height);
            for (double row = 0.0; row < settings.height; row += 1.0) {
                for (double column = 0.0; column < settings.width; column += 1.0) {
                    const int16_t x = static_cast<int16_t>(column), y = static_cast<int16_t>(row);
                    Ray ray = get_ray(scene.viewer, x, y, 0);
                    Intersect hit = plain_closest_intersection(ray, kPatternQuads[pixel_pattern(scene.viewer, x, y)]);
                    Color c = scene.background;
                    if (hit.object != kNoObject) c = get_local_cont(scene, ray, hit);
                    out.write_zeb_file(c);
                }
            }
        }
        std::rewind(f);
        int ch;
        while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(ch));
        std::fclose(f);
    });
    return bytes;
}

struct GeneratedScene {
    std::string coordinates, atomic, render;
    int width, height, rx, ry, rz;
};

// With `near_viewer` the molecule is placed around the viewer's depth
// (z = 1000), so that atoms and bonds lie in front of it, across it and
// behind it.
GeneratedScene generate(std::mt19937& rng, int index, bool near_viewer = false) {
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    GeneratedScene g;
    int reach = 0;  // how far the farthest atom lies from the molecule's middle, in pixels
    if (near_viewer) {
        g.width = pick(1, 130);
        g.height = pick(1, 130);
        reach = std::min(g.width, g.height) / 2;
    }
    const int atoms = index == 0 ? 1 : index == 1 ? 200 : pick(1, 200);
    const int elements[] = {1, 6, 7, 8, 15, 16, 17};
    std::ostringstream coo;
    coo.precision(6);
    // A random walk with bond-length steps, so that bonds exist, plus a few
    // strays; an offset sometimes puts the molecule off the origin.
    double x = uniform(-2, 2), y = uniform(-2, 2), z = uniform(-2, 2);
    const double offset = pick(0, 3) == 0 ? uniform(-6, 6) : 0.0;
    for (int i = 0; i < atoms; ++i) {
        if (pick(0, 9) == 0) {
            x = uniform(-8, 8), y = uniform(-8, 8), z = uniform(-8, 8);
        } else {
            x += uniform(-1.2, 1.2), y += uniform(-1.2, 1.2), z += uniform(-1.2, 1.2);
        }
        coo << elements[pick(0, 6)] << ' ' << x + offset << ' ' << y << ' ' << z << '\n';
    }
    g.coordinates = coo.str();

    // Radii from tiny to huge (huge ones swallow neighbours, or the eye).
    std::ostringstream atomic;
    const double scale = pick(0, 4) == 0 ? uniform(0.001, 0.05) : pick(0, 6) == 0 ? uniform(2, 12) : uniform(0.2, 0.7);
    for (const char* s : {"H", "C", "N", "O", "P", "S"})
        atomic << s << ' ' << scale * uniform(0.6, 1.4) << ' ' << uniform(0, 1) << ' ' << uniform(0, 1) << ' '
               << uniform(0, 1) << '\n';
    g.atomic = atomic.str();

    std::ostringstream render;
    render << "viewer 0 0 0\n";
    render << "ambient " << uniform(0, 0.4) << ' ' << uniform(0, 0.4) << ' ' << uniform(0, 0.4) << '\n';
    for (int l = 0; l < 5; ++l)
        render << "light " << (l == 0 || pick(0, 2) == 0 ? uniform(0.1, 0.6) : 0.0) << ' ' << uniform(-500, 1500)
               << ' ' << uniform(-500, 1500) << ' ' << uniform(-1000, 3000) << ' ' << uniform(0.3, 1) << ' '
               << uniform(0.3, 1) << ' ' << uniform(0.3, 1) << '\n';
    render << "ks " << uniform(0, 1) << "\nn " << pick(1, 60) << '\n';
    render << "background " << uniform(0, 1) << ' ' << uniform(0, 1) << ' ' << uniform(0, 1) << '\n';
    const int depths[] = {800, 0, 50, 300, 3000, 20000, -400, -1500};
    int depth = depths[pick(0, 7)];
    if (near_viewer) depth = -1000 + pick(-reach / 2, reach + 10);
    render << "inscreen " << depth << '\n';
    render << "bond " << scale * uniform(0.2, 0.8) << ' ' << uniform(0, 1) << ' ' << uniform(0, 1) << ' '
           << uniform(0, 1) << '\n';
    render << "threshold " << uniform(0.8, 1.9) << '\n';
    g.render = render.str();

    if (!near_viewer) {
        g.width = pick(1, 130);
        g.height = pick(1, 130);
    }
    g.rx = pick(-180, 180), g.ry = pick(0, 3) == 0 ? 0 : pick(-180, 180), g.rz = pick(-180, 180);
    return g;
}

std::vector<std::string> scene_args(const GeneratedScene& g, const std::string& tga) {
    return {"/i" + vexil_test::write_file("scene.coo", g.coordinates), "/t" + tga,
            "/w" + std::to_string(g.width), "/h" + std::to_string(g.height),
            "/x" + std::to_string(g.rx), "/y" + std::to_string(g.ry), "/z" + std::to_string(g.rz),
            "/f" + vexil_test::write_file("scene.def", g.atomic), "/c" + vexil_test::write_file("scene.qzl", g.render),
            "/l"};
}

// Whether a picture holds more than the one colour of its first pixel.
bool met_something(const std::vector<unsigned char>& picture) {
    for (std::size_t i = 21; i < picture.size(); ++i)
        if (picture[i] != picture[18 + (i - 18) % 3]) return true;
    return false;
}

// Renders `count` generated scenes with the program and with the plain
// search; every byte must agree.  At least one in `hit_share` pictures must
// show something.
void expect_same_as_plain(uint32_t seed, int count, bool near_viewer, int hit_share) {
    std::mt19937 rng(seed);
    int compared = 0, with_hits = 0;
    for (int index = 0; index < count; ++index) {
        GeneratedScene g = generate(rng, index, near_viewer);
        const std::string tga = vexil_test::scratch("scene.tga");
        const std::vector<std::string> args = scene_args(g, tga);
        vexil_test::RunResult run = vexil_test::run_program(args);
        if (run.status != 0) continue;  // too many bonds for this draw
        std::vector<unsigned char> fast = vexil_test::read_bytes(tga);
        std::vector<unsigned char> plain = plain_render(args);
        ASSERT_EQ(fast.size(), plain.size()) << "scene " << index;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i], plain[i]) << "scene " << index << ", byte " << i << " (" << g.width << "x" << g.height
                                         << ")\n" << g.render;
        }
        ++compared;
        with_hits += met_something(fast);
        std::remove(tga.c_str());
    }
    EXPECT_GE(compared, count * 5 / 8);
    EXPECT_GE(with_hits, compared / hit_share);
}

}  // namespace

TEST(SearchSameness, GeneratedScenesGiveIdenticalBytes) { expect_same_as_plain(20261222, 160, false, 2); }

// Objects reaching the viewer's depth are kept for every pixel by the
// culling; those in front of it are boxed, and near the eye the boxes are
// huge.  Much of such a molecule lies behind the eye or around it, unseen.
TEST(SearchSameness, ScenesAroundTheViewersDepth) { expect_same_as_plain(19700101, 100, true, 4); }

// Any number of workers gives the bytes and the console text of one.
TEST(RowsInParallel, SameBytesAndConsoleForAnyWorkerCount) {
    std::mt19937 rng(4242);
    const std::string tga = vexil_test::scratch("scene.tga");
    int compared = 0;
    for (int index = 0; index < 60; ++index) {
        const GeneratedScene g = generate(rng, index, index % 2 == 1);
        const std::vector<std::string> args = scene_args(g, tga);
        setenv("VEXIL_THREADS", "1", 1);
        const vexil_test::RunResult one = vexil_test::run_program(args);
        const std::vector<unsigned char> alone = vexil_test::read_bytes(tga);
        for (const char* workers : {"2", "7", ""}) {
            if (*workers) setenv("VEXIL_THREADS", workers, 1);
            else unsetenv("VEXIL_THREADS");  // every core
            std::remove(tga.c_str());
            const vexil_test::RunResult many = vexil_test::run_program(args);
            EXPECT_EQ(many.status, one.status) << "scene " << index << ", workers " << workers;
            EXPECT_EQ(many.out, one.out) << "scene " << index << ", workers " << workers;
            EXPECT_TRUE(vexil_test::read_bytes(tga) == alone) << "scene " << index << ", workers " << workers;
        }
        compared += one.status == 0;
        std::remove(tga.c_str());
    }
    unsetenv("VEXIL_THREADS");
    EXPECT_GE(compared, 40);
}
