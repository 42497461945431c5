// What a label says: the words of --label SEL=WHAT and the text each names
// for an atom.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "molecule/molecule.h"

namespace vexil::label {

enum class LabelKind { element, name, index, resname, property, text };

// SEL=element|name|index|resname|PROPERTY|"TEXT".
struct LabelRule {
    std::string selection;
    LabelKind kind = LabelKind::element;
    std::string value;  // the property's name, or the text itself
};

// Splits the words at the first '=' (a selection has none, a text may).
// Throws std::invalid_argument saying what is wrong.
LabelRule parse_label_rule(std::string_view words);

// What `rule` says of atom `atom` of `m`: its symbol, its name or residue
// name as the file writes them, its place in the file from 1, the
// property's value (four significant digits) or the text.  Empty where the
// file says nothing of it.
std::string label_text(const LabelRule& rule, const molecule::Molecule& m, std::size_t atom);

// Whether the file gives `property` for its atoms, as a number or text.
bool has_property(const molecule::Molecule& m, std::string_view property);

}  // namespace vexil::label
