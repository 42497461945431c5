// The options of `vexil render`, parsed with CLI11, which also writes the
// help text.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "render/frames.h"
#include "render/scene.h"

namespace vexil::render {

struct Options {
    std::string input;
    std::string output;  // empty: the input's base name + .png; "-": PNG on stdout
    std::string format;  // input format word; empty: by the input's extension
    long frame = 0;      // counted from 0, as the readers' messages count
    int width = 1200, height = 900;
    int aa = 3;
    double rotate[3] = {0, 0, 0};
    bool orient = false;
    bool ortho = false;
    double fov = 20.0;
    double zoom = 1.0;
    Rgb background{1, 1, 1};
    bool transparent = false;
    SceneSettings scene;
    double bond_tolerance = 0.45;
    bool no_hydrogens = false, no_water = false;
    int threads = 0;  // 0: all cores
    bool quiet = false;

    // Trajectories: which frames, which of them this process draws, and
    // which bonds every frame gets.
    FrameSlice frames;     // --frames; otherwise the one frame of --frame
    Shard shard;           // --shard I/N
    bool skip_existing = false;
    bool bonds_first = false;  // --bonds first: the first selected frame's bonds for all
};

// Parses argv (argv[0] is "render").  Returns the options, or the exit
// status when the run ends here: 0 after --help (printed on `out`), 2 after
// a usage error (reported on `err`).
struct Parsed {
    std::optional<Options> options;
    int status = 0;
};
Parsed parse_options(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace vexil::render
