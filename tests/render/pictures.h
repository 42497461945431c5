// A scratch folder in which `vexil render` draws pictures that the test
// then reads back pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images.h"
#include "process.h"

namespace vexil_render_test {

class Pictures : public Folder {
  protected:
    // `vexil render ARGS -q -o OUTPUT`; a failed run fails the test.
    void render(const std::vector<std::string>& args, const std::string& output) {
        std::vector<std::string> all{"render"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"-q", "-o", output});
        const Result r = vexil(all);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // The same, and the picture it wrote, which must be readable.
    Image draw(const std::vector<std::string>& args, const std::string& output) {
        render(args, output);
        Image im = read_picture(slurp(path(output)));
        EXPECT_TRUE(im.ok()) << output << ": " << im.error;
        return im;
    }
};

// The bytes of a picture as they are compared: the same size and samples.
inline bool same_pixels(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.channels == b.channels && a.px == b.px;
}

}  // namespace vexil_render_test
