// A frame's molecular surface: the atoms the settings pick, the field of
// their surface added to the frame's scene, and its area.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "molecule/molecule.h"
#include "render/run/surface_settings.h"
#include "render/scene/scene.h"

namespace vexil::render {

// The selections the surface wraps when none is given: the drawn protein
// atoms, else the drawn atoms but water.
inline constexpr const char* kSurfaceProtein = "protein";
inline constexpr const char* kSurfaceDefault = "not water";

// Adds the surface of the frame `m` to its scene (view = turn(m) -
// centre), `shown` the atoms drawn (empty: all); returns its area in Å²,
// none when the settings ask for no surface.
std::optional<double> add_frame_surface(Scene& s, const SurfaceSettings& o, const molecule::Molecule& m,
                                        const std::vector<bool>& shown, const Rotation& turn, Vec centre,
                                        int threads);

// The turned spheres the surface of frame `m` lies within, for the
// framing.
void for_each_surface_ball(const SurfaceSettings& o, const molecule::Molecule& m, const std::vector<bool>& shown,
                           const Rotation& turn, const std::function<void(const Ball&)>& use);

}  // namespace vexil::render
