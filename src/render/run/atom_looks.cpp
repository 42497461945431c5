/*
 * Turns the colour, highlight and show/hide settings into per-atom arrays, one frame at a time.
 * The constructor parses the selections once; shown and widen can then be run over the frames to
 * gather a range of values, and apply colours a frame with that range. Inside apply the selections
 * are evaluated on the whole frame, and the atoms left out are removed last, with the arrays cut
 * to match. The object holds a reference to the colour settings and pointers into the selection
 * settings, so both must outlive it.
 */
#include "render/run/atom_looks.h"

#include <algorithm>
#include <map>

#include "molecule/bonds.h"
#include "molecule/read.h"
#include "molecule/text.h"
#include "render/scene/scene.h"

namespace vexil::render {

namespace {

// The per-atom text the frame is coloured by in categories, or null.
const std::vector<std::string>* categories_of(const molecule::Molecule& m, const std::string& by) {
    // A column whose length differs from the atom count is treated as absent, so a caller may
    // index the result by atom without checking bounds.
    const std::size_t n = m.atoms.size();
    if (by == "chain") return m.fields.chains.size() == n ? &m.fields.chains : nullptr;
    for (const auto& c : m.fields.text)
        if (c.name == by && c.values.size() == n) return &c.values;
    return nullptr;
}

// "chain" counts as categorical even when the frame has no chains, which lets colours note the
// lack instead of looking for a number of that name. A numeric column also wins over a text column
// of the same name.
bool categorical(const molecule::Molecule& m, const std::string& by) {
    if (by == "chain") return true;
    for (const auto& c : m.fields.numeric)
        if (c.name == by) return false;
    return categories_of(m, by) != nullptr;
}

// A molecule's data field that holds one number per atom (SD files keep
// per-atom values so), or nothing.
std::optional<std::vector<double>> data_numbers(const molecule::Molecule& m, const std::string& by) {
    // The first entry with this key decides. Its word count must equal the atom count; a word that
    // is not a number becomes NaN and keeps its place, so the later values stay with their atoms.
    for (const auto& [key, value] : m.data) {
        if (key != by) continue;
        std::vector<std::string_view> words;
        molecule::split_words(value, words);
        if (words.size() != m.atoms.size()) return std::nullopt;
        std::vector<double> out;
        for (auto w : words) out.push_back(molecule::to_double(w).value_or(NAN));
        return out;
    }
    return std::nullopt;
}

// What a note says the file lacks.
std::string lacking(const molecule::Molecule& m, const std::string& by) {
    std::string have;
    for (const auto& c : m.fields.numeric) have += (have.empty() ? "" : ", ") + c.name;
    for (const auto& c : m.fields.text) have += (have.empty() ? "" : ", ") + c.name;
    if (!m.fields.chains.empty()) have += std::string(have.empty() ? "" : ", ") + "chain";
    return "no per-atom " + molecule::quoted(by) + " to colour by (" +
           (have.empty() ? std::string("it has none") : "it has " + have) + "): those atoms are grey";
}

// The atoms without a value among `v`, as a note says it; empty when all have one.
std::string without_value(const std::vector<double>& v, const std::string& by) {
    // NaN is the mark of a missing value: {1.0, NaN, NaN} for "q" gives "2 of 3 atoms have no q:
    // they are grey".
    const auto missing = static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }));
    if (missing == 0) return {};
    return std::to_string(missing) + " of " + std::to_string(v.size()) + (v.size() == 1 ? " atom " : " atoms ") +
           (missing == 1 ? "has" : "have") + " no " + by + ": " + (missing == 1 ? "it is" : "they are") + " grey";
}

}  // namespace

bool has_property(const molecule::Molecule& m, const std::string& by) {
    const std::size_t n = m.atoms.size();
    // These two come from the atoms themselves, so they hold even for a frame without atoms,
    // whereas "residue" asks for at least one.
    if (by == "element" || by == "index") return true;
    auto some_text = [](const std::vector<std::string>& c) {
        return std::any_of(c.begin(), c.end(), [](const std::string& s) { return !s.empty(); });
    };
    if (by == "chain") return m.fields.chains.size() == n && some_text(m.fields.chains);
    if (by == "residue") return m.fields.residue_numbers.size() == n && n > 0;
    for (const auto& c : m.fields.numeric)
        if (c.name == by && c.values.size() == n)
            return std::any_of(c.values.begin(), c.values.end(), [](double x) { return !std::isnan(x); });
    for (const auto& c : m.fields.text)
        if (c.name == by && c.values.size() == n) return some_text(c.values);
    return data_numbers(m, by).has_value();
}

