/*
 * Keeps one flag for each selection, raised once it picks an atom in some frame, and lists those
 * never raised. A flag only goes from false to true, so frames traced at once can mark in whatever
 * order, without a lock.
 */
#include "render/run/selection_tally.h"

namespace vexil::render {

SelectionTally::SelectionTally(const Settings& o) {
    const SelectionSettings& e = o.selections;
    // Picks given as indices are left out, having no words to report.
    for (const auto& [key, pick] : {std::pair{"highlight", &e.highlight}, std::pair{"only", &e.only},
                                    std::pair{"hide", &e.hide}})
        if (!pick->indices && !pick->text.empty()) selections_.push_back({key, pick->text});
    for (const auto& rule : o.colors.rules) selections_.push_back({"color", rule.first});
    labels_at_ = selections_.size();
    for (const auto& rule : o.labels.rules) selections_.push_back({"label", rule.selection});
    picked_ = std::make_unique<std::atomic<bool>[]>(selections_.size());
    for (std::size_t k = 0; k < selections_.size(); ++k) picked_[k] = false;
}

void SelectionTally::mark(const std::vector<bool>& picked, std::size_t from) {
    // `from` shifts the marks: with two looks' selections, label rule 0 raises flag 2. Marks past
    // the last selection are ignored.
    for (std::size_t k = 0; k < picked.size() && from + k < selections_.size(); ++k)
        if (picked[k]) picked_[from + k].store(true, std::memory_order_relaxed);
}

std::vector<std::string> SelectionTally::misses(const Namer& name) const {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < selections_.size(); ++k)
        if (!picked_[k].load(std::memory_order_relaxed))
            out.push_back(name(selections_[k].key) + " \"" + selections_[k].text + "\" selects no atom");
    return out;
}

}  // namespace vexil::render
