// Colours as written on the command line.
#include <gtest/gtest.h>

#include "render/run/color_words.h"

namespace vexil::render {
namespace {

TEST(ColorWords, NamesHexAndTriples) {
    struct Case {
        const char* text;
        bool ok;
        Color rgb;
    } cases[] = {
        {"white", true, {1, 1, 1}},     {"Black", true, {0, 0, 0}},       {"GREY", true, {0.5, 0.5, 0.5}},
        {"#ff8000", true, {1, 128 / 255.0, 0}}, {"#FF8000", true, {1, 128 / 255.0, 0}},
        {"0.2,0.4,1", true, {0.2, 0.4, 1}}, {"0,0,0", true, {0, 0, 0}},
        {"plaid", false, {}},           {"#ff80", false, {}},             {"#gg0000", false, {}},
        {"0.2,0.4", false, {}},         {"0.2,0.4,1.5", false, {}},       {"0.2,0.4,1,", false, {}},
        {"-0.1,0,0", false, {}},        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parse_color(c.text);
        ASSERT_EQ(got.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(got->r, c.rgb.r);
        EXPECT_DOUBLE_EQ(got->g, c.rgb.g);
        EXPECT_DOUBLE_EQ(got->b, c.rgb.b);
    }
}

}  // namespace
}  // namespace vexil::render
