// The pixel width of a printed picture and the resolution PNG stores.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "image/print_size.h"

using vexil::image::LengthUnit;
using vexil::image::pixels_per_metre;
using vexil::image::print_pixels;

// Checks the two conversions behind a print size: a width in centimetres or inches and a dpi into
// whole pixels, and a dpi into pixels per metre. Both round to the nearest whole number and throw
// invalid_argument for input outside their range.
TEST(PrintSize, PixelWidthsForJournalColumnsRoundToNearest) {
    struct Case {
        double width;
        LengthUnit unit;
        long dpi;
        long pixels;
    };
    const Case cases[] = {
        {8.5, LengthUnit::centimetre, 300, 1004},   // 1003.94
        {17.8, LengthUnit::centimetre, 300, 2102},  // 2102.36
        {8.3, LengthUnit::centimetre, 600, 1961},   // 1960.63
        {2.54, LengthUnit::centimetre, 72, 72},
        {3.25, LengthUnit::inch, 300, 975},
        {3.5, LengthUnit::inch, 600, 2100},
        {7.0, LengthUnit::inch, 1200, 8400},
        {0.5, LengthUnit::inch, 1, 1},              // a half rounds up
        {1.5, LengthUnit::inch, 1, 2},
        {1.0, LengthUnit::centimetre, 1, 0},        // 0.39: refused
    };
    for (const Case& c : cases) {
        // Zero in the table stands for an expected exception: a width that rounds to no pixels is
        // an error, not an empty picture.
        if (c.pixels == 0) {
            EXPECT_THROW(print_pixels(c.width, c.unit, c.dpi), std::invalid_argument) << c.width;
        } else {
            EXPECT_EQ(print_pixels(c.width, c.unit, c.dpi), c.pixels) << c.width << " at " << c.dpi << " dpi";
        }
    }
    for (double bad : {0.0, -8.5, std::nan(""), HUGE_VAL})
        EXPECT_THROW(print_pixels(bad, LengthUnit::centimetre, 300), std::invalid_argument) << bad;
    for (long bad : {0L, -300L, vexil::image::kMaxDpi + 1})
        EXPECT_THROW(print_pixels(8.5, LengthUnit::centimetre, bad), std::invalid_argument) << bad;
    // Both arguments are positive and finite, but their product is 1e11 pixels, so the result
    // needs a limit of its own.
    EXPECT_THROW(print_pixels(1e6, LengthUnit::inch, 100000), std::invalid_argument);
}

TEST(PrintSize, PhysResolutionIsDotsPerInchInPixelsPerMetre) {
    struct Case {
        long dpi;
        uint32_t per_metre;
    };
    // An inch is 0.0254 m, so the value is dpi / 0.0254, rounded: 72 gives 2834.6 and so 2835,
    // while 300 gives 11811.02 and so 11811.
    const Case cases[] = {{1, 39}, {72, 2835}, {96, 3780}, {150, 5906}, {300, 11811},
                          {600, 23622}, {1200, 47244}, {2400, 94488}, {1000000, 39370079}};
    for (const Case& c : cases) EXPECT_EQ(pixels_per_metre(c.dpi), c.per_metre) << c.dpi;
    EXPECT_THROW(pixels_per_metre(0), std::invalid_argument);
    EXPECT_THROW(pixels_per_metre(vexil::image::kMaxDpi + 1), std::invalid_argument);
}
