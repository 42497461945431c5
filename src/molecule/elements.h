// The periodic table by symbol: atomic numbers 1 to 118.
//
// Header-only so that any part of the program can use it without linking
// the molecule library.  Colours and radii are in molecule/element_data.h.
// Look-ups are case-insensitive ("CL", "cl" and "Cl" are all
// chlorine); a symbol is one to three letters.
#pragma once

#include <array>
#include <string_view>

namespace vexil::elements {

inline constexpr int kCount = 118;

// kSymbols[z - 1] is the symbol of atomic number z.
inline constexpr std::array<std::string_view, kCount> kSymbols = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",  // 1-10
    "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca",  // 11-20
    "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",  // 21-30
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr",  // 31-40
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",  // 41-50
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",  // 51-60
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",  // 61-70
    "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg",  // 71-80
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",  // 81-90
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm",  // 91-100
    "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds",  // 101-110
    "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",              // 111-118
};

// The symbol of atomic number z, or an empty view outside 1..118.
constexpr std::string_view symbol(int z) {
    return z >= 1 && z <= kCount ? kSymbols[z - 1] : std::string_view();
}

// The atomic number of a symbol in any letter case, or 0 when there is none.
constexpr int atomic_number(std::string_view text) {
    if (text.empty() || text.size() > 3) return 0;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (int z = 1; z <= kCount; ++z) {
        std::string_view s = kSymbols[z - 1];
        if (s.size() != text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < s.size() && same; ++i) same = lower(s[i]) == lower(text[i]);
        if (same) return z;
    }
    return 0;
}

}  // namespace vexil::elements
