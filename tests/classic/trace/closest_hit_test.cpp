// The closest-hit choice of the classic tracer: ties, the quadrant gate,
// bonds between atoms, oblique bonds under turns, and the tables each
// picture builds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "classic/cull/candidates.h"
#include "classic/cull/quadrants.h"
#include "classic/driver/rows.h"
#include "classic/scene/scene.h"
#include "classic/shade/illumination.h"
#include "classic/test_util.h"
#include "classic/trace/prepared.h"
#include "classic/trace/trace.h"
#include "image/targa.h"

using vexil::Quads;
using vexil::Ray;
using vexil::scene;

namespace {

// Reads the atoms, lets `adjust` change the element table and settings,
// then prepares the scene as the driver does for a picture of size w x h.
void build(const std::string& coo, int w, int h, const std::function<void()>& adjust = [] {}) {
    vexil::reset_all();
    vexil::settings.width = w;
    vexil::settings.height = h;
    vexil::settings.filename1 = vexil_test::write_file("scene.coo", coo);
    scene.viewer = {w / 2.0, h / 2.0, 1000.0};
    vexil_test::capture([&] {
        vexil::get_sphere_vals(vexil::console);
        adjust();
        vexil::prepare_scene();
    });
}

// The closest-hit search of the primary ray of pixel (x, y), as the pixel
// loop makes it, on the scene as built.
struct Search {
    vexil::PreparedScene prepared = vexil::freeze_scene(scene, vexil::settings.width, vexil::settings.height);
    vexil::RowScratch scratch;

