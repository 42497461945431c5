// The molecular surface a run draws over its atoms: which atoms, which
// surface, and how it looks.  Defaults here; the parser's words in
// cli/surface_options.cpp.
#pragma once

#include <optional>
#include <string>

#include "base/color.h"
#include "render/scene/surface_field.h"

namespace vexil::render {

struct SurfaceSettings {
    // The atoms the surface wraps, a selection; none: no surface; empty: the
    // drawn protein, else the drawn atoms but water.
    std::optional<std::string> atoms;
    SurfaceShape shape;           // kind, probe, Gaussian resolution, grid spacing
    double opacity = 1.0;         // below 1: the sticks inside seen through it
    std::optional<Color> color;   // one colour; none: each patch its nearest atom's
    std::string clip;             // a selection: only the patches of its atoms drawn; empty: all
};

// The words of --surface-kind, in SurfaceKind's order.
inline constexpr const char* kSurfaceKindWords[] = {"gaussian", "ses", "sas"};

}  // namespace vexil::render
