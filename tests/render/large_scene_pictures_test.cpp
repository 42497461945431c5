// A scene of many atoms is read, framed and built on several threads in
// pieces: its picture has the same bytes on any thread count, in either
// projection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "pictures.h"

namespace vexil_render_test {
namespace {

// 27 000 water molecules on a lattice, each turned its own way: 81 000
// atoms and 54 000 bonds, more than one piece of every part that works in
// pieces.
std::string waters() {
    std::string out = "81000\nwaters\n";
    char line[96];
    for (int i = 0; i < 27000; ++i) {
        const double x = 3.1 * (i % 30), y = 3.1 * (i / 30 % 30), z = 3.1 * (i / 900), t = 0.37 * i;
        std::snprintf(line, sizeof line, "O %.4f %.4f %.4f\nH %.4f %.4f %.4f\nH %.4f %.4f %.4f\n", x, y, z,
                      x + 0.96 * std::cos(t), y + 0.96 * std::sin(t), z, x + 0.96 * std::cos(t + 1.82),
                      y + 0.96 * std::sin(t + 1.82), z + 0.1);
        out += line;
    }
    return out;
}

using LargeScenePictures = Pictures;

TEST_F(LargeScenePictures, SameBytesOnAnyThreadCount) {
    spit(path("waters.xyz"), waters());
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        std::vector<std::string> look = {"waters.xyz", "--rotate", "25,40,0", "--size", "96x72"};
        if (ortho) look.push_back("--ortho");
        std::string first;
        for (const char* threads : {"1", "3", "8"}) {
            std::vector<std::string> args = look;
            args.insert(args.end(), {"--threads", threads});
            render(args, std::string("t") + threads + ".png");
            const std::string bytes = slurp(path(std::string("t") + threads + ".png"));
            ASSERT_FALSE(bytes.empty());
            if (first.empty()) first = bytes;
            EXPECT_EQ(bytes, first) << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace vexil_render_test
