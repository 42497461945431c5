// The grid options through the command: a cube file's orbital drawn with
// both phases, the same bytes on any thread count; the summary names the
// levels and the grid; a surface asked of a file without a grid is a usage
// error that names --volume.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace vexil_render_test
