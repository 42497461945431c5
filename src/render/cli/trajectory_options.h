// The trajectory inputs of `vexil render`: the files after a topology
// (`vexil render TOPOLOGY TRAJECTORY...`) and --type-map for LAMMPS types;
// the animations made of frames: --interpolate, --spin, --rock, --copies,
// --mode.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "render/run/settings.h"

namespace vexil::render {

struct TrajectoryWords {
    std::string type_map;  // "1=C,2=O"
    std::string spin, rock;  // "DEG[:AXIS]"
};

void add_trajectory_options(CLI::App& app, InputSettings& in, AnimationSettings& a, TrajectoryWords& w);

// Reads --spin and --rock into `a`; returns the usage error, if any.
std::optional<std::string> apply_animation_words(const TrajectoryWords& w, AnimationSettings& a);

// Checks the words and fills `in`; returns the usage error, if any.
std::optional<std::string> apply_trajectory_options(const TrajectoryWords& w, InputSettings& in);

}  // namespace vexil::render
