// Coordination polyhedra in the picture: translucent by their opacity (none
// at 0, the atoms behind hidden at 1), the same bytes on any thread count,
// and the errors of their options.
#include <gtest/gtest.h>

#include <string>

#include "pictures.h"

namespace vexil_render_test {
namespace {

// Rutile's cell, 2 x 2 x 2, as extended XYZ.
std::string rutile() {
    const double a = 4.594, c = 2.959, u = 0.3048;
    const double f[6][3] = {{0, 0, 0}, {.5, .5, .5}, {u, u, 0}, {1 - u, 1 - u, 0}, {.5 + u, .5 - u, .5}, {.5 - u, .5 + u, .5}};
    std::string out = "6\nLattice=\"4.594 0 0 0 4.594 0 0 0 2.959\"\n";
    for (int k = 0; k < 6; ++k)
        out += std::string(k < 2 ? "Ti " : "O ") + std::to_string(f[k][0] * a) + " " + std::to_string(f[k][1] * a) + " " +
               std::to_string(f[k][2] * c) + "\n";
    return out;
}

const std::vector<std::string> kLook = {"rutile.xyz", "--supercell", "2,2,2", "--rotate", "20,30,0", "--aa", "2",
                                        "--size", "160x120"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using PolyhedraPictures = Pictures;

TEST_F(PolyhedraPictures, SeenThroughByTheirOpacity) {
    spit(path("rutile.xyz"), rutile());
    const Image plain = draw(kLook, "plain.ppm");
    const Image none = draw(with(kLook, {"--polyhedra", "element Ti", "--polyhedra-opacity", "0"}), "none.ppm");
    const Image half = draw(with(kLook, {"--polyhedra", "element Ti"}), "half.ppm");
    const Image solid = draw(with(kLook, {"--polyhedra", "element Ti", "--polyhedra-opacity", "1"}), "solid.ppm");
    ASSERT_TRUE(plain.ok() && none.ok() && half.ok() && solid.ok());
    EXPECT_TRUE(same_pixels(plain, none));
    EXPECT_FALSE(same_pixels(plain, half));
    EXPECT_FALSE(same_pixels(half, solid));
    // At 0.5 the red oxygens behind the faces still show; at 1 fewer do.
    auto red = [](const Image& im) {
        int n = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                const uint8_t* p = im.at(x, y);
                n += p[0] > 120 && p[1] < p[0] / 2 && p[2] < p[0] / 2;
            }
        return n;
    };
    EXPECT_LT(red(solid), red(half));
    EXPECT_LT(red(half), red(plain));
    // one thread or seven: the same bytes, with shadows through the faces
    const std::vector<std::string> shadows = with(kLook, {"--polyhedra", "element Ti", "--shadows", "--ao", "2"});
    render(with(shadows, {"--threads", "1"}), "one.png");
    render(with(shadows, {"--threads", "7"}), "seven.png");
    EXPECT_EQ(slurp(path("one.png")), slurp(path("seven.png")));
}

TEST_F(PolyhedraPictures, OptionsRefused) {
    spit(path("rutile.xyz"), rutile());
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--polyhedra", "element"}, "--polyhedra: "},
             {{"--polyhedra", "element Ti", "--polyhedra-opacity", "1.5"}, "--polyhedra-opacity"},
         }) {
        const Result r = vexil(with(with({"render", "rutile.xyz", "-o", "x.png"}, args), {}));
        EXPECT_EQ(r.status, 2) << says;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vexil_render_test
