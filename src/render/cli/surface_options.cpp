/*
 * Defines the options of the molecular surface and carries their words into SurfaceSettings.
 * Numbers and the clip selection are bound straight to the settings, while the atoms, the kind and
 * the colour go through SurfaceWords. apply_surface_options must therefore run after the parser
 * has filled those words.
 */
#include "render/cli/surface_options.h"

#include "render/cli/option_checks.h"
#include "render/run/color_words.h"
#include "render/run/settings_check.h"
#include "render/run/surface_run.h"

namespace vexil::render {

void add_surface_options(CLI::App& app, SurfaceSettings& f, SurfaceWords& w) {
    // A flag whose value comes only after '=', so that it never takes the input's name.
    app.add_flag(std::string("--surface{") + kSurfaceDefault + "}", w.atoms,
                 "a molecular surface over the atoms of SEL, given only after = (default: the drawn protein, else the "
                 "drawn atoms but water)")
        ->type_name("[=SEL]");
    app.add_option("--surface-kind", w.kind,
                   "ses: the surface a probe sphere touches; sas: where its centre can go; gaussian: a smooth blob "
                   "of the atoms' Gaussians")
        ->check(CLI::IsMember({"ses", "sas", "gaussian"}))
        ->capture_default_str();
    app.add_option("--probe", f.shape.probe, "radius of the ses and sas surfaces' probe sphere, angstroms")
        ->check(rule_check("probe"))
        ->capture_default_str();
    app.add_option("--surface-resolution", f.shape.resolution,
                   "the gaussian surface's blur, angstroms: each atom a Gaussian of half this width")
        ->check(rule_check("surface-resolution"))
        ->capture_default_str();
    app.add_option("--surface-opacity", f.opacity, "F from 0 to 1: the surface seen through, the sticks inside it")
        ->check(rule_check("surface-opacity"))
        ->capture_default_str();
    app.add_option("--surface-color", w.color, "one colour for the whole surface (default: each patch its atom's)")
        ->type_name("COLOR");
    app.add_option("--surface-clip", f.clip, "only the patches of the surface whose nearest atom is in SEL")
        ->type_name("SEL");
}

std::optional<std::string> apply_surface_options(const SurfaceWords& w, SurfaceSettings& f) {
    // Three cases: without --surface the field is left as it was; the bare flag stores
    // kSurfaceDefault, which becomes an empty selection; any other text is kept as the selection.
    if (!w.atoms.empty()) f.atoms = w.atoms == kSurfaceDefault ? std::string() : w.atoms;
    // The option's check admits three words, so the final branch is reached by "ses" alone, which
    // is also the default.
    f.shape.kind = w.kind == "sas" ? SurfaceKind::sas : w.kind == "gaussian" ? SurfaceKind::gaussian : SurfaceKind::ses;
    // No colour given leaves f.color untouched, so each patch takes its atom's colour.
    if (!w.color.empty()) {
        const auto colour = parse_color(w.color);
        if (!colour) return color_problem("--surface-color", w.color);
        f.color = *colour;
    }
    return std::nullopt;
}

}  // namespace vexil::render
