// A rendered picture read back by an independent Targa reader (Pillow):
// the header's bottom-up row order and the order the rows are written in
// must agree, or the molecule comes out upside down.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The first Python that has Pillow: the one on the PATH, else the system's,
// where Debian's python3-pil installs it.  Empty when there is none.
std::string python_with_pillow() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        std::string cmd = std::string(python) + " -c 'import PIL' > /dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return python;
    }
    return {};
}

std::string run(const std::string& cmd) {
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

}  // namespace

TEST(PictureOrientation, PillowSeesTheTopOfTheMoleculeAtTheTop) {
    const std::string python = python_with_pillow();
    if (python.empty()) GTEST_SKIP() << "Pillow is not installed (python3 -c 'import PIL' fails)";
    fs::path dir = fs::path(testing::TempDir()) / ("vexil_picture_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Carbon up and to the right (+y is up), oxygen straight below it.
    std::ofstream(dir / "two.coo") << "6 3 4 0\n8 3 -4 0\n";
    std::string render = "cd " + dir.string() + " && " + VEXIL_BINARY + " /itwo.coo /ttwo.tga /l > render.log";
    ASSERT_EQ(std::system(render.c_str()), 0) << "render failed; see " << (dir / "render.log");

    // With the default 400 x 400 picture the carbon's centre, 5 Å from the
    // origin, is placed 200 pixels from the middle at depth 800 behind the
    // picture plane; seen from 1000 in front it lands at (266.7, 288.9)
    // counted from the bottom left, that is row 110 counted from the top.
    const std::array<std::pair<int, int>, 3> points = {{{267, 110}, {267, 289}, {133, 110}}};
    std::string script = "from PIL import Image\n"
                         "im = Image.open('" + (dir / "two.tga").string() + "').convert('RGB')\n"
                         "print(im.size[0], im.size[1])\n";
    for (auto [x, y] : points) script += "print(*im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + ")))\n";
    std::ofstream(dir / "read.py") << script;
    std::string out = run(python + " " + (dir / "read.py").string());

    int w = 0, h = 0, rgb[3][3] = {};
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d %d %d %d %d %d %d", &w, &h, &rgb[0][0], &rgb[0][1], &rgb[0][2],
                          &rgb[1][0], &rgb[1][1], &rgb[1][2], &rgb[2][0], &rgb[2][1], &rgb[2][2]),
              11)
        << out;
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 400);
    // Carbon's built-in colour is mostly blue, oxygen's mostly red.
    EXPECT_GT(rgb[0][2], rgb[0][0] + 40) << "top right should be the carbon: " << out;
    EXPECT_GT(rgb[1][0], rgb[1][1] + 40) << "bottom right should be the oxygen: " << out;
    EXPECT_EQ(rgb[2][0] + rgb[2][1] + rgb[2][2], 3 * 255) << "top left should be background: " << out;
    fs::remove_all(dir);
}
