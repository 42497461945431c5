// The styles of selected atoms (--style "SEL=WORD") over the run's: each
// atom's drawn radius, and which atoms are spacefilled, whose bonds between
// them the spheres hide.
#pragma once

#include <cstdint>
#include <vector>

#include "molecule/molecule.h"
#include "render/run/settings.h"
#include "render/scene/scene.h"

namespace vexil::render {

struct AtomStyles {
    std::vector<double> radius;   // per atom, or NaN for the run's style; empty: no rule
    std::vector<uint8_t> filled;  // spacefilled by a rule
    bool any() const { return !radius.empty(); }
};

AtomStyles atom_styles(const StyleSettings& st, const molecule::Molecule& m);

// The ball of atom i as its style draws it (turned_ball's, its radius the rule's).
Ball styled_ball(const AtomStyles& styles, std::size_t i, const molecule::Atom& a, const Rotation& turn,
                 const SceneSettings& settings);

// The scene's balls given their rules' radii, and the bonds between two
// spacefilled atoms never met.
void apply_atom_styles(const AtomStyles& styles, Scene& s);

}  // namespace vexil::render
