/*
 * Declares the options for bonds, contacts, dashed lines and arrows, then converts what was typed
 * into chemistry and scene settings. Values that CLI11 can check alone go straight into the
 * settings; the others wait as text in a ChemistryWords until the parse is over. The apply step
 * then works through them in a fixed order and returns the message of the first bad one, so the
 * settings are complete only when it returns nothing.
 */
#include "render/cli/chemistry_options.h"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <vector>

#include "render/cli/option_checks.h"
#include "render/run/color_words.h"
#include "render/run/settings_check.h"

namespace vexil::render {

void add_chemistry_options(CLI::App& app, ChemistrySettings& c, ChemistryWords& w) {
    // The accepted words come from the shared kBondOrderWords table, so this check follows the
    // table when a word is added to it.
    app.add_option("--bond-orders", w.bond_orders,
                   "auto: double, triple and aromatic bonds as the file gives them (SDF, MOL2, chemical-component "
                   "CIF, repeated PDB CONECT); file: the same; perceive: the file's, else found from the geometry (XYZ, PDB "
                   "ligands, POSCAR); off: every bond single")
        ->check(CLI::IsMember(std::vector<std::string>(std::begin(kBondOrderWords), std::end(kBondOrderWords))))
        ->capture_default_str();
    app.add_option("--total-charge", c.total_charge,
                   "the molecule's charge, for --bond-orders perceive (default: the file's formal charges, else 0)")
        ->check(rule_check("total-charge"));
    app.add_option("--aromatic", w.aromatic,
                   "kekule: aromatic rings as alternating single and double bonds; dashed: a full stick and a "
                   "dashed one inside the ring")
        ->check(CLI::IsMember({"kekule", "dashed"}))->capture_default_str();
    // A flag whose value comes only after '=', so that it never takes the input's name.
    app.add_flag("--hbonds{all}", w.hbonds,
                 "hydrogen bonds dashed: N and O at most 3.5 angstroms apart, the D-H...A angle at least 120 degrees "
                 "where hydrogens are given; among the atoms of SEL, given only after = (default all)")
        ->type_name("[=SEL]");
    // Each use takes exactly three words and becomes one inner vector. Without
    // allow_extra_args(false) the vector option could go on taking the words behind it, the
    // input's name among them.
    app.add_option("--contacts", w.contacts,
                   "dashed lines between atoms of SEL1 and of SEL2 at most D angstroms apart; repeatable")
        ->expected(3)->allow_extra_args(false)->type_name("SEL1 SEL2 D");
    // One pair per use, for the same reason: a word after I-J must remain free to be the input
    // file.
    app.add_option("--dash", w.dashes, "a dashed line between atoms I and J (from 1, as files count); repeatable")
        ->allow_extra_args(false)->type_name("I-J");
    app.add_option("--dash-color", w.dash_color, "colour of the dashed lines (default: grey)")->type_name("COLOR");
    app.add_option("--dash-radius", c.dash_radius, "radius of the dashes, angstroms")
        ->check(rule_check("dash-radius"))->capture_default_str();
    app.add_flag("--coordination", c.coordination, "bonds between a metal and a non-metal drawn dashed");
    app.add_option("--arrows", c.arrows,
                   "an arrow on each atom of the per-atom vector FIELD (extended XYZ forces, magmoms as three "
                   "columns, velocities), from the atom's surface outward")
        ->type_name("FIELD");
    app.add_option("--arrow-scale", w.arrow_scale,
                   "the arrows' angstroms per unit of the vector, or auto: the longest arrow 1.5 angstroms")
        ->type_name("auto|F")->capture_default_str();
    app.add_option("--arrow-color", w.arrow_color, "colour of the arrows (default: orange)")->type_name("COLOR");
}

std::optional<std::string> apply_chemistry_options(const ChemistryWords& w, ChemistrySettings& c, SceneSettings& scene) {
    c.bond_orders = bond_order_source(w.bond_orders);
    scene.aromatic_dashed = w.aromatic == "dashed";
    // An empty word means that the flag was not given, and the setting keeps the value it had.
    if (!w.hbonds.empty()) c.hbonds = w.hbonds;
    // Indexing words[2] relies on the option having been declared with expected(3).
    for (const auto& words : w.contacts) {
        double reach = 0.0;
        const auto [end, ec] = std::from_chars(words[2].data(), words[2].data() + words[2].size(), reach);
        // The number must use up the whole word: "3.5A" stops at the A, so end falls short and the
        // word is refused. The limits come from the same rule that words the message.
        if (ec != std::errc() || end != words[2].data() + words[2].size() || !number_rule("contacts")->fits(reach))
            return "--contacts: the distance wants " + number_rule("contacts")->wanted() + ", not '" + words[2] + "'";
        c.contacts.push_back({words[0], words[1], reach});
    }
    for (const std::string& pair : w.dashes) {
        unsigned long i = 0, j = 0;
        const char* p = pair.data();
        const char* end = p + pair.size();
        auto [q, e1] = std::from_chars(p, end, i);
        // q is compared with end before it is read, since a word such as "12" is used up by its
        // first number.
        bool ok = e1 == std::errc() && q != end && *q == '-';
        if (ok) {
            // The second number starts just past the dash. An unsigned from_chars takes no minus
            // sign, so "3--7" is refused here.
            auto [r, e2] = std::from_chars(q + 1, end, j);
            ok = e2 == std::errc() && r == end;
        }
        // Both limits are tested before the casts below: 0 would wrap around when 1 is taken off,
        // and a number above 32 bits would be cut to another atom's.
        if (!ok || i < 1 || j < 1 || i > UINT32_MAX || j > UINT32_MAX)
            return "--dash wants I-J, two atom numbers from 1, not '" + pair + "'";
        // Users count atoms from 1, the settings from 0: "3-7" is stored as {2, 6}.
        c.dashes.push_back({static_cast<uint32_t>(i - 1), static_cast<uint32_t>(j - 1)});
    }
    // With "auto" nothing is stored, and arrow_scale stays as it was.
    if (w.arrow_scale != "auto") {
        double scale = 0.0;
        const auto [end, ec] = std::from_chars(w.arrow_scale.data(), w.arrow_scale.data() + w.arrow_scale.size(), scale);
        if (ec != std::errc() || end != w.arrow_scale.data() + w.arrow_scale.size() ||
            !number_rule("arrow-scale")->fits(scale))
            return "--arrow-scale wants auto or " + number_rule("arrow-scale")->wanted() + ", not '" + w.arrow_scale + "'";
        c.arrow_scale = scale;
    }
    // The colours are read only when given, so an empty word leaves the default in place instead
    // of being refused.
    if (!w.arrow_color.empty()) {
        const auto colour = parse_color(w.arrow_color);
        if (!colour) return color_problem("--arrow-color", w.arrow_color);
        c.arrow_color = *colour;
    }
    if (!w.dash_color.empty()) {
        const auto colour = parse_color(w.dash_color);
        if (!colour) return color_problem("--dash-color", w.dash_color);
        c.dash_color = *colour;
    }
    return std::nullopt;
}

}  // namespace vexil::render
