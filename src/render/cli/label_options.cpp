/*
 * Declares the label and colour bar options to CLI11 and reads the words that need parsing. Plain
 * values are bound straight to LabelSettings, while --label and --label-color wait in LabelWords
 * until apply_label_options runs after the parse. CLI11 writes through these references, so both
 * structs must outlive the parsing.
 */
#include "render/cli/label_options.h"

#include <stdexcept>

#include "render/cli/option_checks.h"
#include "render/run/color_words.h"

namespace vexil::render {

void add_label_options(CLI::App& app, LabelSettings& o, LabelWords& w) {
    app.add_option("--label", w.labels,
                   "SEL=element|name|index|resname|PROPERTY|\"TEXT\": label the selected atoms (repeatable)")->type_name("SEL=WHAT");
    app.add_flag("--labels-on-top", o.on_top, "draw labels over everything, not hidden by atoms in front");
    app.add_option("--label-size", o.size, "label text size in points at --dpi (else at 96 dpi), at most 1024 samples to the em with --aa")
        ->check(rule_check("label-size"))->capture_default_str();
    app.add_option("--label-color", w.color, "COLOR of the labels (default: black, or white on a dark background)")
        ->type_name("COLOR");
    app.add_option("--font", o.font,
                   "TrueType or OpenType FILE for labels and the colour bar (a regular file of at most 64 MiB)")
        ->type_name("FILE")
        ->capture_default_str();
    app.add_flag("--colorbar", o.colorbar, "a bar of the colour map at the right, with --color-by on a number");
}

// Stops at the first word that does not read. Rules read up to then stay in `o`, so the settings
// are not to be used after an error.
std::optional<std::string> apply_label_options(const LabelWords& w, LabelSettings& o) {
    for (const std::string& words : w.labels) {
        try {
            o.rules.push_back(label::parse_label_rule(words));
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        // The rule is already stored when its selection is checked, which lets the check read it
        // from the list.
        if (const auto bad = selection_problem("--label", o.rules.back().selection)) return bad;
    }
    // No word leaves o.color as it was, so the default colour still applies.
    if (!w.color.empty()) {
        const auto c = parse_color(w.color);
        if (!c) return color_problem("--label-color", w.color);
        o.color = *c;
    }
    return std::nullopt;
}

}  // namespace vexil::render
