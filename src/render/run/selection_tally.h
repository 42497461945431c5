// Which of a run's selections picked an atom in some frame drawn, so that a
// selection that picks none says so (a typo in a residue number fades the
// whole molecule otherwise).  Frames traced at once mark it together.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "render/run/settings.h"
#include "render/run/settings_check.h"

namespace vexil::render {

class SelectionTally {
  public:
    // The selections given by their words: highlight, only, hide, each
    // colour rule, then each label rule (FrameLooks::picked's order, then
    // the labels').
    explicit SelectionTally(const Settings& o);

    std::size_t size() const { return selections_.size(); }
    // The looks' selections that picked an atom in a frame (FrameLooks::picked),
    // then the label rules' (from `labels_at`).
    void mark(const std::vector<bool>& picked, std::size_t from = 0);
    std::size_t labels_at() const { return labels_at_; }

    // For each selection that picked no atom: `--highlight "resname 487"
    // selects no atom`, the setting named by `name`.
    std::vector<std::string> misses(const Namer& name) const;

  private:
    struct Given {
        std::string key, text;
    };
    std::vector<Given> selections_;
    std::size_t labels_at_ = 0;
    std::unique_ptr<std::atomic<bool>[]> picked_;
};

}  // namespace vexil::render
