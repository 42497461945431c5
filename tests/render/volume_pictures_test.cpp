// The grid options through the command: a cube file's orbital drawn with
// both phases, the same bytes on any thread count; the summary names the
// levels and the grid; a surface asked of a file without a grid is a usage
// error that names --volume; a second grid colours the surface, and the
// colour bar reads its values.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "images.h"
#include "process.h"

namespace vexil_render_test {
namespace {

// A p orbital on the oxygen of a water molecule, ångström units (negative
// first count), one orbital listed.
std::string p_orbital_cube() {
    std::ostringstream s;
    const int n = 24;
    const double step = 0.3, lo = -3.45;
    s << "test orbital\nsecond line\n-3 " << lo << " " << lo << " " << lo << "\n";
    s << -n << " " << step << " 0 0\n" << n << " 0 " << step << " 0\n" << n << " 0 0 " << step << "\n";
    s << "8 8.0 0.0 0.0 0.0\n1 1.0 0.76 0.59 0.0\n1 1.0 -0.76 0.59 0.0\n1 12\n";
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) {
                const double x = lo + i * step, y = lo + j * step, z = lo + k * step;
                s << " " << z * std::exp(-std::sqrt(x * x + y * y + z * z)) << (k % 6 == 5 ? "\n" : "");
            }
            s << "\n";
        }
    return s.str();
}

class VolumePictures : public Folder {};

TEST_F(VolumePictures, SameBytesOnAnyThreadCount) {
    spit(path("water.cube"), p_orbital_cube());
    const Result one = vexil({"render", "water.cube", "--iso", "+0.05,-0.05", "--size", "160x120", "--shadows", "--ao",
                              "4", "--iso-opacity", "0.6", "--threads", "1", "-o", "one.png"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("iso +0.05,-0.05 on orbital 12 (24 x 24 x 24 points)"), std::string::npos) << one.err;
    const Result seven = vexil({"render", "water.cube", "--iso", "+0.05,-0.05", "--size", "160x120", "--shadows",
                                "--ao", "4", "--iso-opacity", "0.6", "--threads", "7", "-o", "seven.png"});
    ASSERT_EQ(seven.status, 0) << seven.err;
    EXPECT_EQ(slurp(path("one.png")), slurp(path("seven.png")));
    // The surfaces change the picture.
    ASSERT_EQ(vexil({"render", "water.cube", "--size", "160x120", "-o", "bare.png"}).status, 0);
    EXPECT_NE(slurp(path("one.png")), slurp(path("bare.png")));
}

TEST_F(VolumePictures, SurfaceWithoutGridIsAUsageError) {
    spit(path("m.xyz"), kMolecule);
    const Result r = vexil({"render", "m.xyz", "--iso", "0.1", "-o", "m.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--volume"), std::string::npos) << r.err;
    // With a grid beside it, the molecule file draws its surface.
    spit(path("water.cube"), p_orbital_cube());
    const Result v =
        vexil({"render", "m.xyz", "--volume", "water.cube", "--iso-enclose", "90%", "--size", "80x60", "-o", "m.png"});
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.err.find("enclosing 90 % of the integral of f^2"), std::string::npos) << v.err;
}

// The orbital's surface coloured by the orbital itself, turned so that +z
// points down: the positive lobe below in the map's warm end, the negative
// above in its cool end; --colorbar draws the map beside it, warm at the
// top.
TEST_F(VolumePictures, SecondGridColoursTheSurface) {
    spit(path("water.cube"), p_orbital_cube());
    const std::vector<std::string> common{"render", "water.cube", "--iso", "+0.05,-0.05", "--color-volume",
                                          "water.cube", "--colormap", "coolwarm", "--color-range", "-0.1,0.1",
                                          "--size", "400x300", "--rotate", "90,0,0"};
    std::vector<std::string> plain = common, bar = common;
    plain.insert(plain.end(), {"-o", "plain.png"});
    bar.insert(bar.end(), {"--colorbar", "-o", "bar.png"});
    ASSERT_EQ(vexil(plain).status, 0);
    ASSERT_EQ(vexil(bar).status, 0);
    const auto warm = [](const uint8_t* p) { return p[0] > p[2] + 40; };
    const auto cool = [](const uint8_t* p) { return p[2] > p[0] + 40; };
    const auto image = vexil_render_test::read_png(slurp(path("plain.png")));
    ASSERT_TRUE(image.ok());
    long cool_top = 0, warm_bottom = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            if (y < image.height / 2 && cool(p)) ++cool_top;
            if (y >= image.height / 2 && warm(p)) ++warm_bottom;
        }
    EXPECT_GT(cool_top, 1000);
    EXPECT_GT(warm_bottom, 1000);
    // A column whose coloured pixels run from warm at the top to cool at
    // the bottom: the bar's, which the surface alone has not.
    const auto bar_columns = [&](const vexil_render_test::Image& im) {
        int n = 0;
        for (int x = 0; x < im.width; ++x) {
            int top = -1, bottom = -1;
            for (int y = 0; y < im.height; ++y)
                if (warm(im.at(x, y)) || cool(im.at(x, y))) {
                    if (top < 0) top = y;
                    bottom = y;
                }
            n += top >= 0 && bottom - top > im.height / 2 && warm(im.at(x, top)) && cool(im.at(x, bottom));
        }
        return n;
    };
    const auto with_bar = vexil_render_test::read_png(slurp(path("bar.png")));
    ASSERT_TRUE(with_bar.ok());
    EXPECT_EQ(bar_columns(image), 0);
    EXPECT_GT(bar_columns(with_bar), 5);
}

// The mesh style keeps only the lines where the surface meets the grid's
// planes: some of the solid surface's pixels, far from all.
TEST_F(VolumePictures, MeshDrawsTheGridLinesAlone) {
    spit(path("water.cube"), p_orbital_cube());
    const std::vector<std::string> common{"render", "water.cube", "--iso", "+0.05,-0.05", "--size", "300x225",
                                          "--bond-radius", "0", "--atom-scale", "0.01"};
    std::vector<std::string> solid = common, mesh = common;
    solid.insert(solid.end(), {"-o", "solid.png"});
    mesh.insert(mesh.end(), {"--iso-style", "mesh", "-o", "mesh.png"});
    ASSERT_EQ(vexil(solid).status, 0);
    ASSERT_EQ(vexil(mesh).status, 0);
    const auto covered = [&](const std::string& name) {
        const auto im = vexil_render_test::read_png(slurp(path(name)));
        long n = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                const uint8_t* p = im.at(x, y);
                n += p[0] < 250 || p[1] < 250 || p[2] < 250;
            }
        return n;
    };
    const long full = covered("solid.png"), lines = covered("mesh.png");
    EXPECT_GT(full, 5000);
    EXPECT_GT(lines, full / 20);
    EXPECT_LT(lines, full * 3 / 4);
}

}  // namespace
}  // namespace vexil_render_test
