// How large a scene vexil render draws: atoms within kMostReach ångströms
// of the origin and spheres and sticks no wider, so that the tree's floats
// and the rays' squares stay finite.  The bound is the renderer's own: the
// readers and the importer take any finite coordinate.
#pragma once

#include <optional>
#include <string>

#include "molecule/molecule.h"
#include "render/scene/scene.h"

namespace vexil::render {

inline constexpr double kMostReach = 1e30;

// Throws molecule::InputError naming `file` and the first atom of frame
// `frame` with a coordinate beyond ±kMostReach (or not a finite number).
void check_reach(const molecule::Molecule& m, const std::string& file, long frame);

// What is wrong with the settings when they make a sphere or a stick wider
// than kMostReach, naming the option.
std::optional<std::string> beyond_reach(const SceneSettings& s);

}  // namespace vexil::render
