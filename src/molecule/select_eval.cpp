// A parsed selection evaluated on one molecule, without recursion.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "molecule/read_pdb.h"
#include "molecule/select_node.h"
#include "molecule/text.h"

namespace vexil::molecule {

namespace {

using Node = Selection::Node;

// True when v lies in at least one range, both ends counted: with 1-10 and 15-15, 15 passes and 12
// does not. An empty list matches nothing.
bool in_ranges(const std::vector<std::pair<long, long>>& ranges, long v) {
    for (const auto& [lo, hi] : ranges)
        if (v >= lo && v <= hi) return true;
    return false;
}

// The file's value is trimmed before matching, so a padded " CA " still meets the pattern CA. The
// patterns are alternatives: one match is enough.
bool in_words(const std::vector<NamePattern>& words, const std::string& v) {
    const std::string_view name = trim(v);
    return std::any_of(words.begin(), words.end(), [&](const NamePattern& p) { return p.matches(name); });
}

// Oxygens with exactly two neighbours, both hydrogens bonded to nothing
// else, and those hydrogens.
std::vector<bool> water_by_bonds(const Molecule& m) {
    const std::size_t n = m.atoms.size();
    // Two passes over the bonds are needed: whether a hydrogen is bonded to nothing else is known
    // only once every degree has been counted.
    std::vector<uint32_t> degree(n, 0), lone_hydrogens(n, 0);
    for (const Bond& b : m.bonds) {
        ++degree[b.a];
        ++degree[b.b];
    }
    auto lone_hydrogen = [&](uint32_t i) { return m.atoms[i].number == 1 && degree[i] == 1; };
    // Each bond is tried from both ends, since the hydrogen may be stored as either a or b.
    for (const Bond& b : m.bonds) {
        if (lone_hydrogen(b.b)) ++lone_hydrogens[b.a];
        if (lone_hydrogen(b.a)) ++lone_hydrogens[b.b];
    }
    // In C-O-H the oxygen has degree 2 but only one lone hydrogen, so it fails; in H-O-H both
    // counts are 2. An oxygen with three hydrogens fails on its degree.
    auto water_oxygen = [&](uint32_t i) { return m.atoms[i].number == 8 && degree[i] == 2 && lone_hydrogens[i] == 2; };
    std::vector<bool> out(n, false);
    // Both ends can be marked at once: a water oxygen's only bonds lead to its own two hydrogens.
    for (const Bond& b : m.bonds)
        if (water_oxygen(b.a) || water_oxygen(b.b)) out[b.a] = out[b.b] = true;
    return out;
}

bool holds(const Node& node, double v) {
    switch (node.op) {
        case Node::Less: return v < node.lo;
        case Node::AtMost: return v <= node.lo;
        case Node::More: return v > node.lo;
        case Node::AtLeast: return v >= node.lo;
        case Node::Equal: return v == node.lo;
        case Node::Unequal: return v != node.lo;
        // The one operator that reads hi; the others compare with lo alone. A range with lo above
        // hi matches nothing.
        case Node::Between: return v >= node.lo && v <= node.hi;
    }
    return false;
}

// The file's numeric column of that name, in its own letter case first.
const std::vector<double>* number_column(const AtomFields& f, const std::string& name) {
    // The exact spelling goes first so that columns differing only in case can each be reached;
    // after that the first column equal in lower case wins.
    if (const auto* c = f.find_number(name)) return c;
    const std::string lower = lowercase(name);
    for (const auto& c : f.numeric)
        if (lowercase(c.name) == lower) return &c.values;
    return nullptr;
}

// A field compared with a number; an atom without a value of it (a blank
// column: NaN) matches no comparison, != included.
std::vector<bool> compared(const Node& node, const Molecule& m) {
    const std::size_t n = m.atoms.size();
    std::vector<bool> out(n, false);
    auto each = [&](auto&& value) {
        for (std::size_t i = 0; i < n; ++i) {
            const double v = value(i);
            // NaN has to be ruled out before holds(), because NaN != 5 is true in C++ and `!=`
            // would otherwise select atoms that have no value.
            out[i] = !std::isnan(v) && holds(node, v);
        }
    };
    const std::string& f = node.field;
    if (f == "x") each([&](std::size_t i) { return m.atoms[i].x; });
    else if (f == "y") each([&](std::size_t i) { return m.atoms[i].y; });
    else if (f == "z") each([&](std::size_t i) { return m.atoms[i].z; });
    else if (f == "index") each([&](std::size_t i) { return static_cast<double>(i) + 1.0; });
    else if (f == "resid") {
        if (m.fields.residue_numbers.size() == n)
            each([&](std::size_t i) { return static_cast<double>(m.fields.residue_numbers[i]); });
    } else if (const auto* c = number_column(m.fields, f); c && c->size() == n) {
        // Reached only when the column has one value per atom; an unknown name or another length
        // leaves every atom unselected.
        each([&](std::size_t i) { return (*c)[i]; });
    }
    return out;
}

}  // namespace

std::vector<bool> evaluate_leaf(const Node& node, const Molecule& m) {
    const std::size_t n = m.atoms.size();
    const AtomFields& f = m.fields;
    // Starting from all false is what makes a missing field match nothing. A `not` above it flips
    // that too: without chains in the file, `not chain A` selects every atom.
    std::vector<bool> out(n, false);
    auto each = [&](auto&& test) {
        for (std::size_t i = 0; i < n; ++i) out[i] = test(i);
    };
    switch (node.kind) {
        case Node::All: out.assign(n, true); break;
        case Node::None: break;
        case Node::Hydrogen: each([&](std::size_t i) { return m.atoms[i].number == 1; }); break;
        // Residue names decide when there is one per atom, and the bonds are then not looked at.
        // Otherwise the bonds must already be in m: with none, no atom counts as water.
        case Node::Water:
            if (f.residue_names.size() == n && n > 0)
                each([&](std::size_t i) { return is_water_residue(trim(f.residue_names[i])); });
            else
                out = water_by_bonds(m);
            break;
        case Node::Protein:
        case Node::Backbone:
        case Node::Sidechain:
        case Node::Nucleic:
        case Node::Ligand: out = residue_class(node.kind, m); break;
        case Node::Index: each([&](std::size_t i) { return in_ranges(node.ranges, static_cast<long>(i) + 1); }); break;
        // The table is indexed directly by atomic number, without a bounds check, so the number
        // must lie between 0 and elements::kCount.
        case Node::Element: each([&](std::size_t i) { return node.element[m.atoms[i].number]; }); break;
        case Node::Name:
            if (f.names.size() == n) each([&](std::size_t i) { return in_words(node.words, f.names[i]); });
            break;
        case Node::Resname:
            if (f.residue_names.size() == n) each([&](std::size_t i) { return in_words(node.words, f.residue_names[i]); });
            break;
        case Node::Chain:
            if (f.chains.size() == n) each([&](std::size_t i) { return in_words(node.words, f.chains[i]); });
            break;
        case Node::Resid:
            if (f.residue_numbers.size() == n)
                each([&](std::size_t i) { return in_ranges(node.ranges, f.residue_numbers[i]); });
            break;
        case Node::Compare: out = compared(node, m); break;
        default: break;
    }
    return out;
}

// The tree in post order on a list, not by recursion (a chain of `and` is as
// deep as it is long): each node's answer from those of its children, on
// top of the stack of answers.
std::vector<bool> Selection::evaluate(const Molecule& m) const {
    struct Step {
        const Node* node;
        bool children_done;
    };
    // The tree outlives the loop and is not changed by it, so the list can hold plain pointers to
    // its nodes.
    std::vector<Step> todo{{root_.get(), false}};
    std::vector<std::vector<bool>> answers;
    while (!todo.empty()) {
        // Copied, not referenced: the pop and the pushes below would invalidate a reference into
        // the list.
        const Step step = todo.back();
        todo.pop_back();
        const Node& node = *step.node;
        if (!step.children_done && node.a) {
            // The node goes back beneath its children and is met again once their answers are
            // ready. For `A and not B` the order is A, B, not, and; the answers go from [A] to [A,
            // B], [A, not B] and then one.
            todo.push_back({&node, true});
            if (node.b) todo.push_back({node.b.get(), false});
            todo.push_back({node.a.get(), false});  // a first
            continue;
        }
        switch (node.kind) {
            case Node::Not: answers.back().flip(); break;
            case Node::And:
            case Node::Or: {
                // b was evaluated last, so its answer is on top; a's lies below and is overwritten
                // with the result.
                const std::vector<bool> w = std::move(answers.back());
                answers.pop_back();
                std::vector<bool>& v = answers.back();
                for (std::size_t i = 0; i < v.size(); ++i) v[i] = node.kind == Node::And ? v[i] && w[i] : v[i] || w[i];
                break;
            }
            case Node::Within: answers.back() = within(m, answers.back(), node.distance); break;
            case Node::ByResidue: answers.back() = whole_residues(m, answers.back()); break;
            case Node::ByChain: answers.back() = whole_chains(m, answers.back()); break;
            // Only nodes without children add an answer. One-child nodes replace the top and
            // `and`/`or` turn two into one, so exactly one is left at the end.
            default: answers.push_back(evaluate_leaf(node, m));
        }
    }
    return std::move(answers.back());
}

}  // namespace vexil::molecule
