// The trajectory inputs of `vexil render`: the files after a topology
// (`vexil render TOPOLOGY TRAJECTORY...`) and --type-map for LAMMPS types.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vexil::render {

struct TrajectoryOptions {
    // Played one after another, moving the atoms of the INPUT topology.
    std::vector<std::string> files;
    // LAMMPS types' elements: type_map[t - 1] for type t, 0 where not given.
    std::vector<int> type_map;
};

struct TrajectoryWords {
    std::string type_map;  // "1=C,2=O"
};

void add_trajectory_options(CLI::App& app, TrajectoryOptions& t, TrajectoryWords& w);

// Checks the words and fills `t`; returns the usage error, if any.
std::optional<std::string> apply_trajectory_options(const TrajectoryWords& w, TrajectoryOptions& t);

}  // namespace vexil::render
