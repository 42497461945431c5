// What the cell options do to each frame as it is read: the file's cell used
// or left aside (--cell), atoms put into it (--wrap), the cell repeated
// (--supercell); bonds across it and molecules made whole (--whole); and
// what the framing takes in beyond the atoms.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "base/rotation.h"
#include "base/run_stats.h"
#include "molecule/molecule.h"
#include "render/run/settings.h"
#include "render/scene/camera.h"

namespace vexil::render {

// A frame just read, made ready to draw: the cell options applied and, when
// its bonds reach across its cell (whose images the framing and --whole
// need) or `bonds` asks, its bonds found and --whole applied.  Returns the
// pairs left unbonded (as add_distance_bonds) when it found the bonds.
// Throws molecule::InputError naming the frame when an option needs a cell
// the frame has not, or its cell cannot be used.  The bonds count in
// `stats`, when given.
std::optional<std::size_t> ready_frame(const Settings& o, molecule::Molecule& m, long frame, int threads,
                                       bool bonds, RunStats* stats = nullptr);

// The distance bonds of a ready frame (across its cell too), then --whole.
std::size_t frame_bonds(const Settings& o, molecule::Molecule& m, int threads, RunStats* stats = nullptr);

// The turn that looks down --view-along's lattice direction of the frame's
// cell: the direction towards the eye, the first cell vector not along it
// to the right.
Rotation view_along_turn(const Settings& o, const molecule::Molecule& m);

// Whether the picture is framed on the drawn cell as well as the atoms
// `shown` (empty: all) under --fit, seen turned by `turn`.
bool fits_cell(const Settings& o, const molecule::Molecule& m, const std::vector<bool>& shown, const Rotation& turn);

// The turned balls framing takes in beyond the atoms': the corners of the
// drawn cell when it `fits_cell`, the far ends of the half sticks towards
// images of the atoms `shown` (empty: all).
void for_each_cell_ball(const Settings& o, const molecule::Molecule& m, const std::vector<bool>& shown,
                        const Rotation& turn, const std::function<void(const Ball&)>& use);

}  // namespace vexil::render
