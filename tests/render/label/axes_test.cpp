// The axes' triad on pictures of any shape and cells of any vectors: it
// stays inside the picture, paints only its corner, and a vector out of
// range (infinite, not a number, zero) leaves its letter alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/label/axes.h"

namespace vexil::label {
namespace {

TEST(AxesTriad, PaintsItsCornerOfAnyPictureWithAnyVectors) {
    const Font font(kDefaultFont);
    const double inf = INFINITY, nan = NAN;
    struct Case {
        int width, height;
        std::array<Vec, 3> axes;
    };
    for (const Case& c : std::vector<Case>{
             {200, 150, {Vec{4, 0, 0}, Vec{0, 4, 0}, Vec{0, 0, 4}}},
             {1, 1, {Vec{4, 0, 0}, Vec{0, 4, 0}, Vec{0, 0, 4}}},
             {5, 300, {Vec{4, 0, 0}, Vec{-2, 3, 0}, Vec{0, 0, 5}}},
             {64, 200, {Vec{4, 0, 0}, Vec{-2, 3, 0}, Vec{0, 0, 5}}},
             {300, 5, {Vec{4, 0, 0}, Vec{-2, 3, 0}, Vec{0, 0, 5}}},
             {120, 90, {Vec{0, 0, 0}, Vec{0, 0, 0}, Vec{0, 0, 0}}},
             {120, 90, {Vec{inf, 0, 0}, Vec{0, nan, 0}, Vec{0, 0, 4}}},
         }) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const AxesTriad triad(font, c.axes, c.width, c.height);
        EXPECT_GE(triad.left(), 0);
        EXPECT_GE(triad.top(), 0);
        EXPECT_LE(triad.left() + triad.side(), c.width);
        EXPECT_LE(triad.top() + triad.side(), c.height);
        for (bool alpha : {false, true}) {
            const int channels = alpha ? 4 : 3;
            // One guard byte after each row: painting past the picture's width shows there.
            const size_t row_bytes = static_cast<size_t>(c.width) * channels;
            std::vector<uint8_t> rows(c.height * (row_bytes + 1), 200);
            for (int y = 0; y < c.height; ++y) triad.paint(y, rows.data() + y * (row_bytes + 1), alpha);
            int changed = 0;
            for (int y = 0; y < c.height; ++y) {
                EXPECT_EQ(rows[y * (row_bytes + 1) + row_bytes], 200);
                for (int x = 0; x < c.width; ++x) {
                    const uint8_t* p = &rows[y * (row_bytes + 1) + x * channels];
                    if (p[0] == 200 && p[1] == 200 && p[2] == 200) continue;
                    ++changed;
                    EXPECT_GE(x, triad.left());
                    EXPECT_LT(x, triad.left() + triad.side());
                    EXPECT_GE(y, triad.top());
                    EXPECT_LT(y, triad.top() + triad.side());
                }
            }
            if (c.width >= 64 && c.height >= 64) {
                EXPECT_GT(changed, 0);  // at least the letters
            }
        }
    }
}

}  // namespace
}  // namespace vexil::label
