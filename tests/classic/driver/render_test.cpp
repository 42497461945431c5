// Whole renders of small scenes, checked at chosen pixels against colours
// worked out by hand from the geometry and the lighting formula.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include "classic/test_util.h"

namespace {

using vexil::Color;

// The built-in light: one white light at (0, 0, 1000) of factor 0.44,
// ambient 0.277, ks 0.9, exponent 20.
Color lit(Color kd, double cos_theta, double cos_phi) {
    const double highlight = 0.9 * std::pow(cos_phi, 20.0);
    return {kd.r * 0.277 + 0.44 * (kd.r * cos_theta + highlight), kd.g * 0.277 + 0.44 * (kd.g * cos_theta + highlight),
            kd.b * 0.277 + 0.44 * (kd.b * cos_theta + highlight)};
}

int byte_of(double c) {
    int v = static_cast<int>(c * 255);
    return v > 255 ? 255 : v;
}

struct Picture {
    int width, height;
    std::vector<unsigned char> bytes;

    // Blue, green, red of pixel (x, y); row 0 is the first row in the file.
    std::vector<int> at(int x, int y) const {
        std::size_t o = 18 + 3 * (static_cast<std::size_t>(y) * width + x);
        return {bytes.at(o), bytes.at(o + 1), bytes.at(o + 2)};
    }
};

Picture render(const std::string& coo, int w, int h, std::vector<std::string> extra = {}) {
    std::string in = vexil_test::write_file("scene.coo", coo);
    std::string out = vexil_test::scratch("scene.tga");
    std::vector<std::string> args = {"/i" + in, "/t" + out, "/w" + std::to_string(w), "/h" + std::to_string(h)};
    args.insert(args.end(), extra.begin(), extra.end());
    vexil_test::RunResult r = vexil_test::run_program(args);
    EXPECT_EQ(r.status, 0) << r.out;
    Picture p{w, h, vexil_test::read_bytes(out)};
    EXPECT_EQ(p.bytes.size(), 18u + 3u * w * h);
    std::remove(out.c_str());
    return p;
}

std::vector<int> bgr(Color c) { return {byte_of(c.b), byte_of(c.g), byte_of(c.r)}; }

const Color kCarbon = {0.435, 0.447, 0.902};
const Color kBond = {0.882, 0.416, 0.569};

}  // namespace

// One carbon atom one ångström in front of the origin, 60 x 40 pixels.
// multk = 20 / 1, so the atom sits at (30, 20, 20 - 800) with radius 9.
// The centre ray from (30, 20, 1000) straight down meets it at t = 1771:
// hit (30, 20, -771), normal (0, 0, 9).  L runs to (0, 0, 1000), V straight
// up; R = 2 cos_theta N - L then makes cos_phi equal to cos_theta.
TEST(Render, SingleAtom) {
    Picture p = render("6 0 0 1\n", 60, 40);
    const double cos_theta = 1771 / std::sqrt(30.0 * 30 + 20.0 * 20 + 1771.0 * 1771);
    EXPECT_EQ(p.at(30, 20), bgr(lit(kCarbon, cos_theta, cos_theta)));
    EXPECT_EQ(p.at(30, 20), (std::vector<int>{255, 182, 180}));  // worked out: r 0.7062, g 0.7148, b 1.041
    for (auto [x, y] : {std::pair{0, 0}, {59, 0}, {0, 39}, {59, 39}, {30, 30}, {40, 20}})
        EXPECT_EQ(p.at(x, y), (std::vector<int>{255, 255, 255})) << x << " " << y;
    // The atom's disc reaches about 5 pixels from the centre on the screen.
    for (auto [x, y] : {std::pair{34, 20}, {26, 20}, {30, 24}, {30, 16}})
        EXPECT_NE(p.at(x, y), (std::vector<int>{255, 255, 255})) << x << " " << y;
}

// The background of the render file fills every pixel that meets nothing.
TEST(Render, BackgroundFromFile) {
    std::string qzl = vexil_test::write_file(
        "bg.qzl",
        "viewer 5 5 5\nambient 0.277 0.277 0.277\n"
        "l1 0.44 0 0 1000 1 1 1\nl2 0 0 0 0 1 1 1\nl3 0 0 0 0 1 1 1\nl4 0 0 0 0 1 1 1\nl5 0 0 0 0 1 1 1\n"
        "ks 0.9\nn 20\nbackground 0.25 0.5 0.75\n");
    Picture p = render("6 0 0 1\n", 60, 40, {"/c" + qzl});
    EXPECT_EQ(p.at(0, 0), (std::vector<int>{191, 127, 63}));
    EXPECT_EQ(p.at(45, 33), (std::vector<int>{191, 127, 63}));
    // The viewer record has no effect: the atom is still at the centre.
    const double cos_theta = 1771 / std::sqrt(30.0 * 30 + 20.0 * 20 + 1771.0 * 1771);
    EXPECT_EQ(p.at(30, 20), bgr(lit(kCarbon, cos_theta, cos_theta)));
}

