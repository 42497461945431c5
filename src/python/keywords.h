// The module's keywords read straight into the run's settings: each keyword
// is a setting of `vexil render` by the option's name with underscores
// (atom_scale=), negative flags both ways (gloss=False, no_gloss=True), and
// the settings' own checks naming keywords ("size: wants (width, height)").
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/run/settings.h"

namespace vexil::python {

// `call`: "render" or "render_frames", for the messages; `path`: the file
// read, none for a molecule given as an object (format= and frame= are for
// files).  Throws TypeError for a keyword that is not one (with the nearest
// keyword) or a value of the wrong type, ValueError for a value out of
// range or settings that do not go together.
render::Settings settings_from_keywords(const pybind11::dict& keywords, const std::string& call,
                                        const std::optional<std::string>& path);

// "atom_scale" for the setting "atom-scale": how the module names settings.
std::string keyword_name(std::string_view key);

// Every keyword, for the package's documentation and tests.
std::vector<std::string> keyword_names();

// The options of the command that are no keywords: the files and runs of a
// command line, which the calls take their own way.
std::vector<std::string> command_only_options();

}  // namespace vexil::python
