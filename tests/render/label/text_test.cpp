// Text set with FreeType: UTF-8 taken apart, the size of what is set, a
// line turned upright, the halo's spread, and fonts that cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/label/labels.h"
#include "render/label/text.h"

namespace vexil::label {
namespace {

TEST(CodePoints, Utf8AndWhatIsNoUtf8) {
    const std::pair<std::string, std::u32string> cases[] = {
        {"Cl", U"Cl"},
        {"\xc3\x85", U"\u00c5"},             // Å
        {"\xe2\x82\xac", U"\u20ac"},         // €
        {"\xf0\x9f\x98\x80", U"\U0001f600"},  // four bytes
        {"\xff", U"\ufffd"},
        {"\xe2\x82", U"\ufffd\ufffd"},          // cut short
        {"\xc0\xaf", U"\ufffd\ufffd"},          // overlong
        {"\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},  // a surrogate
        {"a\x80z", U"a\ufffdz"},
    };
    for (const auto& [bytes, points] : cases) {
        const auto got = code_points(bytes);
        EXPECT_EQ(std::u32string(got.begin(), got.end()), points) << bytes;
    }
}

TEST(Turned, AQuarterTurnCounterClockwise) {
    // Two columns, three rows; the left column full, one cell at top right.
    Coverage c;
    c.width = 2, c.height = 3, c.left = 1, c.top = 5;
    c.cells = {255, 7, 255, 0, 255, 0};
    const Coverage t = turned(c);
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    // The right column is now the top row, read left to right from the old
    // top; the old top edge (5 above the baseline) is now 5 left of the pen.
    EXPECT_EQ(t.cells, (std::vector<uint8_t>{7, 0, 0, 255, 255, 255}));
    EXPECT_EQ(t.left, -5);
    EXPECT_EQ(t.top, 3);
}

TEST(Spread, AFullCellSpreadsOverADisc) {
    Coverage c;
    c.width = c.height = 1;
    c.cells = {200};
    const std::vector<uint8_t> halo = spread(c, 2);
    ASSERT_EQ(halo.size(), 25u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const int dx = x - 2, dy = y - 2;
            EXPECT_EQ(halo[y * 5 + x], dx * dx + dy * dy <= 4 ? 200 : 0) << x << "," << y;
        }
}

TEST(Font, TheSetTextGrowsWithTheEmAndIsTheSameEachTime) {
    const Font font(kDefaultFont);
    const Coverage small = font.set("H", 100.0), large = font.set("H", 200.0);
    // A capital stands about 0.73 em above the baseline, on it.
    EXPECT_NEAR(small.height, 73, 2);
    EXPECT_NEAR(small.top, 73, 2);
    EXPECT_NEAR(large.height, 2 * small.height, 2);
    EXPECT_EQ(font.set("H", 100.0).cells, small.cells);
    EXPECT_NEAR(font.advance("HH", 100.0), 2 * font.advance("H", 100.0), 1e-9);
    EXPECT_GT(font.set("HH", 100.0).width, small.width + 50);
    // Antialiased: partly covered cells at the edges.
    int partial = 0;
    for (const uint8_t v : small.cells) partial += v > 0 && v < 255;
    EXPECT_GT(partial, 0);
    EXPECT_GT(font.ascender(100.0), 70.0);
    EXPECT_LT(font.descender(100.0), -15.0);
    EXPECT_EQ(font.set("", 100.0).width, 0);
    // A line is its glyphs at their pens: the second H one advance along.
    const auto line = font.line("HH", 100.0);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].glyph, line[1].glyph);
    EXPECT_EQ(line[1].x - line[0].x, static_cast<int>(std::lround(font.advance("H", 100.0))));
}

TEST(Font, AMissingFontOrNoFontIsAnErrorNamingThePackage) {
    std::string folder = testing::TempDir() + "font-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string junk = folder + "/not_a_font.ttf";
    std::FILE* f = std::fopen(junk.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("3\nwater\n", f);
    std::fclose(f);
    for (const std::string& path : {std::string("/no/such/font.ttf"), junk}) {
        try {
            const Font font(path);
            ADD_FAILURE() << path << " was read as a font";
        } catch (const FontError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("fonts-dejavu-core"), std::string::npos) << e.what();
        }
    }
    std::remove(junk.c_str());
    rmdir(folder.c_str());
}

}  // namespace
}  // namespace vexil::label
