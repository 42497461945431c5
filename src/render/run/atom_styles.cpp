/*
 * Works out drawn radii from the style rules and lays them over balls and sticks made elsewhere.
 * atom_styles evaluates the rules on one frame; styled_ball then applies the result to a single
 * atom and apply_atom_styles to a whole scene, whose balls must be in the order of that frame's
 * atoms.
 */
#include "render/run/atom_styles.h"

#include <cmath>

#include "molecule/element_data.h"
#include "molecule/select.h"

namespace vexil::render {

AtomStyles atom_styles(const StyleSettings& st, const molecule::Molecule& m) {
    AtomStyles out;
    if (st.by_selection.empty()) return out;
    const std::size_t n = m.atoms.size();
    out.radius.assign(n, NAN);
    out.filled.assign(n, 0);
    const SceneSettings plain;  // the ball-and-stick look's own sizes, whatever the run's style
    // Rules run in order and set both arrays, so the last one to pick an atom decides.
    for (const auto& [text, word] : st.by_selection) {
        const std::vector<bool> picked = molecule::Selection(text).evaluate(m);
        for (std::size_t i = 0; i < n; ++i) {
            if (!picked[i]) continue;
            const double vdw = elements::properties(m.atoms[i].number).vdw_radius;
            const double bond = st.scene.bond_radius > 0.0 ? st.scene.bond_radius : plain.bond_radius;
            out.filled[i] = word == "spacefill";
            // Ball-and-stick keeps the run's atom_scale below 1: 0.3 with a van der Waals radius
            // of 1.7 gives 0.51. With atom_radius set, or a scale of 1 or more, the plain scale is
            // used.
            out.radius[i] = word == "spacefill"        ? vdw
                            : word == "ball-and-stick" ? vdw * (st.scene.atom_radius || st.scene.atom_scale >= 1.0
                                                                    ? plain.atom_scale
                                                                    : st.scene.atom_scale)
                                                       : bond;
        }
    }
    return out;
}

Ball styled_ball(const AtomStyles& styles, std::size_t i, const molecule::Atom& a, const Rotation& turn,
                 const SceneSettings& settings) {
    Ball b = turned_ball(a, turn, settings);
    if (styles.any() && !std::isnan(styles.radius[i])) b.r = styles.radius[i];
    return b;
}

void apply_atom_styles(const AtomStyles& styles, Scene& s) {
    if (!styles.any()) return;
    for (std::size_t i = 0; i < s.balls.size() && i < styles.radius.size(); ++i)
        if (!std::isnan(styles.radius[i])) s.balls[i].r = styles.radius[i];
    for (Stick& st : s.sticks)
        if (st.a < styles.filled.size() && st.b < styles.filled.size() && styles.filled[st.a] && styles.filled[st.b])
            st.half = -1.0;  // inside the two spheres
}

}  // namespace vexil::render
