#include "render/cli/chemistry_options.h"


namespace vexil::render {

void add_chemistry_options(CLI::App& app, ChemistrySettings& c, ChemistryWords& w) {
    app.add_option("--bond-orders", w.bond_orders,
                   "auto: double, triple and aromatic bonds as the file gives them (SDF, MOL2, chemical-component "
                   "CIF, repeated PDB CONECT); file: the same; perceive: the file's, else found from the geometry (XYZ, PDB "
                   "ligands, POSCAR); off: every bond single")
        ->check(CLI::IsMember({"auto", "file", "perceive", "off"}))->capture_default_str();
    app.add_option("--total-charge", c.total_charge,
                   "N: the molecule's charge, for --bond-orders perceive (default: the file's formal charges, else 0)")
        ->check(CLI::Range(-1000, 1000));
    app.add_option("--aromatic", w.aromatic,
                   "kekule: aromatic rings as alternating single and double bonds; dashed: a full stick and a "
                   "dashed one inside the ring")
        ->check(CLI::IsMember({"kekule", "dashed"}))->capture_default_str();
}

std::optional<std::string> apply_chemistry_options(const ChemistryWords& w, ChemistrySettings& c, SceneSettings& scene) {
    c.bond_orders = w.bond_orders == "file"       ? BondOrderSource::file
                    : w.bond_orders == "perceive" ? BondOrderSource::perceive
                    : w.bond_orders == "off"      ? BondOrderSource::off
                                                  : BondOrderSource::automatic;
    scene.aromatic_dashed = w.aromatic == "dashed";
    return std::nullopt;
}

}  // namespace vexil::render