// Two hydrogens 1.5 apart, the farther 1 from the origin, 200 x 200 pixels:
// multk = 100, atoms at (50, 100, -800) and (200, 100, -800), bond radius
// 0.245 x 100 = 24.5.  The ray of pixel (110, 100) runs along
// (10, 0, -1000) and meets the top of the bond where z = -800 + 24.5, that is
// at t = 1775.5 direction lengths: hit (117.755, 100, -775.5), truncated to
// (117, 100, -775), normal straight up.  Then L ~ (-117, -100, 1775),
// V ~ (-17, 0, 1775) and R = (117, 100, 1775) / |L|.  Turned a quarter about
// z the same pixel, transposed, sees the same colour.
TEST(Render, BondPixel) {
    std::string qzl = vexil_test::write_file(
        "bond.qzl",
        "v 0 0 0\na 0.277 0.277 0.277\n"
        "l 0.44 0 0 1000 1 1 1\nl 0 1000 0 1100 1 1 1\nl 0 0 0 1000 1 1 1\nl 0 0 0 1000 1 1 1\nl 0 0 0 1000 1 1 1\n"
        "ks 0.9\nn 20\nbg 1 1 1\ndepth 800\nbond 0.245 0.882 0.416 0.569\nthreshold 1.6\n");
    const double l = std::sqrt(117.0 * 117 + 100.0 * 100 + 1775.0 * 1775);
    const double v = std::sqrt(17.0 * 17 + 1775.0 * 1775);
    const double cos_theta = 1775 / l;
    const double cos_phi = (117.0 * -17 + 1775.0 * 1775) / (l * v);
    const std::vector<int> want = bgr(lit(kBond, cos_theta, cos_phi));

    struct Case {
        std::vector<std::string> rotation;
        int x, y, atom_x, atom_y;
    };
    for (const Case& c : {Case{{}, 110, 100, 200 - 100 + 56, 100}, Case{{"/z90"}, 100, 110, 100, 156}}) {
        std::vector<std::string> extra = {"/c" + qzl};
        extra.insert(extra.end(), c.rotation.begin(), c.rotation.end());
        Picture p = render("1 -0.5 0 0\n1 1 0 0\n", 200, 200, extra);
        SCOPED_TRACE(c.rotation.empty() ? "unrotated" : "z 90");
        EXPECT_EQ(p.at(c.x, c.y), want);
        // Away from the bond: background.
        EXPECT_EQ(p.at(c.y == 100 ? 110 : 60, c.y == 100 ? 60 : 110), (std::vector<int>{255, 255, 255}));
        // On the second atom (its centre projects to 100 + 100 x 1000 / 1800,
        // about 155.6): hydrogen's colour, not the bond's.
        std::vector<int> atom = p.at(c.atom_x, c.atom_y);
        EXPECT_NE(atom, want);
        EXPECT_NE(atom, (std::vector<int>{255, 255, 255}));
    }
}

// An odd size puts the viewer on half pixels: rays start at the truncated
// viewer but aim from the exact one.  61 x 41 pixels, multk = 20.5: the atom
// sits at (30.5, 20.5, -779.5) with radius 9.225.  The ray of pixel (30, 20)
// starts at (30, 20, 1000) along (-0.5, -0.5, -1000) and meets the atom near
// t = 1770.48, at (29.115, 19.115, -770.48), truncated to (29, 19, -770):
// normal (-1.5, -1.5, 9.5), L to (0, 0, 1000), V to (30, 20, 1000).
TEST(Render, OddSizeObliqueHit) {
    Picture p = render("6 0 0 1\n", 61, 41);
    auto unit = [](double x, double y, double z) {
        double l = std::sqrt(x * x + y * y + z * z);
        return std::vector<double>{x / l, y / l, z / l};
    };
    auto dot = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    std::vector<double> n = unit(-1.5, -1.5, 9.5), l = unit(-29, -19, 1770), v = unit(1, 1, 1770);
    double ct = dot(n, l);
    std::vector<double> r = unit(2 * ct * n[0] - l[0], 2 * ct * n[1] - l[1], 2 * ct * n[2] - l[2]);
    EXPECT_EQ(p.at(30, 20), bgr(lit(kCarbon, ct, dot(r, v))));
}
