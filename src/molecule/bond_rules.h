// Which pairs of elements bond, and over which distances: the rule for all
// pairs (covalent: 0.4 Å <= d <= r_cov(a) + r_cov(b) + tolerance; ionic: the
// same for a metal and a non-metal or two non-metals, never two metals), and
// rules the user gives for single pairs of elements, which the distance
// search consults as a table of windows by element pair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "molecule/molecule.h"

namespace vexil::molecule {

enum class BondRule { covalent, ionic };

// One pair's rule: A-B:MAX, A-B:MIN-MAX, or no bond.  An element of 0 is any
// element ("*").
struct BondPairRule {
    int a = 0, b = 0;
    double min = 0.0, max = 0.0;
    bool bonded = true;
};

struct BondRules {
    std::optional<BondRule> rule;     // none: chosen by the molecule (rule_for)
    std::vector<BondPairRule> pairs;  // in the order given: a later one wins for its pair
    bool operator==(const BondRules&) const = default;
};
inline bool operator==(const BondPairRule& p, const BondPairRule& q) {
    return p.a == q.a && p.b == q.b && p.min == q.min && p.max == q.max && p.bonded == q.bonded;
}

// Metals: every element but hydrogen, the noble gases, the halogens and the
// other non-metals, and the semi-metals B, Si, Ge, As, Sb and Te, which bond
// covalently.
bool is_metal(int z);

// The rule for all pairs: the one asked for, else ionic for a cell that
// repeats and holds both metals and non-metals, else covalent.
BondRule rule_for(const BondRules& rules, const Molecule& m);

// "A-B:MAX" or "A-B:MIN-MAX" (ångströms, 0 <= MIN <= MAX) when `bonded`, else
// "A-B"; each element a symbol or "*".  Returns the error, if any.
std::optional<std::string> parse_bond_pair(std::string_view text, bool bonded, BondPairRule& out);

// Every pair of the elements a molecule holds with its window of bonding
// distances under the rules.
class PairTable {
  public:
    PairTable(const BondRules& rules, const Molecule& m, double tolerance);
    // The same pairs as the covalent rule with `tolerance`: nothing to consult.
    bool plain() const { return plain_; }
    // The tolerance over the covalent radii that reaches every pair's window.
    double reach() const { return reach_; }
    bool bonds(int za, int zb, double d2) const {
        const Window& w = windows_[static_cast<std::size_t>(index_[slot(za)]) * count_ + index_[slot(zb)]];
        return d2 >= w.lo * w.lo && d2 <= w.hi * w.hi;
    }

  private:
    struct Window {
        double lo, hi;  // hi < lo: no bond
    };
    static std::size_t slot(int z) { return z >= 1 && z <= 118 ? static_cast<std::size_t>(z) : 0; }
    std::vector<uint8_t> index_ = std::vector<uint8_t>(119, 0);
    std::vector<Window> windows_;
    std::size_t count_ = 0;
    double reach_ = 0.0;
    bool plain_ = true;
};

}  // namespace vexil::molecule
