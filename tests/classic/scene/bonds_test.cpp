// Bond detection on the centres as read, and each bond's cylinder frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "classic/scene/scene.h"
#include "classic/test_util.h"
#include "classic/trace/trace.h"

using vexil::scene;
using vexil_test::set_atoms;

namespace {

std::string bonds_of(const std::vector<vexil::Point>& centres) {
    vexil::reset_all();
    set_atoms(centres);
    return vexil_test::capture([] { vexil::get_bonds(vexil::console); });
}

// `cluster` atoms at one place, then `pairs` far-apart bonded pairs.
std::string crowd(int cluster, int pairs) {
    std::ostringstream s;
    // Atoms at one place all bond with each other, so n of them give n(n-1)/2 bonds: 24 give 276.
    // Each pair below adds exactly one, as its atoms are 1 apart while the next pair starts 9
    // further on.
    for (int i = 0; i < cluster; ++i) s << "6 0 0 0\n";
    for (int k = 1; k <= pairs; ++k) s << "6 " << 10 * k << " 0 0\n6 " << 10 * k + 1 << " 0 0\n";
    return s.str();
}

}  // namespace

TEST(Bonds, DistanceThreshold) {
    struct Case {
        vexil::Point second;
        int bonds;
    };
    // The limit itself still counts as a bond: 1.6 is in and 1.6001 is out. The distance is the
    // true length and not a check per axis: (1, 1, 1) is 1.732 long and fails, (0.9, 0.9, 0.9) is
    // 1.559 long and passes.
    const std::vector<Case> cases = {
        {{1.6, 0, 0}, 1}, {{0, 0, -1.6}, 1}, {{1.6001, 0, 0}, 0}, {{0, 0, 0}, 1}, {{1.0, 1.0, 1.0}, 0},
        {{0.9, 0.9, 0.9}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second.x << " " << c.second.y << " " << c.second.z);
        std::string out = bonds_of({{0, 0, 0}, c.second});
        EXPECT_EQ(scene.num_bonds, c.bonds);
        EXPECT_EQ(out, "\n" + std::to_string(c.bonds) + " bonds are calculated to exist in this molecule.\n");
    }
    // Two atoms at one place make a bond of length 0.
    bonds_of({{2, 3, 4}, {2, 3, 4}});
    EXPECT_EQ(scene.bondarray[0].length, 0.0);

    // The threshold of the render settings applies, in ångströms.
    vexil::reset_all();
    scene.dist_threshold = 3.0;
    // The distances are 3, 3.1 and 0.1, so with a threshold of 3 the pairs 0-1 and 1-2 bond and
    // 0-2 does not.
    set_atoms({{0, 0, 0}, {3, 0, 0}, {3.1, 0, 0}});
    vexil_test::capture([] { vexil::get_bonds(vexil::console); });
    EXPECT_EQ(scene.num_bonds, 2);
}

TEST(Bonds, NumberingAndColourPointers) {
    // Only 0-2 and 1-2 are close.
    bonds_of({{0, 0, 0}, {3, 0, 0}, {1.5, 0, 0}, {1.5, 0, 9}});
    ASSERT_EQ(scene.num_bonds, 2);
    EXPECT_EQ(scene.bondarray[0].atom1, 0);
    EXPECT_EQ(scene.bondarray[0].atom2, 2);
    EXPECT_EQ(scene.bondarray[1].atom1, 1);
    EXPECT_EQ(scene.bondarray[1].atom2, 2);
    EXPECT_DOUBLE_EQ(scene.bondarray[1].length, 1.5);
    // The entry after the last bond holds -1 for both atoms.
    EXPECT_EQ(scene.bondarray[2].atom1, -1);
    EXPECT_EQ(scene.bondarray[2].atom2, -1);
    vexil::load_cyl_pointers();
    // Bond k has its colour pointer at 200 + k, behind the slots of the 200 possible atoms. All
    // bonds share the one cylinder colour, and the slot after the last bond is null.
    EXPECT_EQ(scene.kd_ptr[200], &scene.cyl_colors);
    EXPECT_EQ(scene.kd_ptr[201], &scene.cyl_colors);
    EXPECT_EQ(scene.kd_ptr[202], nullptr);

    // Four atoms all close: pairs in ascending (i, j) order.
    bonds_of({{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}});
    const int want[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    ASSERT_EQ(scene.num_bonds, 6);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(scene.bondarray[k].atom1, want[k][0]) << k;
        EXPECT_EQ(scene.bondarray[k].atom2, want[k][1]) << k;
    }

    bonds_of({{0, 0, 0}});
    EXPECT_EQ(scene.num_bonds, 0);
}

