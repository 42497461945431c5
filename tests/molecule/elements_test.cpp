/*
 * Checks the element tables from two sides: rules that hold for all rows, and known values at
 * chosen rows. Symbols and numbers are turned into each other in both directions, in any letter
 * case, and input that is no element must give 0 or an empty string. The colours and radii are
 * looked up by the number that the symbol gives, so those checks rest on the symbol lookup being
 * right.
 */
#include "molecule/elements.h"
#include "molecule/element_data.h"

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
        // insert() reports false in second when the symbol was already there.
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
        // Compared exactly, so this also fixes the letter case of the symbol, which the lookup
        // above ignores.
        EXPECT_EQ(el::symbol(z), symbol) << z;
    }
}

TEST(Elements, NonSymbolsHaveNoNumber) {
    // Spaces are not trimmed, and D is no symbol here.
    for (const char* text : {"", "X", "Xx", "D", "Uuo", "CA1", "C ", " C", "Carbon"})
        EXPECT_EQ(el::atomic_number(text), 0) << "'" << text << "'";
    EXPECT_EQ(el::symbol(0), "");
    // One past Og, 118, the last element.
    EXPECT_EQ(el::symbol(119), "");
    EXPECT_EQ(el::symbol(-1), "");
}

static_assert(vexil::elements::atomic_number("cl") == 17, "usable at compile time");

// Published values at anchors over the whole table: a row shifted by one or
// a radius taken from the wrong column shows here.
TEST(ElementData, KnownColoursAndRadii) {
    const struct {
        const char* symbol;
        uint32_t rgb;
        double vdw, covalent;
    } cases[] = {
        {"H", 0xFFFFFF, 1.20, 0.31},  {"C", 0x909090, 1.77, 0.76},  {"N", 0x3050F8, 1.66, 0.71},
        {"O", 0xFF0D0D, 1.50, 0.66},  {"P", 0xFF8000, 1.90, 1.07},  {"S", 0xFFFF30, 1.89, 1.05},
        {"Cl", 0x1FF01F, 1.82, 1.02}, {"Fe", 0xE06633, 2.44, 1.32}, {"Br", 0xA62929, 1.86, 1.20},
        {"I", 0x940094, 2.04, 1.39},  {"Pt", 0xD0D0E0, 2.29, 1.36}, {"Au", 0xFFD123, 2.32, 1.36},
        {"U", 0x008FFF, 2.71, 1.96},  {"Cm", 0x785CE3, 3.05, 1.69},
        {"Rn", 0x428296, 2.00, 1.50},  // no van der Waals radius in either table
        {"Og", 0xFF1493, 2.00, 1.50},  // beyond both tables
    };
    for (auto c : cases) {
        const el::Properties& p = el::properties(el::atomic_number(c.symbol));
        // Packs the three bytes as 0xRRGGBB: for Fe, 0xE0, 0x66 and 0x33 give 0xE06633. Widening
        // to 32 bits comes before the shift.
        EXPECT_EQ((uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b, c.rgb) << c.symbol;
        // Exact comparison: the table must hold the very same double.
        EXPECT_EQ(p.vdw_radius, c.vdw) << c.symbol;
        EXPECT_EQ(p.covalent_radius, c.covalent) << c.symbol;
    }
    // Catches rows left at zero between the anchors; the smallest anchor, H with 1.20 and 0.31,
    // clears both limits.
    for (int z = 1; z <= el::kCount; ++z) {
        EXPECT_GT(el::properties(z).vdw_radius, 1.0) << z;
        EXPECT_GT(el::properties(z).covalent_radius, 0.25) << z;
    }
}
