/*
 * Turns the label rules of the options into one text per atom, then into the layer that draws
 * them. The constructor builds every rule's selection once, for use on each molecule handed in
 * later. selections_[r] belongs to labels_.rules[r], so the two must keep the same order and
 * length.
 */
#include "render/cli/decorations.h"

namespace vexil::render {

Decorations::Decorations(const Options& o) : labels_(o.labels), dpi_(o.dpi), font_(o.labels.font) {
    for (const label::LabelRule& rule : o.labels.rules) selections_.emplace_back(rule.selection);
}

std::vector<label::AtomLabel> Decorations::atom_labels(const molecule::Molecule& m) const {
    std::vector<std::string> text(m.atoms.size());
    for (size_t r = 0; r < selections_.size(); ++r) {
        const std::vector<bool> chosen = selections_[r].evaluate(m);
        for (size_t i = 0; i < chosen.size(); ++i) {
            if (!chosen[i]) continue;
            std::string t = label::label_text(labels_.rules[r], m, i);
            // A later rule overwrites the text of an earlier one, but a rule whose text comes out
            // empty leaves the earlier text standing.
            if (!t.empty()) text[i] = std::move(t);
        }
    }
    std::vector<label::AtomLabel> labels;
    for (size_t i = 0; i < text.size(); ++i)
        if (!text[i].empty()) labels.push_back({static_cast<uint32_t>(i), std::move(text[i])});
    return labels;
}

std::unique_ptr<label::LabelLayer> Decorations::layer(const std::vector<label::AtomLabel>& labels,
                                                      const std::vector<Ball>& balls, const View& view,
                                                      const PictureSettings& p) const {
    label::LabelStyle style;
    style.em = label_em(labels_, dpi_);
    style.aa = p.aa;
    style.ink = label_ink(labels_, p.background);
    style.halo = p.background;
    style.on_top = labels_.on_top;
    // The callback captures `view` by reference, so the view must stay alive for as long as the
    // callback may be called.
    return std::make_unique<label::LabelLayer>(font_, labels, balls, view, style,
                                               [&view](const Vec& q) { return point_depth(view, q); });
}

}  // namespace vexil::render
