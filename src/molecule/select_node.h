// The parsed form of a selection, shared by its parser and its evaluation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "molecule/elements.h"
#include "molecule/molecule.h"
#include "molecule/select.h"

namespace vexil::molecule {

// A name as a selection gives it: `*` any run of characters and `?` one,
// unless the word was quoted.
struct NamePattern {
    std::string text;
    bool wild = false;

    bool matches(std::string_view name) const;
};

struct Selection::Node {
    enum Kind {
        All, None, Hydrogen, Water, Protein, Backbone, Sidechain, Nucleic, Ligand,
        Index, Element, Name, Resname, Resid, Chain, Compare,
        Not, And, Or, Within, ByResidue, ByChain,
    };
    // Compare: a field against a number, or within a closed range.
    enum Op { Less, AtMost, More, AtLeast, Equal, Unequal, Between };
    Kind kind = All;
    std::vector<std::pair<long, long>> ranges;  // Index (from 1), Resid: inclusive
    std::vector<NamePattern> words;             // Name, Resname, Chain
    std::array<bool, elements::kCount + 1> element{};
    double distance = 0.0;                      // Within
    std::string field;                          // Compare: x, y, z, index, resid or a numeric column
    Op op = Less;
    double lo = 0.0, hi = 0.0;                  // Compare: the number (lo), the range (lo, hi)
    std::unique_ptr<Node> a, b;                 // Not, Within, By*: a; And, Or: a, b

    // A chain of `and` or `or` makes a tree as deep as it is long: taken
    // apart from a list, not by recursion.
    ~Node() {
        std::vector<std::unique_ptr<Node>> todo;
        auto take = [&todo](Node& n) {
            if (n.a) todo.push_back(std::move(n.a));
            if (n.b) todo.push_back(std::move(n.b));
        };
        take(*this);
        while (!todo.empty()) {
            std::unique_ptr<Node> n = std::move(todo.back());
            todo.pop_back();
            take(*n);
        }
    }
};

// The answer of a node without children, one entry per atom.
std::vector<bool> evaluate_leaf(const Selection::Node& node, const Molecule& m);

// The atoms that share a residue (same chain, residue number, insertion
// code and residue name) or a chain with a selected one.  A file without
// residues (or chains) leaves the selection as it is.
std::vector<bool> whole_residues(const Molecule& m, const std::vector<bool>& selected);
std::vector<bool> whole_chains(const Molecule& m, const std::vector<bool>& selected);

// protein, backbone, sidechain, nucleic, ligand.
std::vector<bool> residue_class(Selection::Node::Kind kind, const Molecule& m);

}  // namespace vexil::molecule
