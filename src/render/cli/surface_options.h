// The molecular surface's options of `vexil render` (--surface,
// --surface-kind, --probe, --surface-resolution, --surface-opacity,
// --surface-color, --surface-clip) onto SurfaceSettings.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "render/run/surface_settings.h"

namespace vexil::render {

// The words of the options before they are checked.
struct SurfaceWords {
    std::string atoms, kind = "ses", color;
};

void add_surface_options(CLI::App& app, SurfaceSettings& f, SurfaceWords& w);

// Fills the settings from the words; returns the usage error, if any.
std::optional<std::string> apply_surface_options(const SurfaceWords& w, SurfaceSettings& f);

}  // namespace vexil::render
