// Colours as written on the command line.
#include <gtest/gtest.h>

#include "render/run/color_words.h"

namespace vexil::render {
namespace {

// Checks how colour text becomes three channels from 0 to 1, and what is said when it cannot. One
// table runs through parse_color and compares the channels, or only the refusal where a row is not
// ok; a second runs refused words through color_problem and compares the whole message. kByte
// brings a channel counted from 0 to 255 onto the 0 to 1 scale.
constexpr double kByte = 1 / 255.0;

TEST(ColorWords, NamesHexAndTriples) {
    struct Case {
        const char* text;
        bool ok;
        Color rgb;
    } cases[] = {
        {"white", true, {1, 1, 1}},     {"Black", true, {0, 0, 0}},       {"GREY", true, {128 * kByte, 128 * kByte, 128 * kByte}},
        {"navy", true, {0, 0, 128 * kByte}}, {"orange", true, {1, 165 * kByte, 0}},
        {"lightgray", true, {211 * kByte, 211 * kByte, 211 * kByte}}, {"LightBlue", true, {173 * kByte, 216 * kByte, 230 * kByte}},
        {"rebeccapurple", true, {102 * kByte, 51 * kByte, 153 * kByte}}, {"salmon", true, {250 * kByte, 128 * kByte, 114 * kByte}},
        {"#ff8000", true, {1, 128 / 255.0, 0}}, {"#FF8000", true, {1, 128 / 255.0, 0}},
        {"#abc", true, {0xaa * kByte, 0xbb * kByte, 0xcc * kByte}}, {"#F0a", true, {1, 0, 0xaa * kByte}},
        {"rgb(255,128,0)", true, {1, 128 * kByte, 0}}, {"RGB( 0 , 0,255 )", true, {0, 0, 1}},
        {"rgb(127.5,0,0)", true, {0.5, 0, 0}},
        {"rgb(256,0,0)", false, {}},    {"rgb(-1,0,0)", false, {}},       {"rgb(1,2)", false, {}},
        {"rgb(1,2,3", false, {}},       {"rgb 1,2,3", false, {}},         {"rgb(1,2,3)x", false, {}},
        {"#abcd", false, {}},           {"#ab", false, {}},               {"#", false, {}},
        {"light blue", false, {}},
        {"0.2,0.4,1", true, {0.2, 0.4, 1}}, {"0,0,0", true, {0, 0, 0}},
        {"plaid", false, {}},           {"#ff80", false, {}},             {"#gg0000", false, {}},
        {"0.2,0.4", false, {}},         {"0.2,0.4,1.5", false, {}},       {"0.2,0.4,1,", false, {}},
        {"-0.1,0,0", false, {}},        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parse_color(c.text);
        // An assertion, not an expectation: the channel checks below dereference got, which must
        // hold a colour by then. The first row that disagrees ends the test.
        ASSERT_EQ(got.has_value(), c.ok);
        if (!c.ok) continue;
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so 128 * kByte and 128 / 255.0
        // both serve as the expected value even if they round differently.
        EXPECT_DOUBLE_EQ(got->r, c.rgb.r);
        EXPECT_DOUBLE_EQ(got->g, c.rgb.g);
        EXPECT_DOUBLE_EQ(got->b, c.rgb.b);
    }
}

// The message says what a colour may be and, for a near miss, which name was meant.
TEST(ColorWords, ProblemListsTheFormsAndTheNearestName) {
    const std::pair<const char*, const char*> cases[] = {
        {"lightblu", " (did you mean lightblue?)"}, {"Salmn", " (did you mean salmon?)"},
        {"slategrey2", " (did you mean slategrey?)"}, {"plaid", ""}, {"#12345", ""},
    };
    for (const auto& [text, hint] : cases) {
        SCOPED_TRACE(text);
        // The word is quoted as typed while the hint gives the name in lower case, so Salmn is
        // answered with salmon. With no near name the hint is empty and the colon follows the
        // quote directly.
        EXPECT_EQ(color_problem("--background", text),
                  std::string("--background: not a colour: '") + text + "'" + hint +
                      ": give a CSS name such as lightblue or salmon, #rgb, #rrggbb, rgb(R,G,B) from 0 to 255, "
                      "or r,g,b from 0 to 1");
    }
}

}  // namespace
}  // namespace vexil::render