    vexil::Intersect at(int16_t x, int16_t y) {
        scratch.sweep.start_row(prepared.cull, y);
        int run_end;
        const vexil::ObjectSet candidates =
            scratch.sweep.at(prepared.cull, x, vexil::pixel_pattern(scene.viewer, x, y), &run_end);
        const Ray ray = vexil::get_ray(scene.viewer, x, y, 0);
        return vexil::get_intersect_info(prepared, ray,
                                         vexil::closest_primary_hit(prepared, candidates, ray, scratch.ray));
    }
    const double* t() const { return scratch.ray.t.data(); }
    // The bytes of pixel (x, y) as the pixel loop writes them.
    vexil::Bgr pixel(int x, int y) {
        std::vector<uint8_t> row(3 * static_cast<std::size_t>(prepared.width));
        vexil::render_row(prepared, scratch, y, row.data());
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
};

bool same(vexil::Bgr a, vexil::Bgr b) { return a.b == b.b && a.g == b.g && a.r == b.r; }

}  // namespace

// The smallest positive t wins; of equal ones the higher object index.
TEST(ClosestHit, ChoiceAndTies) {
    // A large atom far from the viewer and a small one before it, in both orders.
    for (const char* coo : {"15 0 0 -1\n1 0 0 2\n", "1 0 0 2\n15 0 0 -1\n"}) {
        build(coo, 40, 40);
        Search search;
        vexil::Intersect hit = search.at(20, 20);
        int front = scene.spherray[0].atomic_number == 1 ? 0 : 1;
        EXPECT_EQ(hit.object, front) << coo;
        EXPECT_GT(search.t()[1 - front], search.t()[front]);
    }
    // Two atoms of different elements at one place and of one radius: the
    // later one is chosen, and the pixel takes its colour.
    build("6 0 0 1\n7 0 0 1\n", 40, 40, [] {
        scene.elements[2].radius = scene.elements[1].radius;
        scene.dist_threshold = -1;
    });
    Search search;
    vexil::Intersect hit = search.at(20, 20);
    EXPECT_EQ(search.t()[0], search.t()[1]);
    EXPECT_EQ(hit.object, 1);
    const Ray ray = vexil::get_ray(scene.viewer, 20, 20, 0);
    const vexil::Bgr nitrogen = vexil::pixel_bytes(vexil::get_local_cont(scene, ray, hit));
    hit.object = 0;
    const vexil::Bgr carbon = vexil::pixel_bytes(vexil::get_local_cont(scene, ray, hit));
    EXPECT_FALSE(same(nitrogen, carbon));
    EXPECT_TRUE(same(search.pixel(20, 20), nitrogen));

    // A miss: background, no object.
    EXPECT_EQ(search.at(0, 0).object, -1);
    EXPECT_TRUE(same(search.pixel(0, 0), {255, 255, 255}));
}

// An object whose flags share no quadrant with the pixel is not a candidate
// of its ray, even where the ray would meet it.
TEST(ClosestHit, QuadrantGate) {
    build("6 0.5 0.5 0\n", 40, 40);  // wholly in the upper right quadrant
    ASSERT_EQ(scene.spherray[0].quads, (Quads{-1, 1, -1, -1}));
    Search search;
    auto gate_passes = [&](int16_t x, int16_t y) {
        bool found = false;
        search.prepared.cull.gate[vexil::pixel_pattern(scene.viewer, x, y)].for_each([&](int o) { found |= o == 0; });
        return found;
    };
    EXPECT_FALSE(gate_passes(10, 10));  // a lower left pixel
    EXPECT_TRUE(gate_passes(30, 30));
    EXPECT_TRUE(gate_passes(20, 10));  // on the vertical line: every quadrant
    EXPECT_EQ(search.at(28, 28).object, 0);  // the ray through the atom's centre
}

// A bond is hit between its atoms; the atoms win where they cover it.
TEST(ClosestHit, BondBetweenAtoms) {
    // Two hydrogens 1.5 apart along x.
    build("1 -0.75 0 0\n1 0.75 0 0\n", 200, 200);
    ASSERT_EQ(scene.num_bonds, 1);
    Search search;
    EXPECT_EQ(search.at(100, 100).object, 200);
    EXPECT_EQ(search.at(100, 130).object, -1);
    // multk = 100 / 0.75; the first atom's centre lands on x = 0 in space, at
    // 1000 / 1800 of that on the picture plane.
    int16_t x = static_cast<int16_t>(100 - 100 * 1000.0 / 1800.0);
    EXPECT_EQ(search.at(x, 100).object, 0);
}

// Oblique bonds turned about two or three axes: wherever the search meets
// the cylinder, the hit lies on its surface and the normal stands square on
// the bond's axis, as long as the radius, pointing from the axis to the hit.
TEST(ClosestHit, ObliqueBondsUnderTurns) {
    struct Case {
        const char* coo;  // two atoms without a sphere, 1.41 apart
        std::array<int16_t, 3> turns;
    };
    const std::vector<Case> cases = {
        {"17 -0.5 -0.4 -0.3\n17 0.5 0.4 0.3\n", {30, 45, 0}},
        {"17 -0.5 -0.4 -0.3\n17 0.5 0.4 0.3\n", {0, 60, -35}},
        {"17 -0.5 -0.4 -0.3\n17 0.5 0.4 0.3\n", {20, -50, 110}},
        {"17 0.3 -0.5 0.4\n17 -0.3 0.5 -0.4\n", {-75, 15, 140}},
        {"17 0 0 -0.7\n17 0.1 0 0.7\n", {40, 0, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coo << c.turns[0] << " " << c.turns[1] << " " << c.turns[2]);
        build(c.coo, 200, 200, [&] { vexil::settings.xyz_rotation = c.turns; });
        ASSERT_EQ(scene.num_bonds, 1);
        const vexil::Bond& bond = scene.bondarray[0];
        const vexil::Point a = scene.spherray[bond.atom1].center, b = scene.spherray[bond.atom2].center;
        const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len, uz = (b.z - a.z) / len;
        const double radius = scene.cyl_radius;
        // Distance of a point from the axis line.
        auto off_axis = [&](double px, double py, double pz) {
            const double dx = px - a.x, dy = py - a.y, dz = pz - a.z;
            const double along = dx * ux + dy * uy + dz * uz;
            return std::sqrt(dx * dx + dy * dy + dz * dz - along * along);
        };
        Search search;
        int hits = 0;
        for (int16_t y = 0; y < 200; y += 3) {
            for (int16_t x = 0; x < 200; x += 3) {
                const vexil::Intersect hit = search.at(x, y);
                if (hit.object != 200) continue;
                ++hits;
                const double n = std::sqrt(hit.nx * hit.nx + hit.ny * hit.ny + hit.nz * hit.nz);
                EXPECT_NEAR(n, radius, 1e-9 * radius) << x << " " << y;
                EXPECT_NEAR((hit.nx * ux + hit.ny * uy + hit.nz * uz) / n, 0.0, 1e-9) << x << " " << y;
                // The hit point and the origins are truncated to whole numbers.
                EXPECT_NEAR(off_axis(hit.px, hit.py, hit.pz), radius, 4.0) << x << " " << y;
                EXPECT_LT(off_axis(hit.px - hit.nx, hit.py - hit.ny, hit.pz - hit.nz), 4.0) << x << " " << y;
            }
        }
        EXPECT_GT(hits, 100);
    }
}

// The pixel loop's tables belong to one picture: after a one-atom scene, a
// reset and an empty scene, nothing of the atom is left to be searched.
TEST(ClosestHit, EachPictureBuildsItsOwnTables) {
    build("6 0 0 1\n", 40, 40);
    {
        Search search;
        EXPECT_EQ(search.at(20, 20).object, 0);
    }
    vexil::reset_all();
    vexil::settings.width = vexil::settings.height = 40;
    scene.viewer = {20, 20, 1000};
    Search empty;
    EXPECT_EQ(empty.at(20, 20).object, -1);
    EXPECT_TRUE(same(empty.pixel(20, 20), {255, 255, 255}));
}
