/*
 * Declares the colour and emphasis options to CLI11 and moves their words into the settings.
 * add_atom_look_options binds most of them to LookWords, which must live through the parse;
 * apply_atom_look_options then reads the words in a fixed order and returns at the first that is
 * wrong. Settings filled before such an error stay filled.
 */
#include "render/cli/look_options.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "render/cli/option_checks.h"
#include "render/run/color_words.h"
#include "molecule/select.h"

namespace vexil::render {

namespace {

// "LO,HI", finite, LO < HI.
bool parse_range(const std::string& text, std::pair<double, double>& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    double v[2];
    for (int i = 0; i < 2; ++i) {
        // std::from_chars does not take a leading plus, so it is stepped over to let "+1,+5" read.
        if (p < end && *p == '+') ++p;
        auto [q, ec] = std::from_chars(p, end, v[i]);
        // std::from_chars also reads "inf" and "nan", which are no use as the end of a range.
        if (ec != std::errc() || !std::isfinite(v[i])) return false;
        p = q;
        if (i == 0) {
            if (p == end || *p != ',') return false;
            ++p;
        }
    }
    out = {v[0], v[1]};
    // Text left after the second number fails, as in "1,5x", and so does an empty range such as
    // "5,5". `out` is written by then, so it counts only when true is returned.
    return p == end && v[0] < v[1];
}

}  // namespace

void add_atom_look_options(CLI::App& app, Settings& o, LookWords& w) {
    app.add_option("--color-by", o.colors.by,
                   "element, chain, residue, index, bfactor, occupancy, charge or a per-atom PROPERTY of the file")->type_name("WORD")
        ->capture_default_str();
    const auto maps = colormap_names();
    // The allowed words come from the table of maps itself, so a name that passes the check is one
    // colormap_names lists.
    app.add_option("--colormap", w.colormap, "viridis, magma, inferno, plasma, cividis, turbo, coolwarm or tab10 "
                                             "(default: viridis; tab10 for chains)")
        ->check(CLI::IsMember(std::vector<std::string>(maps.begin(), maps.end())));
    app.add_option("--color-range", w.color_range, "LO,HI: the values at the map's two ends (default: the data's own)")->type_name("LO,HI");
    app.add_option("--color", w.colors, "SEL=COLOR: colour the selected atoms (repeatable, applied in order)")->type_name("SEL=COLOR");
    app.add_option("--highlight", w.highlight, "SEL: keep these as drawn and set the other atoms back")->type_name("SEL");
    app.add_option("--fade", w.fade, "with --highlight: blend the others toward the background by F, 0 to 1 (default 0.7)")
        ->check(rule_check("fade"));
    app.add_option("--opacity", w.opacity, "with --highlight: draw the others with opacity F, 0 to 1")
        ->check(rule_check("opacity"));
    app.add_option("--only", w.only, "SEL: draw the selected atoms alone")->type_name("SEL");
    app.add_option("--hide", w.hide, "SEL: leave the selected atoms out")->type_name("SEL");
}

std::optional<std::string> apply_atom_look_options(const LookWords& w, Settings& s) {
    ColorSettings& o = s.colors;
    if (!w.colormap.empty()) o.map = colormap_named(w.colormap);
    if (!w.color_range.empty()) {
        std::pair<double, double> r;
        if (!parse_range(w.color_range, r))
            return "--color-range wants LO,HI, two numbers with LO below HI, not '" + w.color_range + "'";
        o.range = r;
    }
    for (const std::string& word : w.colors) {
        // 'chain A=red' splits at position 7 into the selection 'chain A' and the colour 'red'.
        const auto eq = molecule::selection_end(word);
        if (eq == std::string::npos) return "--color wants SEL=COLOR, such as 'chain A=red', not '" + word + "'";
        const std::string sel = word.substr(0, eq), colour = word.substr(eq + 1);
        if (auto bad = selection_problem("--color", sel)) return bad;
        const auto c = parse_color(colour);
        if (!c) return color_problem("--color", colour);
        // Appended in command line order, which matters because the rules are applied one after
        // the other.
        o.rules.emplace_back(sel, *c);
    }
    SelectionSettings& e = s.selections;
    // The three selections share one step: an option that was not given leaves its setting alone,
    // while one given with an empty text still sets it.
    for (const auto& [text, out] : {std::pair{&w.highlight, &e.highlight}, std::pair{&w.only, &e.only},
                                    std::pair{&w.hide, &e.hide}})
        if (*text) out->text = **text;
    // Copied even when not given, so an unset value stays unset here instead of turning into a
    // number.
    e.fade = w.fade;
    e.opacity = w.opacity;
    return std::nullopt;
}

}  // namespace vexil::render
