// The colour bar: its round values, how they are written, and the strip it
// draws: the map's ends at the bar's ends, the text beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <stdexcept>

#include "render/label/colorbar.h"

namespace vexil::label {
namespace {

// Blue at the low end to red at the high end.
Color blue_to_red(double t) { return {t, 0.0, 1.0 - t}; }

// A fixed table pins exact ticks for chosen ranges, then a sweep over many starts and widths
// checks only the count and the bounds, where no expected list exists.
TEST(RoundTicks, ThreeToFiveRoundValuesInsideTheRange) {
    const struct {
        double lo, hi;
        std::vector<double> values;
    } cases[] = {
        {0, 100, {0, 50, 100}},
        {0, 1, {0, 0.5, 1}},
        {-1, 1, {-1, -0.5, 0, 0.5, 1}},
        {0.13, 0.87, {0.2, 0.4, 0.6, 0.8}},
        {12.3, 97.6, {20, 40, 60, 80}},
        {-3e-7, 5e-7, {-2e-7, 0, 2e-7, 4e-7}},
        {1000, 4000, {1000, 2000, 3000, 4000}},
        {0.9, 2.1, {1, 1.5, 2}},
        {0.4, 1.7, {0.5, 1, 1.5}},
    };
    for (const auto& c : cases) {
        const Ticks t = round_ticks(c.lo, c.hi);
        // The loop below indexes both lists by the same k, so a wrong count has to end the test
        // here.
        ASSERT_EQ(t.values.size(), c.values.size()) << c.lo << " to " << c.hi;
        // The tolerance scales with the range, so the row spanning 8e-7 is held as tightly,
        // relative to its width, as the one spanning 3000.
        for (size_t k = 0; k < t.values.size(); ++k) EXPECT_NEAR(t.values[k], c.values[k], 1e-12 * (c.hi - c.lo));
    }
    // Wherever the range lies and however wide: three to five, inside it.
    for (double lo = -7.3; lo < 7; lo += 0.37)
        for (double span = 1e-3; span < 1e4; span *= 1.7) {
            const Ticks t = round_ticks(lo, lo + span);
            EXPECT_GE(t.values.size(), 3u) << lo << " + " << span;
            EXPECT_LE(t.values.size(), 5u) << lo << " + " << span;
            for (const double v : t.values) {
                // A tick may fall on an end of the range; the slack of a billionth of the span
                // absorbs rounding there.
                EXPECT_GE(v, lo - 1e-9 * span);
                EXPECT_LE(v, lo + span + 1e-9 * span);
            }
        }
}

TEST(RoundTicks, RangesAtTheEdgesOfADoubleGiveAFewOrderedValues) {
    // A few units in the last place apart (no round value between, nor a
    // step whose multiples a double tells apart), far from zero, beyond a
    // double's span, and the smallest positive numbers.
    const double big = std::numeric_limits<double>::max();
    const struct {
        double lo, hi;
    } cases[] = {
        {1, 1.0000000000000002}, {1, 1.0000000000000004}, {-1.0000000000000002, -1}, {1e300, 1.0000000000000002e300},
        {123456789012345680, 123456789012345696}, {-big, big}, {0, big}, {-big, -big / 2},
        {0, 5e-324}, {5e-324, 1.5e-323}, {-2.2250738585072014e-308, 2.2250738585072014e-308},
    };
    const Font font(kDefaultFont);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.lo << " to " << c.hi);
        const Ticks t = round_ticks(c.lo, c.hi);
        ASSERT_GE(t.values.size(), 2u);
        ASSERT_LE(t.values.size(), 5u);
        EXPECT_TRUE(std::isfinite(t.step) && t.step > 0.0) << t.step;
        for (size_t k = 0; k < t.values.size(); ++k) {
            EXPECT_GE(t.values[k], c.lo);
            EXPECT_LE(t.values[k], c.hi);
            if (k > 0) {
                EXPECT_LT(t.values[k - 1], t.values[k]);
            }
        }
        // and the bar is drawn, its ends the map's
        ColorBarLook look;
        look.lo = c.lo, look.hi = c.hi;
        look.map = blue_to_red;
        const ColorBar bar(font, look, 400, 300);
        const uint8_t* top = bar.row(bar.top()) + (bar.left() + bar.right()) / 2 * 3;
        EXPECT_EQ(std::vector<int>(top, top + 3), (std::vector<int>{255, 0, 0}));
    }
}

