#include "molecule/elements.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace el = vexil::elements;

TEST(Elements, EverySymbolIsDistinctAndMapsBackToItsNumber) {
    std::set<std::string> seen;
    for (int z = 1; z <= el::kCount; ++z) {
        std::string s(el::symbol(z));
        ASSERT_FALSE(s.empty()) << z;
        EXPECT_TRUE(seen.insert(s).second) << "duplicate " << s;
        EXPECT_EQ(el::atomic_number(s), z) << s;
        std::string upper, lower;
        for (char c : s) upper += static_cast<char>(std::toupper(c)), lower += static_cast<char>(std::tolower(c));
        EXPECT_EQ(el::atomic_number(upper), z) << upper;
        EXPECT_EQ(el::atomic_number(lower), z) << lower;
    }
}

// Anchors spread over the table catch a row that is shifted by one.
TEST(Elements, KnownAtomicNumbers) {
    const std::pair<const char*, int> cases[] = {
        {"H", 1},   {"He", 2},  {"C", 6},   {"N", 7},   {"O", 8},   {"P", 15},  {"S", 16},   {"Cl", 17},
        {"K", 19},  {"Fe", 26}, {"Br", 35}, {"Ag", 47}, {"I", 53},  {"Xe", 54}, {"La", 57},  {"Lu", 71},
        {"W", 74},  {"Au", 79}, {"Hg", 80}, {"Rn", 86}, {"U", 92},  {"Lr", 103}, {"Ds", 110}, {"Og", 118},
    };
    for (auto [symbol, z] : cases) {
        EXPECT_EQ(el::atomic_number(symbol), z) << symbol;
        EXPECT_EQ(el::symbol(z), symbol) << z;
    }
}

TEST(Elements, NonSymbolsHaveNoNumber) {
    for (const char* text : {"", "X", "Xx", "D", "Uuo", "CA1", "C ", " C", "Carbon"})
        EXPECT_EQ(el::atomic_number(text), 0) << "'" << text << "'";
    EXPECT_EQ(el::symbol(0), "");
    EXPECT_EQ(el::symbol(119), "");
    EXPECT_EQ(el::symbol(-1), "");
}

static_assert(vexil::elements::atomic_number("cl") == 17, "usable at compile time");
