// Colour maps looked up as matplotlib looks them up: the map's entry
// floor(t x N), the last one for t = 1.  The expected colours are what
// matplotlib's colormaps[name](t) gives (scripts/colour-tables checks the
// tables themselves against matplotlib).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/scene/colormap.h"

namespace vexil::render {
namespace {

TEST(Colormap, EntriesAsMatplotlibLooksThemUp) {
    const struct {
        const char* map;
        double t;
        Color rgb;
    } cases[] = {
        {"viridis", 0.0, {0.267004, 0.004874, 0.329415}},
        {"viridis", 0.5, {0.127568, 0.566949, 0.550556}},      // entry 128
        {"viridis", 0.4999, {0.128729, 0.563265, 0.551229}},   // entry 127
        {"magma", 1.0, {0.987053, 0.991438, 0.749504}},
        {"magma", 7.0, {0.987053, 0.991438, 0.749504}},        // beyond: the end
        {"plasma", 0.25, {0.494877, 0.01199, 0.657865}},
        {"inferno", 0.999, {0.988362, 0.998364, 0.644924}},
        {"cividis", 0.75, {0.736488, 0.680629, 0.424028}},
        {"turbo", 0.1, {0.26967, 0.34878, 0.79631}},
        {"coolwarm", 0.5, {0.8674276350862745, 0.864376599772549, 0.8626024620196079}},
        {"tab10", 0.95, {0.09019607843137255, 0.7450980392156863, 0.8117647058823529}},
        {"tab10", 0.1, {1.0, 0.4980392156862745, 0.054901960784313725}},
        {"viridis", -1.0, {0.267004, 0.004874, 0.329415}},
        {"viridis", std::numeric_limits<double>::quiet_NaN(), {0.267004, 0.004874, 0.329415}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " at " + std::to_string(c.t));
        const auto map = colormap_named(c.map);
        ASSERT_TRUE(map);
        const Color got = colormap_at(*map, c.t);
        EXPECT_EQ(got.r, c.rgb.r);
        EXPECT_EQ(got.g, c.rgb.g);
        EXPECT_EQ(got.b, c.rgb.b);
    }
    EXPECT_FALSE(colormap_named("jet"));
    EXPECT_FALSE(colormap_named("Viridis"));
}

TEST(Colormap, NamesInTheEnumsOrder) {
    const auto names = colormap_names();
    ASSERT_EQ(names.size(), 8u);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(colormap_named(names[i]), static_cast<Colormap>(i));
}

}  // namespace
}  // namespace vexil::render
