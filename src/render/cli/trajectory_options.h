// The trajectory inputs of `vexil render`: the files after a topology
// (`vexil render TOPOLOGY TRAJECTORY...`) and --type-map for LAMMPS types.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "render/run/settings.h"

namespace vexil::render {

struct TrajectoryWords {
    std::string type_map;  // "1=C,2=O"
};

void add_trajectory_options(CLI::App& app, InputSettings& in, TrajectoryWords& w);

// Checks the words and fills `in`; returns the usage error, if any.
std::optional<std::string> apply_trajectory_options(const TrajectoryWords& w, InputSettings& in);

}  // namespace vexil::render