// Column names pass through has_property, so one of the wrong length, or with nothing but empty or
// NaN entries, is not offered.
std::vector<std::string> properties_of(const molecule::Molecule& m) {
    std::vector<std::string> names{"element", "index"};
    for (const char* known : {"chain", "residue"})
        if (has_property(m, known)) names.emplace_back(known);
    for (const auto& c : m.fields.numeric)
        if (has_property(m, c.name)) names.push_back(c.name);
    for (const auto& c : m.fields.text)
        if (has_property(m, c.name)) names.push_back(c.name);
    for (const auto& [key, value] : m.data)
        if (data_numbers(m, key)) names.push_back(key);
    return names;
}

AtomLooks::AtomLooks(const ColorSettings& colors, const SelectionSettings& selections, double bond_tolerance)
    : o_(colors), bond_tolerance_(bond_tolerance) {
    highlight_ = pick_of(selections.highlight);
    only_ = pick_of(selections.only);
    hide_ = pick_of(selections.hide);
    // The rules keep their given order, which apply relies on: where two pick the same atom, the
    // later colour stays.
    for (const auto& [text, color] : colors.rules) colors_.emplace_back(molecule::Selection(text), color);
}

// This is also true for a text column, since the settings alone cannot tell its kind; widen and
// colours ask categorical about the frame as well.
bool AtomLooks::numeric() const { return !o_.values.empty() || (o_.by != "element" && o_.by != "chain"); }

// Indices win over text when both are given, and with neither the Pick tests false. The indices
// are pointed to, not copied.
AtomLooks::Pick AtomLooks::pick_of(const AtomPick& p) {
    Pick pick;
    if (p.indices) pick.indices = &*p.indices;
    else if (!p.text.empty()) pick.selection.emplace(p.text);
    return pick;
}

// The pick must test true, because an empty one has null indices. Indices beyond this frame are
// ignored: {0, 5} on three atoms gives true, false, false.
std::vector<bool> AtomLooks::select(const Pick& p, const molecule::Molecule& m) const {
    if (p.selection) return select(*p.selection, m);
    std::vector<bool> out(m.atoms.size(), false);
    for (const uint32_t i : *p.indices)
        if (i < out.size()) out[i] = true;
    return out;
}

std::vector<bool> AtomLooks::select(const molecule::Selection& s, const molecule::Molecule& m) const {
    // A selection that reads bonds needs some to read. When the frame has neither bonds nor
    // residue names, they are found on a temporary copy with the run's tolerance, and the caller's
    // const frame stays unbonded.
    if (!s.reads_bonds() || !m.bonds.empty() || !m.fields.residue_names.empty()) return s.evaluate(m);
    molecule::Molecule bonded;  // the frame is not yet bonded (the first pass)
    bonded.atoms = m.atoms;
    bonded.bonds_listed = m.bonds_listed;
    molecule::add_distance_bonds(bonded, bond_tolerance_);
    return s.evaluate(bonded);
}

// Hiding is applied after keeping, so an atom picked by both is left out.
std::vector<bool> AtomLooks::shown(const molecule::Molecule& m) const {
    std::vector<bool> out = only_ ? select(only_, m) : std::vector<bool>(m.atoms.size(), true);
    if (hide_) {
        const auto hidden = select(hide_, m);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = out[i] && !hidden[i];
    }
    return out;
}

// Sources are tried in order: the values given in the settings, index, residue, a numeric column,
// then a data field. What is not found stays NaN, which colours paints grey.
std::vector<double> AtomLooks::numbers(const molecule::Molecule& m, std::string& note) const {
    const std::size_t n = m.atoms.size();
    if (!o_.values.empty()) {
        // One list serves whichever frame is asked about, so a frame of another size cannot be
        // matched to it and throws.
        if (o_.values.size() != n)
            throw molecule::InputError("color_by", 0, std::to_string(o_.values.size()) + " values for " +
                                                          std::to_string(n) + " atoms");
        return o_.values;
    }
    std::vector<double> out(n, NAN);
    const std::string& by = o_.by;
    if (by == "index") {
        // Atoms are numbered from 1 here, though the arrays start at 0.
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(i + 1);
    } else if (by == "residue") {
        if (m.fields.residue_numbers.size() == n)
            std::copy(m.fields.residue_numbers.begin(), m.fields.residue_numbers.end(), out.begin());
        else
            note = lacking(m, "residue numbers");
    } else {
        const auto column = std::find_if(m.fields.numeric.begin(), m.fields.numeric.end(),
                                         [&](const auto& c) { return c.name == by && c.values.size() == n; });
        if (column != m.fields.numeric.end()) {
            note = without_value(column->values, by);
            return column->values;
        }
        if (auto data = data_numbers(m, by)) return *data;
        note = lacking(m, by);
    }
    return out;
}

