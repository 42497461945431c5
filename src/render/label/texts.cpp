/*
 * Turns the words of a --label option into a rule, then reads that rule's text out of a molecule
 * one atom at a time. Malformed words throw while parsing; data missing for an atom gives an empty
 * string instead. has_property() tells a property the molecule lacks altogether from one that is
 * merely blank for an atom.
 */
#include "render/label/texts.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "molecule/elements.h"
#include "molecule/text.h"
#include "molecule/select.h"

namespace vexil::label {

namespace {

constexpr const char* kWanted = "--label wants SEL=element|name|index|resname|PROPERTY|\"TEXT\"";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A property's name: letters, digits, '_', '-', '.', not starting with '-'.
bool property_name(std::string_view s) {
    if (s.empty() || s.front() == '-') return false;
    for (const char c : s) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
        if (!word) return false;
    }
    return true;
}

// A column may be empty or shorter than the atom list; atoms past its end get an empty text.
std::string entry(const std::vector<std::string>& column, std::size_t atom) {
    return atom < column.size() ? std::string(trim(column[atom])) : std::string();
}

}  // namespace

LabelRule parse_label_rule(std::string_view words) {
    const auto eq = molecule::selection_end(words);
    const std::string quoted = molecule::quoted(words);
    // Checked before `eq` is used: npos + 1 is 0, which would take all the words as the label.
    if (eq == std::string_view::npos) throw std::invalid_argument(std::string(kWanted) + ", not " + quoted);
    LabelRule rule;
    rule.selection = std::string(trim(words.substr(0, eq)));
    if (rule.selection.empty()) throw std::invalid_argument("--label: no selection before '=' in " + quoted);
    const std::string_view what = trim(words.substr(eq + 1));
    // Two characters at least, so a lone quote does not count as both ends. Spaces and quotes
    // inside the outer pair are kept.
    if (what.size() >= 2 && what.front() == '"' && what.back() == '"') {
        rule.kind = LabelKind::text;
        rule.value = std::string(what.substr(1, what.size() - 2));
        if (rule.value.empty()) throw std::invalid_argument("--label: an empty text in " + quoted);
        return rule;
    }
    // The bare keywords come first, so a property called `name` cannot be chosen; in quotes the
    // same word is plain text.
    if (what == "element") rule.kind = LabelKind::element;
    else if (what == "name") rule.kind = LabelKind::name;
    else if (what == "index") rule.kind = LabelKind::index;
    else if (what == "resname") rule.kind = LabelKind::resname;
    else if (property_name(what)) rule.kind = LabelKind::property, rule.value = std::string(what);
    else throw std::invalid_argument(std::string(kWanted) + " (a text in double quotes), not " + quoted);
    return rule;
}

std::string label_text(const LabelRule& rule, const molecule::Molecule& m, std::size_t atom) {
    switch (rule.kind) {
        case LabelKind::element: return std::string(elements::symbol(m.atoms[atom].number));
        case LabelKind::name: return entry(m.fields.names, atom);
        case LabelKind::index: return std::to_string(atom + 1);
        case LabelKind::resname: return entry(m.fields.residue_names, atom);
        case LabelKind::text: return rule.value;
        case LabelKind::property: break;
    }
    // Numeric columns are searched before text ones, and the first with the name decides, even
    // when it has no value for this atom.
    for (const auto& column : m.fields.numeric) {
        if (column.name != rule.value) continue;
        if (atom >= column.values.size() || !std::isfinite(column.values[atom])) return "";  // a missing value
        char text[32];
        // 1234567 becomes 1.235e+06 and 0.5 stays 0.5.
        std::snprintf(text, sizeof text, "%.4g", column.values[atom]);
        return text;
    }
    for (const auto& column : m.fields.text)
        if (column.name == rule.value) return entry(column.values, atom);
    return "";
}

bool has_property(const molecule::Molecule& m, std::string_view property) {
    for (const auto& column : m.fields.numeric)
        if (column.name == property) return true;
    for (const auto& column : m.fields.text)
        if (column.name == property) return true;
    return false;
}

}  // namespace vexil::label
