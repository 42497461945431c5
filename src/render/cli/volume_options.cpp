/*
 * Declares the grid options on a CLI11 app and turns what was typed into VolumeSettings in two
 * stages. The parse itself writes the options with a direct value into the settings, while levels,
 * share, colours and style land in VolumeWords as text. apply_volume_options must run after the
 * parse, or those four never reach the settings.
 */
#include "render/cli/volume_options.h"

#include "render/cli/option_checks.h"
#include "render/run/settings_check.h"
#include "volume/read.h"

namespace vexil::render {

// The options keep references to `v` and `w`, so both must outlive the parse.
void add_volume_options(CLI::App& app, VolumeSettings& v, VolumeWords& w) {
    app.add_option(
        "--volume", v.volume,
        "grid FILE to draw beside the molecule (default: INPUT itself when it is a grid file: cube, CHGCAR, ...)")
        ->type_name("FILE");
    app.add_option("--volume-format", v.volume_format,
                   "grid format when the name does not say: cube, chgcar, chg, parchg, aeccar, locpot, elfcar, ccp4, "
                   "mrc, map, dx")
        ->check([](const std::string& s) {
            // An empty string tells CLI11 that the word passed; other text is the error it
            // reports.
            return volume::volume_format_from_word(s) ? std::string() : "unknown grid format '" + s + "'";
        })
        ->type_name("WORD");
    app.add_option("--orbital", v.orbital, "N: the orbital of a cube file that lists several (default: the first)")
        ->check(rule_check("orbital"));
    // The default shown in the help is read from `v.block` at this point, so it must be set before
    // the call.
    app.add_option("--volume-block", v.block, "1, or 2: the second grid of a spin-polarised VASP file")
        ->check(rule_check("volume-block"))
        ->capture_default_str();
    app.add_option("--iso", w.iso,
                   "V: the isosurface at value V; +V,-V: both phases of an orbital (any list of levels)")
        ->type_name("V[,V...]");
    app.add_option("--iso-enclose", w.enclose,
                   "P%: the level enclosing P % of the integral of |f| (f^2 for an orbital, both phases)")
        ->type_name("P%");
    app.add_option("--iso-color", w.colors,
                   "COLOR[,COLOR...]: one per level (default: #3465a4 for positive, #cc3333 for negative)")
        ->type_name("COLOR[,COLOR...]");
    app.add_option("--iso-opacity", v.opacity, "F from 0 to 1: surfaces seen through, every layer in order")
        ->check(rule_check("iso-opacity"))
        ->capture_default_str();
    app.add_option("--iso-style", w.style, "solid, or mesh: the grid's cell edges on the surface as thin lines")
        ->check(CLI::IsMember({"solid", "mesh"}))
        ->capture_default_str();
    app.add_option(
        "--color-volume", v.color_volume,
        "grid FILE whose values colour the surface (an ESP on a density), with --colormap and --color-range")
        ->type_name("FILE");
}

// Stops at the first bad word with the fields before it already written, so `v` may be partly
// filled after an error.
std::optional<std::string> apply_volume_options(const VolumeWords& w, VolumeSettings& v) {
    // An empty word leaves the setting as it was.
    if (!w.iso.empty()) {
        const auto levels = parse_levels(w.iso);
        if (!levels) return "--iso wants V, or V1,V2,..., not '" + w.iso + "'";
        v.iso = *levels;
    }
    if (!w.enclose.empty()) {
        const auto p = parse_share(w.enclose);
        if (!p) return "--iso-enclose wants a share such as 90%, not '" + w.enclose + "'";
        v.enclose = *p;
    }
    if (!w.colors.empty()) {
        const auto c = parse_colours(w.colors);
        if (!c) return "--iso-color wants COLOR[,COLOR...], not '" + w.colors + "'";
        v.colors = *c;
    }
    // Unlike the others, written whether or not the option was given; IsMember has limited the
    // word to these two at the parse.
    v.style = w.style == "mesh" ? IsoStyle::mesh : IsoStyle::solid;
    return std::nullopt;
}

}  // namespace vexil::render