// 300 bonds fit; the 301st ends the run with three lines and no picture.
TEST(Bonds, BondLimit) {
    std::string tga = vexil_test::scratch("out.tga");
    std::remove(tga.c_str());
    std::string ok = vexil_test::write_file("300.coo", crowd(24, 24));  // 276 + 24 bonds
    vexil_test::RunResult r = vexil_test::run_program({"/i" + ok, "/t" + tga, "/w1", "/h1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n300 bonds are calculated to exist in this molecule.\n"), std::string::npos);
    EXPECT_EQ(scene.num_bonds, 300);
    // The picture of the accepted run must go, or the last check of this test would find it and
    // fail.
    std::remove(tga.c_str());

    std::string over = vexil_test::write_file("301.coo", crowd(24, 25));
    r = vexil_test::run_program({"/i" + over, "/t" + tga, "/w1", "/h1"});
    EXPECT_EQ(r.status, 1);
    // The text starts at the echo of the last option, which shows that nothing is printed between
    // it and the error.
    const std::string tail =
        "the height is 1\n"
        "\n\nERROR: Too Many bonds computed!!!. Lower bond_length threshold.\n"
        "NOTE: Number of bonds limited to 300."
        "\nContact Pelloran if application requires more bonds.\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_FALSE(vexil_test::exists(tga));
}

TEST(Bonds, LengthsToScreenUnits) {
    bonds_of({{0, 0, 0}, {0, 1.5, 0}});
    // At 40 screen units per ångström the default cylinder radius of 0.24 becomes 9.6 and the bond
    // length of 1.5 becomes 60.
    scene.multk = 40;
    vexil::adjust_lengths();
    EXPECT_NEAR(scene.cyl_radius, 9.6, 1e-12);
    EXPECT_NEAR(scene.bondarray[0].length, 60.0, 1e-12);
}

// Every row of the frame table: the stored angles in degrees, and that the
// frame's +y axis, turned z after y after x, runs along the bond.
TEST(Bonds, FrameAngles) {
    struct Case {
        vexil::Point d;
        double ax, ay, az;
    };
    const double k = 180 / vexil::kClassicPi;
    // The rows follow three patterns. With x = 0 the bond is reached by turning about x alone: (0,
    // 3, 3) gives 45. With y = 0 and both others non-zero, x is -90 and y is atan2(x, z) - 180:
    // (1, 0, 1) gives 45 - 180 = -135. Otherwise x is asin(z / length) and z is -atan2(x, y): (1,
    // 1, 1) gives about 35.26 and -45.
    const std::vector<Case> cases = {
        {{0, 0, 0}, -90, 0, 0},
        {{0, 7, 0}, 0, 0, 0},
        {{0, -7, 0}, -180, 0, 0},
        {{0, 0, 7}, 90, 0, 0},
        {{0, 0, -7}, -90, 0, 0},
        {{0, 3, 3}, 45, 0, 0},
        {{0, -3, 3}, 135, 0, 0},
        {{7, 0, 0}, 0, 0, -90},
        {{-7, 0, 0}, 0, 0, 90},
        {{1, 0, 1}, -90, -135, 0},
        {{1, 0, -1}, -90, -45, 0},
        {{-2, 0, 1}, -90, std::atan2(-2.0, 1.0) * k - 180, 0},
        {{1, 1, 0}, 0, 0, -45},
        {{-1, 1, 0}, 0, 0, 45},
        {{1, 1, 1}, std::asin(1 / std::sqrt(3.0)) * k, 0, -45},
        {{2, -1, -3}, std::asin(-3 / std::sqrt(14.0)) * k, 0, -std::atan2(2.0, -1.0) * k},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d.x << " " << c.d.y << " " << c.d.z);
        vexil::reset_all();
        // Starting away from the origin shows that the angles depend on the difference of the
        // centres alone. These coordinates are exact in binary, so the start can be compared
        // exactly.
        set_atoms({{100.25, 50.5, -800.75}, {100.25 + c.d.x, 50.5 + c.d.y, -800.75 + c.d.z}});
        // The bond is entered by hand because get_bonds would reject most of these vectors as
        // longer than the threshold.
        scene.bondarray[0].atom1 = 0;
        scene.bondarray[0].atom2 = 1;
        scene.num_bonds = 1;
        vexil::rotate_bonds();
        vexil::translate_bonds();
        const vexil::Bond& b = scene.bondarray[0];
        EXPECT_NEAR(b.angles[0], c.ax, 1e-6);
        EXPECT_NEAR(b.angles[1], c.ay, 1e-6);
        EXPECT_NEAR(b.angles[2], c.az, 1e-6);
        EXPECT_EQ(b.start.x, 100.25);
        EXPECT_EQ(b.start.y, 50.5);
        EXPECT_EQ(b.start.z, -800.75);

        double len = std::sqrt(c.d.x * c.d.x + c.d.y * c.d.y + c.d.z * c.d.z);
        // Two atoms at one place give no direction to compare with; the stored -90 about x turns
        // +y to -z, so that is what is expected.
        vexil::Point u = len > 0 ? vexil::Point{c.d.x / len, c.d.y / len, c.d.z / len} : vexil::Point{0, 0, -1};
        vexil::Ray axis = vexil::rotate_ray({0, 0, 0, 0.0, 1.0, 0.0}, b.angles.data());
        EXPECT_NEAR(axis.dx, u.x, 1e-8);
        EXPECT_NEAR(axis.dy, u.y, 1e-8);
        EXPECT_NEAR(axis.dz, u.z, 1e-8);
    }
}
