// A rendered picture read back by the tests' own Targa reader: the header's
// bottom-up row order and the order the rows are written in must agree, or
// the molecule comes out upside down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "render/images.h"

namespace fs = std::filesystem;

TEST(PictureOrientation, TheTopOfTheMoleculeIsAtTheTop) {
    fs::path dir = fs::path(testing::TempDir()) / ("vexil_picture_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Gone however the test ends, a failed assertion included.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> cleanup(&dir, [](const fs::path* d) {
        std::error_code ignored;
        fs::remove_all(*d, ignored);
    });
    // Carbon up and to the right (+y is up), oxygen straight below it.
    std::ofstream(dir / "two.coo") << "6 3 4 0\n8 3 -4 0\n";
    std::string render = "cd " + dir.string() + " && " + VEXIL_BINARY + " /itwo.coo /ttwo.tga /l > render.log";
    ASSERT_EQ(std::system(render.c_str()), 0) << "render failed; see " << (dir / "render.log");

    // With the default 400 x 400 picture the carbon's centre, 5 Å from the
    // origin, is placed 200 pixels from the middle at depth 800 behind the
    // picture plane; seen from 1000 in front it lands at (266.7, 288.9)
    // counted from the bottom left, that is row 110 counted from the top.
    std::ifstream in(dir / "two.tga", std::ios::binary);
    const vexil_render_test::Image im = vexil_render_test::read_targa(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(im.ok()) << im.error;
    EXPECT_EQ(im.width, 400);
    EXPECT_EQ(im.height, 400);
    const uint8_t *carbon = im.at(267, 110), *oxygen = im.at(267, 289), *empty = im.at(133, 110);
    // Carbon's built-in colour is mostly blue, oxygen's mostly red.
    EXPECT_GT(carbon[2], carbon[0] + 40) << "top right should be the carbon";
    EXPECT_GT(oxygen[0], oxygen[1] + 40) << "bottom right should be the oxygen";
    EXPECT_EQ(empty[0] + empty[1] + empty[2], 3 * 255) << "top left should be background";
}
