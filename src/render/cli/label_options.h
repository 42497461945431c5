// The options of labels and the colour bar: --label, --labels-on-top,
// --label-size, --label-color, --font, --colorbar.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "render/run/settings.h"

namespace vexil::render {

// The option words as given, before they are checked.
struct LabelWords {
    std::vector<std::string> labels;
    std::string color;
};

void add_label_options(CLI::App& app, LabelSettings& o, LabelWords& w);

// Reads the words into `o`; returns the usage error of a word that does
// not read, if any.
std::optional<std::string> apply_label_options(const LabelWords& w, LabelSettings& o);

}  // namespace vexil::render