// The step sets the decimals, not the value: 0 at step 0.5 reads "0.0". A rounding residue such as
// 1e-17 at step 0.2 must read as zero, without an exponent.
TEST(TickText, AsManyDecimalsAsTheStepNeeds) {
    const struct {
        double value, step;
        const char* text;
    } cases[] = {
        {50, 50, "50"}, {0.5, 0.5, "0.5"}, {0, 0.5, "0.0"}, {-0.2, 0.2, "-0.2"}, {1e-17, 0.2, "0.0"},
        {3000, 1000, "3000"}, {1e7, 5e6, "1e+07"}, {2e-7, 2e-7, "2e-07"}, {0.35, 0.05, "0.35"},
    };
    for (const auto& c : cases) EXPECT_EQ(tick_text(c.value, c.step), c.text) << c.value;
}

TEST(ColorBar, TheMapsEndsAtTheBarsEndsAndTextBeside) {
    const Font font(kDefaultFont);
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        ColorBarLook look;
        look.name = "bfactor";
        look.lo = 0, look.hi = 100;
        look.map = blue_to_red;
        look.alpha = alpha;
        // Bytes per pixel in a row; the pixel offsets below multiply by it.
        const int channels = alpha ? 4 : 3;
        const ColorBar bar(font, look, 400, 300);
        EXPECT_GT(bar.strip(), 40);
        EXPECT_LT(bar.strip(), 200);
        // Both edge rows belong to the bar, hence the + 1; 0.7 * 300 gives 210.
        EXPECT_NEAR(bar.bottom() - bar.top() + 1, 210, 1);  // 70 % of the height
        const int x = (bar.left() + bar.right()) / 2;
        const uint8_t* top = bar.row(bar.top()) + x * channels;
        const uint8_t* bottom = bar.row(bar.bottom()) + x * channels;
        // Exact equality demands t = 1 in the top row: a colour taken half a row in, about t =
        // 0.998, would already mix in some blue.
        EXPECT_EQ(std::vector<int>(top, top + 3), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(std::vector<int>(bottom, bottom + 3), (std::vector<int>{0, 0, 255}));
        if (alpha) {
            EXPECT_EQ(top[3], 255);
        }
        // Ink right of the bar (the values and the name), nothing left of it
        // but the frame.
        int ink = 0, clear = 0;
        for (int y = 0; y < 300; ++y)
            for (int px = 0; px < bar.strip(); ++px) {
                const uint8_t* p = bar.row(y) + px * channels;
                // A fully transparent pixel may hold black, so with alpha it counts as ink only
                // when more than half opaque.
                const bool dark = p[0] < 128 && p[1] < 128 && p[2] < 128 && (!alpha || p[3] > 128);
                // The extra column on either side leaves room for the frame.
                if (px > bar.right() + 1) ink += dark;
                if (px < bar.left() - 1) {
                    EXPECT_FALSE(dark) << px << "," << y;
                }
                if (alpha && (y < bar.top() - 1 || y > bar.bottom() + 1) && px < bar.right()) clear += p[3] == 0;
            }
        EXPECT_GT(ink, 200);
        if (alpha) {
            EXPECT_GT(clear, 1000);
        }
    }
}

TEST(ColorBar, TooSmallAPictureIsRefused) {
    const Font font(kDefaultFont);
    ColorBarLook look;
    look.name = "charge";
    look.map = blue_to_red;
    // Each refusal shrinks one dimension and keeps the other ample, so it tests that limit alone.
    EXPECT_THROW(ColorBar(font, look, 60, 300), ColorBarError);   // too narrow
    EXPECT_THROW(ColorBar(font, look, 400, 30), ColorBarError);   // too low
    EXPECT_NO_THROW(ColorBar(font, look, 400, 100));
}

}  // namespace
}  // namespace vexil::label
