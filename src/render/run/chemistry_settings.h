// The chemistry drawn beyond atoms and single bonds: where bond orders come
// from (how aromatic bonds look is the scene's, SceneSettings).  Defaults
// here; the parser's words in cli/chemistry_options.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/color.h"

#include "molecule/molecule.h"
#include "render/scene/scene.h"

namespace vexil::render {

// auto and file: the orders the file gives (none for formats without
// them; auto is the default, which may grow rules of its own); perceive:
// the file's, else found from the geometry; off: every bond single.
enum class BondOrderSource { automatic, file, perceive, off };

// Close contacts drawn dashed: pairs of an atom of `first` and one of
// `second` within `reach` Å.
struct ContactRule {
    std::string first, second;
    double reach;
};

struct ChemistrySettings {
    BondOrderSource bond_orders = BondOrderSource::automatic;
    std::optional<int> total_charge;  // the molecule's charge for the perception; none: from the file, else 0
    // Dashed lines: hydrogen bonds among the atoms of a selection ("all":
    // every atom), contacts, pairs by atom index (from 0), metals' bonds.
    std::optional<std::string> hbonds;
    std::vector<ContactRule> contacts;
    std::vector<std::pair<uint32_t, uint32_t>> dashes;
    bool coordination = false;
    std::optional<Color> dash_color;  // none: the scene's grey
    double dash_radius = 0.06;        // Å
    // Arrows: a per-atom vector of the file by name (extended XYZ forces,
    // magmoms as three columns, GRO velocities), or given as x, y, z per
    // atom; Å per unit (none: the longest arrow render/scene/arrows.h's
    // kLongestArrow).
    std::string arrows;
    std::vector<double> arrow_values;
    std::optional<double> arrow_scale;
    std::optional<Color> arrow_color;
};

// The words of --bond-orders, in BondOrderSource's order, for the
// command's parser and the module's keyword alike.
inline constexpr const char* kBondOrderWords[] = {"auto", "file", "perceive", "off"};
// The source a word names (one of kBondOrderWords; anything else is auto).
BondOrderSource bond_order_source(const std::string& word);

// The frame's bond orders as the settings want them, after its bonds are
// found.
void apply_bond_orders(const ChemistrySettings& c, molecule::Molecule& m);

// The pairs a frame draws dashed, by the frame's atom indices (before
// --only or --hide leave atoms out), and how many are hydrogen bonds (-1:
// none asked).  A --dash pair beyond the frame's atoms is an input error.
struct FrameDashes {
    std::vector<molecule::Bond> pairs;
    long hydrogen_bonds = -1;
};
FrameDashes frame_dashes(const ChemistrySettings& c, const molecule::Molecule& m);

// Adds the dashes to the scene of the frame `m` as drawn, `shown` the atoms
// of the frame it kept (empty: all), and dashes the metals' bonds when
// asked.
void add_frame_dashes(Scene& s, const ChemistrySettings& c, const molecule::Molecule& m, const FrameDashes& d,
                      const std::vector<bool>& shown);

// The three columns of a per-atom vector named `name`: NAME_0..2 (extended
// XYZ's R:3), NAME_x..z, NAMEx..z; "velocities" are GRO's vx, vy, vz.  All
// null when the fields have no such vector.
std::array<const std::vector<double>*, 3> vector_columns(const molecule::AtomFields& f, std::string name);

// Adds the arrows of the frame `m` as drawn (`shown` as above) to its scene,
// turned by `turn`.  A name the frame has no vector of, or values not three
// per atom, is an input error.
void add_frame_arrows(Scene& s, const ChemistrySettings& c, const molecule::Molecule& m,
                      const std::vector<bool>& shown, const Rotation& turn);

// The balls around the arrows' tips of the frame `m` (not yet cut to
// `shown`), for the framing.
void for_each_arrow_tip(const ChemistrySettings& c, const molecule::Molecule& m, const std::vector<bool>& shown,
                        const Rotation& turn, const SceneSettings& scene, const std::function<void(const Ball&)>& use);

}  // namespace vexil::render
