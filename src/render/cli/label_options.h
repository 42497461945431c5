// The options of labels and the colour bar: --label, --labels-on-top,
// --label-size, --label-color, --font, --colorbar.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/color.h"
#include "render/label/text.h"
#include "render/label/texts.h"

namespace vexil::render {

struct LabelOptions {
    std::vector<label::LabelRule> rules;  // in order: a later one relabels the atoms it selects
    bool on_top = false;
    double size = 12.0;          // points at the picture's --dpi, else at kScreenDpi
    std::optional<Color> color;  // none: black or white, whichever stands out on the background
    std::string font = label::kDefaultFont;
    bool colorbar = false;

    bool any() const { return !rules.empty() || colorbar; }
};

// The resolution --label-size counts points at without --dpi.
inline constexpr long kScreenDpi = 96;
// Text is set at most this many samples to the em (a glyph's coverage is
// then at most a few megabytes).
inline constexpr double kMostEmSamples = 4096.0;

// The option words as given, before they are checked.
struct LabelWords {
    std::vector<std::string> labels;
    std::string color;
};

void add_label_options(CLI::App& app, LabelOptions& o, LabelWords& w);

// Checks and turns the words into `o`, with the picture's resolution and
// samples per pixel side; the message of a usage error when they are wrong.
std::optional<std::string> finish_label_options(const CLI::App& app, const LabelWords& w, long dpi, int aa,
                                                LabelOptions& o);

// Pixels to the em of the labels' text.
double label_em(const LabelOptions& o, long dpi);

// The label colour: the given one, else black on a light background and
// white on a dark one.
Color label_ink(const LabelOptions& o, const Color& background);

}  // namespace vexil::render
