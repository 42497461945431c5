#include "render/cli/label_options.h"

#include <stdexcept>

#include "render/cli/atom_looks.h"
#include "render/cli/color_words.h"
#include "render/cli/option_checks.h"

namespace vexil::render {

void add_label_options(CLI::App& app, LabelOptions& o, LabelWords& w) {
    app.add_option("--label", w.labels,
                   "SEL=element|name|index|resname|PROPERTY|\"TEXT\": label the selected atoms (repeatable)");
    app.add_flag("--labels-on-top", o.on_top, "draw labels over everything, not hidden by atoms in front");
    app.add_option("--label-size", o.size, "label text size in points at --dpi (else at 96 dpi)")
        ->check(number_from(1.0, 1000.0))->capture_default_str();
    app.add_option("--label-color", w.color, "COLOR of the labels (default: black, or white on a dark background)");
    app.add_option("--font", o.font, "TrueType or OpenType FILE for labels and the colour bar")
        ->capture_default_str();
    app.add_flag("--colorbar", o.colorbar, "a bar of the colour map at the right, with --color-by on a number");
}

std::optional<std::string> finish_label_options(const CLI::App& app, const LabelWords& w, long dpi, int aa,
                                                LabelOptions& o) {
    for (const std::string& words : w.labels) {
        try {
            o.rules.push_back(label::parse_label_rule(words));
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        if (const auto bad = selection_problem("--label", o.rules.back().selection)) return bad;
    }
    if (!w.color.empty()) {
        const auto c = parse_color(w.color);
        if (!c) return color_problem("--label-color", w.color);
        o.color = *c;
    }
    if (!o.any())
        for (const char* name : {"--labels-on-top", "--label-size", "--label-color", "--font"})
            if (app.count(name) > 0) return std::string(name) + " needs --label or --colorbar";
    if (o.on_top && o.rules.empty()) return "--labels-on-top needs --label";
    if (label_em(o, dpi) * aa > kMostEmSamples)
        return "--label-size " + readable(o.size) + " at " + std::to_string(dpi > 0 ? dpi : kScreenDpi) +
               " dpi with --aa " + std::to_string(aa) + " is more than " + readable(kMostEmSamples) +
               " samples to the em: give a smaller size or --aa";
    return std::nullopt;
}

double label_em(const LabelOptions& o, long dpi) {
    return o.size * static_cast<double>(dpi > 0 ? dpi : kScreenDpi) / 72.0;
}

Color label_ink(const LabelOptions& o, const Color& background) {
    if (o.color) return *o.color;
    const double luminance = 0.2126 * background.r + 0.7152 * background.g + 0.0722 * background.b;
    return luminance >= 0.5 ? Color{0.0, 0.0, 0.0} : Color{1.0, 1.0, 1.0};
}

}  // namespace vexil::render
