// Pictures of a run that differ by more than their frames: a turntable, a
// rock back and forth, copies of one structure, a normal mode played.
// Defaults here; the words are read by parse_turn (animation.h).
#pragma once

#include <array>
#include <string>

namespace vexil::render {

// The axis a turntable turns about: one of the picture's (x to the right,
// y up, z towards the eye, after --rotate and --orient), or the direction
// U a + V b + W c of the first frame's cell, as it is seen.
struct TurnAxis {
    bool cell = false;
    std::array<double, 3> v{0, 1, 0};  // x, y, z of the picture, or U, V, W of the cell
};

struct AnimationSettings {
    // Picture p of the run's P turned spin * p / P degrees (a whole turn
    // then comes back to the first picture without drawing it twice), or
    // rock * sin(2 pi p / P) degrees; about `axis` through the centre of
    // the first frame's atoms.  0: no turn.
    double spin = 0.0, rock = 0.0;
    TurnAxis axis;
    // Pictures of the input's first frame, the run's frames; 0: the
    // input's own frames (with a mode, kModeCopies).
    long copies = 0;
    // A normal mode played over the copies: its number in a Molden file, or
    // the name of a per-atom vector (an extended XYZ column).  Copy k of n is
    // moved amplitude * sin(2 pi k / n) along the mode, scaled so that the
    // atom that moves most moves `amplitude` Å.
    std::string mode;
    double amplitude = 0.5;
};

// The copies of a mode without --copies: a second at 24 pictures a second.
inline constexpr long kModeCopies = 24;

}  // namespace vexil::render
