/*
 * Looks up an atom field by name, numbers and texts in separate lists. The two accessors that
 * return references add a missing column, while the find functions return null and change nothing.
 */
#include <algorithm>

#include "molecule/molecule.h"

namespace vexil::molecule {

namespace {

// Works for const and non-const lists alike: the pointer it returns is const when the list is.
template <class Columns>
auto* find_column(Columns& columns, std::string_view name) {
    auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.name == name; });
    return it == columns.end() ? nullptr : &it->values;
}

}  // namespace

std::vector<double>& AtomFields::number_column(std::string_view name) {
    if (auto* c = find_column(numeric, name)) return *c;
    // A new column starts empty, whatever length the others have; filling it is up to the caller.
    numeric.push_back({std::string(name), {}});
    return numeric.back().values;
}

std::vector<std::string>& AtomFields::text_column(std::string_view name) {
    if (auto* c = find_column(text, name)) return *c;
    text.push_back({std::string(name), {}});
    return text.back().values;
}

const std::vector<double>* AtomFields::find_number(std::string_view name) const { return find_column(numeric, name); }

const std::vector<std::string>* AtomFields::find_text(std::string_view name) const { return find_column(text, name); }

}  // namespace vexil::molecule
