/*
 * Turns the bonding rules into a table of distance windows for the elements a molecule holds.
 * Rules for single pairs are parsed from text; the rule for all other pairs is the one set, or is
 * chosen from the cell and the atoms. The table's constructor combines the two, and widens the
 * search tolerance until every window lies within reach. Where the covalent rule stands alone it
 * builds no windows at all.
 */
#include "molecule/bond_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "molecule/bond_grid.h"
#include "molecule/element_data.h"
#include "molecule/elements.h"

namespace vexil::molecule {

namespace {

bool repeats(const Molecule& m) { return m.cell && (m.cell->periodic[0] || m.cell->periodic[1] || m.cell->periodic[2]); }

bool matches(const BondPairRule& r, int za, int zb) {
    // An element of 0 in the rule fits any atom; the pair is tried both ways round, so Ti-O also
    // matches O-Ti.
    auto is = [](int want, int z) { return want == 0 || want == z; };
    return (is(r.a, za) && is(r.b, zb)) || (is(r.a, zb) && is(r.b, za));
}

// "Ti", "ti" or "*"; false for anything else.
bool parse_element(std::string_view text, int& z) {
    if (text == "*") {
        z = 0;
        return true;
    }
    z = elements::atomic_number(text);
    return z != 0;
}

bool parse_length(std::string_view text, double& v) {
    // The number must fill the whole text, so trailing characters fail; the finite test turns away
    // "inf" and "nan", which from_chars accepts.
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && p == text.data() + text.size() && std::isfinite(v) && v >= 0.0;
}

}  // namespace

bool is_metal(int z) {
    switch (z) {
        case 1: case 2: case 5: case 6: case 7: case 8: case 9: case 10: case 14: case 15: case 16: case 17:
        case 18: case 32: case 33: case 34: case 35: case 36: case 51: case 52: case 53: case 54: case 85:
        case 86: case 117: case 118:
            return false;
        default:
            // Numbers outside the table, 0 among them, count as non-metals.
            return z >= 1 && z <= elements::kCount;
    }
}

BondRule rule_for(const BondRules& rules, const Molecule& m) {
    if (rules.rule) return *rules.rule;
    if (!repeats(m)) return BondRule::covalent;
    bool metal = false, other = false;
    for (const Atom& a : m.atoms) {
        (is_metal(a.number) ? metal : other) = true;
        if (metal && other) return BondRule::ionic;
    }
    return BondRule::covalent;
}

std::optional<std::string> parse_bond_pair(std::string_view text, bool bonded, BondPairRule& out) {
    const std::string what(text);
    const std::size_t colon = text.find(':');
    const std::string_view pair = text.substr(0, colon);
    const std::size_t dash = pair.find('-');
    // The result is reset first, so a rule given as MAX alone keeps a min of 0, and a failed parse
    // still overwrites what the caller had.
    out = {};
    out.bonded = bonded;
    if (dash == std::string_view::npos || !parse_element(pair.substr(0, dash), out.a) ||
        !parse_element(pair.substr(dash + 1), out.b))
        return "'" + what + "': the pair is two element symbols or * joined by -, as Ti-O";
    if (!bonded) {
        if (colon != std::string_view::npos) return "'" + what + "': --no-bond takes a pair alone, as Ti-Ti";
        return std::nullopt;
    }
    if (colon == std::string_view::npos) return "'" + what + "': the pair wants its longest bond, as Ti-O:2.3";
    const std::string_view range = text.substr(colon + 1);
    // The first dash splits the range: 1.8-2.3 gives min 1.8 and max 2.3.
    const std::size_t to = range.find('-');
    const bool ok = to == std::string_view::npos
                        ? parse_length(range, out.max)
                        : parse_length(range.substr(0, to), out.min) && parse_length(range.substr(to + 1), out.max);
    if (!ok || out.min > out.max || out.max > 1e3)
        return "'" + what + "': the distances are MAX or MIN-MAX in angstroms, 0 <= MIN <= MAX <= 1000";
    return std::nullopt;
}

// The reach starts at the tolerance and only grows. With radii summing to 2.0 and a rule's max of
// 3.0, a tolerance of 0.4 becomes a reach of just over 1.0; the extra candidates this brings for
// other pairs are then turned away by their own windows.
PairTable::PairTable(const BondRules& rules, const Molecule& m, double tolerance) : reach_(tolerance) {
    const BondRule rule = rule_for(rules, m);
    // When plain, the window table stays empty, so bonds() must not be called; callers test
    // plain() first.
    plain_ = rule == BondRule::covalent && rules.pairs.empty();
    if (plain_) return;
    // Slots 1 to 118 are the elements; slot 0 takes every other number.
    std::vector<bool> present(119, false);
    for (const Atom& a : m.atoms) present[slot(a.number)] = true;
    std::vector<int> z;  // the elements present, by slot
    for (std::size_t s = 0; s < present.size(); ++s)
        if (present[s]) {
            // Slots are packed to the elements present: with H, O and Ti they become 0, 1 and 2,
            // and the table is 3 by 3 instead of 119 by 119.
            index_[s] = static_cast<uint8_t>(z.size());
            z.push_back(static_cast<int>(s));
        }
    count_ = z.size();
    windows_.resize(count_ * count_);
    for (std::size_t i = 0; i < count_; ++i)
        for (std::size_t j = 0; j < count_; ++j) {
            // the same sum as the search's, so that the covalent window is its test
            const double ra = elements::properties(z[i]).covalent_radius, rb = elements::properties(z[j]).covalent_radius;
            const bool both_metals = is_metal(z[i]) && is_metal(z[j]);
            Window w{bond_grid::kMinDistance, ra + rb + tolerance};
            // With hi below lo no distance passes both tests in bonds(), even after squaring: d2
            // would have to be at least 1 and at most 0.
            if (rule == BondRule::ionic && both_metals) w = {1.0, 0.0};
            // A matching rule replaces the whole window, the ionic ban on two metals included, and
            // the loop runs on so that the last match wins.
            for (const BondPairRule& r : rules.pairs)
                if (matches(r, z[i], z[j])) w = r.bonded ? Window{r.min, r.max} : Window{1.0, 0.0};
            windows_[i * count_ + j] = w;
            // a little beyond, so that the search's rounded sum never falls short of the window
            if (w.hi >= w.lo) reach_ = std::max(reach_, w.hi - (ra + rb) + 1e-9 * (1.0 + w.hi));
        }
}

}  // namespace vexil::molecule
