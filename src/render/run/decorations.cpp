/*
 * Builds what is laid over a traced picture: atom labels, a colour bar and the cell's axes. Labels
 * take two steps: atom_labels settles the text of each atom from the rules and the given texts,
 * and layer sets that result in the font for one view. Both kinds of colour bar choose their name
 * and range, then share made_bar for the map, size and ink. The methods are const and draw on the
 * one font and the settings kept at construction.
 */
#include "render/run/decorations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "molecule/read.h"
#include "molecule/text.h"
#include "render/run/failure.h"
#include "render/scene/colormap.h"

namespace vexil::render {

// Selections are parsed in the order of the rules, so selections_[r] belongs to labels_.rules[r];
// atom_labels relies on the shared index.
Decorations::Decorations(const LabelSettings& labels, long dpi) : labels_(labels), dpi_(dpi), font_(labels.font) {
    for (const label::LabelRule& rule : labels.rules) selections_.emplace_back(rule.selection);
}

namespace {

// A label of a property the frame does not give would silently draw nothing:
// the words it may have meant instead, the file's own properties among them.
void check_property(const label::LabelRule& rule, const molecule::Molecule& m) {
    if (rule.kind != label::LabelKind::property || label::has_property(m, rule.value)) return;
    std::vector<std::string> words{"element", "name", "index", "resname"};
    std::string have;
    // The comma operator keeps both steps inside the loop: `words` feeds the suggestion, while
    // `have` lists only the file's own columns for the message.
    for (const auto& c : m.fields.numeric) words.push_back(c.name), have += (have.empty() ? "" : ", ") + c.name;
    for (const auto& c : m.fields.text) words.push_back(c.name), have += (have.empty() ? "" : ", ") + c.name;
    const auto near = molecule::nearest(rule.value, words);
    fail(ErrorKind::usage, "--label " + molecule::quoted(rule.selection + "=" + rule.value) + ": no per-atom " +
                               molecule::quoted(rule.value) + " in the file (" +
                               (have.empty() ? std::string("it has none") : "it has " + have) + ")" +
                               (near ? ": did you mean " + *near + "?" : std::string()) +
                               "; for the text itself, write " + rule.selection + "=\"" + rule.value + "\"");
}

}  // namespace

std::vector<label::AtomLabel> Decorations::atom_labels(const molecule::Molecule& m, std::vector<bool>* picked) const {
    std::vector<std::string> text(m.atoms.size());
    // Every rule is checked before any label is made, so a missing property fails even when its
    // selection picks no atom.
    for (const label::LabelRule& rule : labels_.rules) check_property(rule, m);
    for (size_t r = 0; r < selections_.size(); ++r) {
        const std::vector<bool> chosen = selections_[r].evaluate(m);
        // One entry is appended per rule, in rule order; the caller's vector is not cleared first.
        if (picked) picked->push_back(std::find(chosen.begin(), chosen.end(), true) != chosen.end());
        for (size_t i = 0; i < chosen.size(); ++i) {
            if (!chosen[i]) continue;
            std::string t = label::label_text(labels_.rules[r], m, i);
            // An empty text does not overwrite, so the atom keeps what an earlier rule gave it.
            if (!t.empty()) text[i] = std::move(t);
        }
    }
    if (!labels_.texts.empty()) {
        // Given texts are matched to atoms by position, so the counts must agree. They win over
        // the rules, except that an empty one leaves the rule's label standing.
        if (labels_.texts.size() != text.size())
            throw molecule::InputError("labels", 0, std::to_string(labels_.texts.size()) + " texts for " +
                                                        std::to_string(text.size()) + " atoms");
        for (size_t i = 0; i < text.size(); ++i)
            if (!labels_.texts[i].empty()) text[i] = labels_.texts[i];
    }
    std::vector<label::AtomLabel> labels;
    // Atoms without text are dropped here, so each label carries its atom's index in `m` rather
    // than relying on its place in the list.
    for (size_t i = 0; i < text.size(); ++i)
        if (!text[i].empty()) labels.push_back({static_cast<uint32_t>(i), std::move(text[i])});
    return labels;
}

std::unique_ptr<label::LabelLayer> Decorations::layer(const std::vector<label::AtomLabel>& labels,
                                                      std::span<const Ball> balls, const View& view,
                                                      const PictureSettings& p) const {
    label::LabelStyle style;
    style.em = label_em(labels_, dpi_);
    style.aa = p.aa;
    style.ink = label_ink(labels_, p.background);
    style.halo = p.background;
    style.on_top = labels_.on_top;
    // The depth function refers to `view` instead of copying it, so the view must outlive every
    // call the layer makes to it.
    return std::make_unique<label::LabelLayer>(font_, labels, balls, view, style,
                                               [&view](const Vec& q) { return point_depth(view, q); });
}

std::shared_ptr<const label::ColorBar> Decorations::bar(const ColorSettings& colors, const Color& background, const AtomLooks& looks, ValueRange range,
                                                       int width, int height, bool alpha) const {
    if (!looks.numeric())
        throw label::ColorBarError("--colorbar needs --color-by on a number: bfactor, occupancy, charge, index, "
                                   "residue or a property of the file");
    // A range set by the user replaces the one found from the atoms, even when no atom has a
    // value.
    if (colors.range) range = {colors.range->first, colors.range->second};
    // The negated test catches both a range with lo above hi and one holding NaN.
    if (!(range.lo <= range.hi)) return nullptr;  // nothing coloured by a value: no bar
    label::ColorBarLook look;
    look.name = colors.values.empty() ? colors.by : "";
    look.lo = range.lo;
    look.hi = range.hi;
    if (!(range.hi > range.lo)) {
        // One value, coloured by the map's middle: a bar around it.
        const double half = range.lo == 0.0 ? 1.0 : 0.1 * std::fabs(range.lo);
        // A single value of -20 gives half = 2 and a bar from -22 to -18; fabs keeps the ends in
        // order. For 0 a tenth would be no width at all, hence the fixed half of 1.
        look.lo = range.lo - half;
        look.hi = range.lo + half;
    }
    return made_bar(std::move(look), colors.map.value_or(Colormap::viridis), background, width, height, alpha);
}

std::shared_ptr<const label::ColorBar> Decorations::field_bar(const FieldColoring& coloring, const std::string& name,
                                                             const Color& background, int width, int height,
                                                             bool alpha) const {
    // Unlike bar, a range of one value is not widened here: it gives no bar, as does a reversed or
    // NaN range.
    if (!(coloring.hi > coloring.lo)) return nullptr;
    label::ColorBarLook look;
    look.name = name;
    look.lo = coloring.lo;
    look.hi = coloring.hi;
    return made_bar(std::move(look), coloring.map, background, width, height, alpha);
}

// Expects name, lo and hi already set in `look`; the rest is filled in here, so both kinds of bar
// match the labels in size and ink.
std::shared_ptr<const label::ColorBar> Decorations::made_bar(label::ColorBarLook look, Colormap map,
                                                            const Color& background, int width, int height,
                                                            bool alpha) const {
    // The map is captured by value because the function is kept in `look` and would otherwise
    // refer to a parameter of this call.
    look.map = [map](double t) { return colormap_at(map, t); };
    look.em = label_em(labels_, dpi_);
    look.ink = label_ink(labels_, background);
    look.background = background;
    look.alpha = alpha;
    return std::make_shared<const label::ColorBar>(font_, look, width, height);
}

std::unique_ptr<label::AxesTriad> Decorations::axes(const molecule::Cell& cell, const Rotation& turn, int width,
                                                    int height) const {
    std::array<Vec, 3> turned;
    // The vectors are only turned, not scaled to one length here, so the triad receives the cell's
    // own proportions.
    for (int i = 0; i < 3; ++i) turned[i] = turn.apply({cell.vectors[i][0], cell.vectors[i][1], cell.vectors[i][2]});
    return std::make_unique<label::AxesTriad>(font_, turned, width, height);
}

}  // namespace vexil::render
