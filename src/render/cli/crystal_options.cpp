/*
 * Declares the options for crystal pictures (bonding rules, framing, boundary atoms, polyhedra,
 * axes, disorder) and maps their words to enums and rules. Some values are bound directly to
 * CrystalSettings or InputSettings; the rest pass through CrystalWords and are converted after the
 * parse. The conversion also needs the parsed CLI::App, because two of the options share one
 * ordered list of rules and their own vectors do not tell how they were interleaved.
 */
#include "render/cli/crystal_options.h"

#include "render/cli/option_checks.h"

namespace vexil::render {

void add_crystal_options(CLI::App& app, CrystalSettings& s, InputSettings& in, CrystalWords& w) {
    // No default is captured: the word stays empty unless given, which lets the apply step tell
    // "not chosen" from either rule.
    app.add_option("--bond-rule", w.bond_rule,
                   "covalent: any two atoms within their covalent radii + --bond-tolerance; ionic: the same, but "
                   "never two metals (default: ionic for a cell holding metals and non-metals, else covalent)")
        ->check(CLI::IsMember({"covalent", "ionic"}));
    // One rule per use, so that the vector option does not take the input's name that may follow
    // it.
    app.add_option("--bond-pair", w.bond_pairs,
                   "A-B:MAX or A-B:MIN-MAX: elements A and B (or * for any) bond from MIN (0.4) to MAX angstroms "
                   "apart, whatever the rule; repeatable, a later rule wins for its pair")->type_name("A-B:[MIN-]MAX")
        ->allow_extra_args(false);
    app.add_option("--no-bond", w.no_bonds, "A-B: elements A and B (or * for any) never bond; repeatable")->type_name("A-B")
        ->allow_extra_args(false);
    app.add_option("--fit", w.fit,
                   "frame the picture on the atoms or the drawn cell (auto: the cell when drawn and at most twice "
                   "the atoms' size, else the atoms)")
        ->check(CLI::IsMember({"auto", "atoms", "cell"}))->capture_default_str();
    app.add_option("--boundary", w.boundary,
                   "on: atoms on the cell's faces, edges and corners drawn on each, bonds inside the cell whole, "
                   "none leaving it (auto: on for a crystal CIF's cell)")
        ->check(CLI::IsMember({"auto", "on", "off"}))->capture_default_str();
    app.add_flag("--bond-stubs", s.bond_stubs, "with --boundary, keep the half sticks of bonds that leave the cell");
    app.add_option("--polyhedra", s.polyhedra,
                   "SEL: the convex hull of each selected atom's bonded neighbours as flat faces in its colour, "
                   "e.g. \"element Ti\"")
        ->type_name("SEL");
    app.add_option("--polyhedra-opacity", s.polyhedra_opacity, "opacity of the polyhedra's faces, 0 to 1")
        ->check(rule_check("polyhedra-opacity"))->capture_default_str();
    app.add_flag("--axes", s.axes, "the cell's axes a, b, c (red, green, blue) as a small triad in the bottom-left corner");
    app.add_option("--disorder", w.disorder,
                   "a site shared by species (by occupancy): majority draws its largest share, split its ball "
                   "in sectors by the shares, all every atom")
        ->check(CLI::IsMember({"majority", "split", "all"}))->capture_default_str();
    app.add_option("--disorder-group", in.disorder_group, "the disorder group drawn (CIF _atom_site_disorder_group)")
        ->check(rule_check("disorder-group"))->capture_default_str();
}

std::optional<std::string> apply_crystal_options(const CLI::App& app, const CrystalWords& w, CrystalSettings& s,
                                                 InputSettings& in) {
    // IsMember has already limited the word, so the last branch stands for "majority"; the other
    // choices below end in their default in the same way.
    in.disorder = w.disorder == "all"     ? molecule::DisorderMode::all
                  : w.disorder == "split" ? molecule::DisorderMode::split
                                          : molecule::DisorderMode::majority;
    auto& rules = s.bond_rules;
    // Left untouched when the option is absent, so the choice by the cell's contents described in
    // the help stays open.
    if (!w.bond_rule.empty()) rules.rule = w.bond_rule == "ionic" ? molecule::BondRule::ionic : molecule::BondRule::covalent;
    // --bond-pair and --no-bond in the order they were given
    const CLI::Option* pair = app.get_option("--bond-pair");
    // Each option keeps its own cursor into its own words. Given --bond-pair Ti-O:2.5 --no-bond
    // Ti-Ti --bond-pair Na-Cl:3, the loop takes bond_pairs[0], no_bonds[0], then bond_pairs[1],
    // and the rules end up in the typed order.
    std::size_t next_pair = 0, next_none = 0;
    // Emptied first, so that the list holds only what this command line gave.
    rules.pairs.clear();
    // parse_order names an option again for each time it was given, which is what moves the
    // cursors on. The order matters because a later rule wins for its pair.
    for (const CLI::Option* given : app.parse_order()) {
        const bool bonded = given == pair;
        if (!bonded && given != app.get_option("--no-bond")) continue;
        const auto& words = bonded ? w.bond_pairs : w.no_bonds;
        std::size_t& next = bonded ? next_pair : next_none;
        // Keeps the cursor inside the vector should the parse order name an option more often than
        // it has words.
        if (next >= words.size()) continue;
        molecule::BondPairRule r;
        // A returned string is the complaint about the word, and the option's name is put before
        // it. The flag passed along tells the parser which of the two forms to expect.
        if (const auto bad = molecule::parse_bond_pair(words[next++], bonded, r))
            return (bonded ? "--bond-pair " : "--no-bond ") + *bad;
        rules.pairs.push_back(r);
    }
    s.fit = w.fit == "atoms" ? Fit::atoms : w.fit == "cell" ? Fit::cell : Fit::automatic;
    s.boundary = w.boundary == "on" ? Boundary::on : w.boundary == "off" ? Boundary::off : Boundary::automatic;
    return std::nullopt;
}

}  // namespace vexil::render
