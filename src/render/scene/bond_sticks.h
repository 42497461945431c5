// The sticks of double, triple and aromatic bonds, and dashed lines: tubes
// added to a scene whose balls and half sticks are placed.
#pragma once

#include "molecule/molecule.h"
#include "render/scene/scene.h"

namespace vexil::render {

// The sticks of a multiple bond, as shares of the bond radius R: a double
// bond's two sticks (radius, distance of each axis from the bond's);
// inside a ring the bond's own stick stays and a thinner one runs inside,
// shorter at each end by a share of the bond's length; a triple bond's
// three sticks.  Neighbouring sticks of one bond keep a gap of at least a
// tenth of the thinner one's radius.
inline constexpr double kDoubleRadius = 0.55, kDoubleOffset = 0.75;
inline constexpr double kInnerRadius = 0.55, kInnerOffset = 2.0, kInnerTrim = 0.2;
inline constexpr double kTripleRadius = 0.4, kTripleOffset = 0.9;
// An aromatic bond's dashes along its inner stick, as shares of R.
inline constexpr double kAromaticDash = 1.6, kAromaticGap = 1.2;

// For every bond of m.bonds whose order (m.bond_orders) is double, triple
// or aromatic: its sticks in the plane of its atoms' neighbours (inside a
// ring on the ring's side), each half in its atom's colour; the bond's own
// stick k (s.sticks[k] for bond k) hidden where the others replace it.
// Aromatic bonds as one Kekule structure, or with
// settings.aromatic_dashed a full stick and a dashed inner one; on up to
// `threads` threads, the same for any number.
void add_bond_order_sticks(Scene& s, const molecule::Molecule& m, const SceneSettings& settings, int threads = 1);

// Dashes of radius r from `from` to `to`: as many of `dash` Å with gaps of
// `gap` Å as fit, the line's slack shared by its two ends; each dash the
// colour of `paint` and in the group of the atom it lies nearer (a or b).
void add_dashes(Scene& s, Vec from, Vec to, double r, double dash, double gap, uint32_t a, uint32_t b,
                Paint paint);

// The dashes of a contact, a hydrogen bond or a metal's bond: radius, and
// the length of each dash and gap, Å.
inline constexpr double kDashRadius = 0.06, kDashLength = 0.25, kDashGap = 0.18;

// A dashed line for each pair (atom indices of the scene), from ball
// surface to ball surface, in the scene's dash colour; none for two balls
// that overlap.
void add_dash_lines(Scene& s, const std::vector<molecule::Bond>& pairs, double r);

// Each bond of m.bonds between a metal and a non-metal drawn dashed instead
// of as a stick (s.sticks[k] for bond k hidden).
void dash_metal_bonds(Scene& s, const molecule::Molecule& m, double r);

}  // namespace vexil::render
