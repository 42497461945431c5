// Turntables and normal modes: the turn of each picture of a run about a
// point the whole run keeps, and the copies of one structure moved along a
// mode.  Every picture is framed by one camera that sees them all.
#pragma once

#include <optional>
#include <string_view>

#include "base/rotation.h"
#include "base/vec.h"
#include "molecule/molecule.h"
#include "render/run/animation_settings.h"
#include "render/run/frame_plan.h"

namespace vexil::render {

// "DEG" or "DEG:AXIS", AXIS x, y, z, a, b, c or U,V,W (the cell's
// direction U a + V b + W c); throws std::invalid_argument, a usage error,
// naming `option`.
struct TurnWords {
    double degrees = 0.0;
    TurnAxis axis;
};
TurnWords parse_turn(std::string_view text, std::string_view option);

// The pictures are turned (--spin or --rock).
bool turns(const AnimationSettings& a);
// The copies a run draws of its first frame; 0: its own frames.
long copies_of(const AnimationSettings& a);

// Copy `copy` of `copies` moved along the mode; an input error when the
// frame has no such mode.
void move_along_mode(const AnimationSettings& a, long copy, long copies, molecule::Molecule& m);

// The turn of picture p of P about `axis` (a unit vector of the picture).
Rotation picture_turn(const AnimationSettings& a, const Vec& axis, long p, long pictures);

// The centre of the box of the atoms `shown` (empty: all), which a
// turntable turns about.
Vec atoms_centre(const molecule::Molecule& m, const std::vector<bool>& shown);

// The turntable a run's pictures turn on, from its first frame's centre and
// cell: the point (turned by the run's turn, `turn`) and the axis, a unit
// vector of the picture.  A cell axis without a cell is a usage error.
Turntable turntable_of(const Settings& o, const Vec& centre, const std::optional<molecule::Cell>& cell,
                       const Rotation& turn, long pictures);

// How far picture p's balls move beyond its turn: the turned balls go
// round the turntable's point, not the origin.
Vec turntable_shift(const Turntable& t, const Rotation& spin);

// The shot of the picture with number `picture`: the run's, or with
// s.each the frame's own, turned on the run's turntable.
Shot picture_shot(const Settings& o, const Survey& s, const molecule::Molecule& m, long picture);

}  // namespace vexil::render
