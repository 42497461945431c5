#include "render/cli/chemistry_options.h"

#include <iterator>
#include <vector>

#include "render/cli/option_checks.h"


namespace vexil::render {

void add_chemistry_options(CLI::App& app, ChemistrySettings& c, ChemistryWords& w) {
    app.add_option("--bond-orders", w.bond_orders,
                   "auto: double, triple and aromatic bonds as the file gives them (SDF, MOL2, chemical-component "
                   "CIF, repeated PDB CONECT); file: the same; perceive: the file's, else found from the geometry (XYZ, PDB "
                   "ligands, POSCAR); off: every bond single")
        ->check(CLI::IsMember(std::vector<std::string>(std::begin(kBondOrderWords), std::end(kBondOrderWords))))
        ->capture_default_str();
    app.add_option("--total-charge", c.total_charge,
                   "N: the molecule's charge, for --bond-orders perceive (default: the file's formal charges, else 0)")
        ->check(rule_check("total-charge"));
    app.add_option("--aromatic", w.aromatic,
                   "kekule: aromatic rings as alternating single and double bonds; dashed: a full stick and a "
                   "dashed one inside the ring")
        ->check(CLI::IsMember({"kekule", "dashed"}))->capture_default_str();
}

std::optional<std::string> apply_chemistry_options(const ChemistryWords& w, ChemistrySettings& c, SceneSettings& scene) {
    c.bond_orders = bond_order_source(w.bond_orders);
    scene.aromatic_dashed = w.aromatic == "dashed";
    return std::nullopt;
}

}  // namespace vexil::render