void AtomLooks::widen(const molecule::Molecule& m, const std::vector<bool>& shown, ValueRange& range) const {
    if (!numeric() || categorical(m, o_.by)) return;
    // The note is dropped here; colours makes it again when the frame is drawn.
    std::string note;
    const auto v = numbers(m, note);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Hidden atoms must not stretch the scale, and NaN has no place on it. If nothing passes,
        // the range keeps its starting lo > hi, which colours recognises as no values.
        if ((!shown.empty() && !shown[i]) || std::isnan(v[i])) continue;
        range.lo = std::min(range.lo, v[i]);
        range.hi = std::max(range.hi, v[i]);
    }
}

std::vector<Color> AtomLooks::colours(const molecule::Molecule& m, ValueRange range, std::string& note) const {
    const std::size_t n = m.atoms.size();
    std::vector<Color> out(n, kMissingColor);
    if (o_.values.empty() && o_.by == "element") {
        for (std::size_t i = 0; i < n; ++i) out[i] = element_color(m.atoms[i].number);
    } else if (o_.values.empty() && categorical(m, o_.by)) {
        const auto* names = categories_of(m, o_.by);
        if (!names) {
            note = lacking(m, o_.by);
            return out;
        }
        std::map<std::string, std::size_t> order;  // by first appearance
        // emplace leaves a name already present alone, so B, A, B numbers B 0 and A 1, with two
        // categories in total.
        for (const auto& name : *names) order.emplace(name, order.size());
        const Colormap map = o_.map.value_or(Colormap::tab10);
        for (std::size_t i = 0; i < n; ++i) out[i] = category_color(map, order[(*names)[i]], order.size());
    } else {
        const auto v = numbers(m, note);
        // A range fixed in the settings replaces the one gathered over the run.
        if (o_.range) range = {o_.range->first, o_.range->second};
        const Colormap map = o_.map.value_or(Colormap::viridis);
        for (std::size_t i = 0; i < n; ++i) {
            // Written as a negated <= so that a NaN bound, like the untouched range with lo > hi,
            // leaves the atoms grey.
            if (std::isnan(v[i]) || !(range.lo <= range.hi)) continue;
            // With a range of 2 to 6, the value 3 falls at 0.25. When lo equals hi the middle of
            // the map is taken, which avoids dividing zero by zero.
            out[i] = colormap_at(map, range.hi > range.lo ? (v[i] - range.lo) / (range.hi - range.lo) : 0.5);
        }
    }
    return out;
}

FrameLooks AtomLooks::apply(molecule::Molecule& m, ValueRange range) const {
    FrameLooks f;
    const auto any = [](const std::vector<bool>& v) { return std::find(v.begin(), v.end(), true) != v.end(); };
    std::vector<bool> rules_picked;
    // Colour rules write into f.colors by index, so the array must be filled even when colouring
    // by element. Without rules it may stay empty, which means by element.
    if (!o_.values.empty() || o_.by != "element" || !colors_.empty()) f.colors = colours(m, range, f.note);
    for (const auto& [s, color] : colors_) {
        const auto picked = select(s, m);
        // Kept aside because the rules come after highlight, only and hide in f.picked.
        rules_picked.push_back(any(picked));
        for (std::size_t i = 0; i < picked.size(); ++i)
            if (picked[i]) f.colors[i] = color;
    }
    if (highlight_) {
        const auto kept = select(highlight_, m);
        if (highlight_.selection) f.picked.push_back(any(kept));
        f.set_back.resize(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) f.set_back[i] = !kept[i];
    }
    // These run before keep_atoms, while the indices and the selections still refer to the whole
    // frame. Picks given as indices add no entry.
    if (only_.selection) f.picked.push_back(any(select(only_, m)));
    if (hide_.selection) f.picked.push_back(any(select(hide_, m)));
    f.picked.insert(f.picked.end(), rules_picked.begin(), rules_picked.end());
    if (!only_ && !hide_) return f;
    const auto keep = shown(m);
    f.shown = keep;
    molecule::keep_atoms(m, keep);
    auto cut = [&](auto& column) {
        // An empty column has a meaning of its own (by element, or no highlight) and must stay
        // empty.
        if (column.empty()) return;
        std::size_t out = 0;
        // Compacts in place: out never passes i, so no unread entry is overwritten. Keeping {1, 0,
        // 1} of {a, b, c} leaves {a, c}.
        for (std::size_t i = 0; i < keep.size(); ++i)
            if (keep[i]) column[out++] = column[i];
        column.resize(out);
    };
    cut(f.colors);
    cut(f.set_back);
    return f;
}

}  // namespace vexil::render
