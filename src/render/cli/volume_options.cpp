#include "render/cli/volume_options.h"

#include <cmath>

#include "molecule/text.h"
#include "render/run/color_words.h"
#include "render/cli/option_checks.h"
#include "volume/read.h"

namespace vexil::render {

namespace {

// Numbers separated by commas, each finite.
std::optional<std::vector<double>> number_list(const std::string& text) {
    std::vector<double> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        std::string_view word = molecule::trim(std::string_view(text).substr(from, comma - from));
        if (!word.empty() && word.front() == '+') word.remove_prefix(1);
        const auto v = molecule::to_double(word);
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

}  // namespace

void add_volume_options(CLI::App& app, VolumeSettings& v, VolumeWords& w) {
    app.add_option(
        "--volume", v.volume,
        "grid FILE to draw beside the molecule (default: INPUT itself when it is a grid file: cube, CHGCAR, ...)");
    app.add_option("--volume-format", v.volume_format,
                   "grid format when the name does not say: cube, chgcar, chg, parchg, aeccar, locpot, elfcar, ccp4, "
                   "mrc, map, dx")
        ->check([](const std::string& s) {
            return volume::volume_format_from_word(s) ? std::string() : "unknown grid format '" + s + "'";
        });
    app.add_option("--orbital", v.orbital, "N: the orbital of a cube file that lists several (default: the first)");
    app.add_option("--volume-block", v.block, "1, or 2: the second grid of a spin-polarised VASP file")
        ->check(whole_from(1, 2))
        ->capture_default_str();
    app.add_option("--iso", w.iso,
                   "V: the isosurface at value V; +V,-V: both phases of an orbital (any list of levels)");
    app.add_option("--iso-enclose", w.enclose,
                   "P%: the level enclosing P % of the integral of |f| (f^2 for an orbital, both phases)");
    app.add_option("--iso-color", w.colors,
                   "COLOR[,COLOR...]: one per level (default: #3465a4 for positive, #cc3333 for negative)");
    app.add_option("--iso-opacity", v.opacity, "F from 0 to 1: surfaces seen through, every layer in order")
        ->check(number_from(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--iso-style", w.style, "solid, or mesh: the grid's cell edges on the surface as thin lines")
        ->check(CLI::IsMember({"solid", "mesh"}))
        ->capture_default_str();
    app.add_option(
        "--color-volume", v.color_volume,
        "grid FILE whose values colour the surface (an ESP on a density), with --colormap and --color-range");
}

std::optional<std::string> apply_volume_options(const VolumeWords& w, VolumeSettings& v) {
    if (!w.iso.empty()) {
        const auto levels = number_list(w.iso);
        if (!levels || levels->size() > kMostLevels) return "--iso wants V, or V1,V2,... (up to 8 levels), not '" + w.iso + "'";
        v.iso = *levels;
    }
    if (!w.enclose.empty()) {
        if (!v.iso.empty()) return "--iso and --iso-enclose are two ways to choose the level: give one";
        std::string_view t = molecule::trim(w.enclose);
        if (!t.empty() && t.back() == '%') t.remove_suffix(1);
        const auto p = molecule::to_double(t);
        if (!p || !(*p > 0.0) || !(*p < 100.0))
            return "--iso-enclose wants a share above 0 and below 100 %, such as 90%, not '" + w.enclose + "'";
        v.enclose = *p;
    }
    if (!w.colors.empty()) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = w.colors.find(',', from);
            // r,g,b colours hold commas themselves: a word that is a
            // number starts one.
            std::string word = w.colors.substr(from, comma - from);
            std::size_t next = comma;
            if (comma != std::string::npos && molecule::to_double(molecule::trim(word))) {
                const std::size_t second = w.colors.find(',', comma + 1);
                const std::size_t third = second == std::string::npos ? second : w.colors.find(',', second + 1);
                word = w.colors.substr(from, third - from);
                next = third;
            }
            const auto c = parse_color(word);
            if (!c) return "--iso-color: not a colour: '" + word + "'";
            v.colors.push_back(*c);
            if (next == std::string::npos) break;
            from = next + 1;
        }
    }
    v.style = w.style == "mesh" ? IsoStyle::mesh : IsoStyle::solid;
    if (!v.any()) {
        if (!v.volume.empty()) return "--volume needs --iso or --iso-enclose to draw its grid";
        if (!v.color_volume.empty()) return "--color-volume needs --iso or --iso-enclose";
    }
    return std::nullopt;
}

}  // namespace vexil::render
