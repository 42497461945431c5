// The command line of `vexil render`, parsed with CLI11 (which also writes
// the help text) into the run's settings.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "render/run/settings.h"

namespace vexil::render {

// Parses argv (argv[0] is "render").  Returns the settings, or the exit
// status when the run ends here: 0 after --help (printed on `out`), 2 after
// a usage error (reported on `err`).
struct Parsed {
    std::optional<Settings> settings;
    int status = 0;
    std::string message;  // the usage error, as reported
};
Parsed parse_options(int argc, char** argv, std::FILE* out, std::FILE* err);

// The settings of `vexil render WORDS...`; a usage RunError when the words
// are wrong.
Settings settings_from_words(const std::vector<std::string>& words);

// One option of the command, as the parser defines it: the table the help,
// the reference and the manual page are written from.
struct OptionInfo {
    std::string name{};      // the long name without its dashes: "atom-scale"
    std::string letter{};    // the short name without its dash: "o" for -o; empty: none
    bool flag = false;       // takes no value
    std::string value{};     // what it takes, as the help shows it: "FLOAT > 0", "TEXT"; empty for a flag
    std::string fallback{};  // its default as the help shows it; empty: none shown
    std::string help{};      // the help line
    std::string group{};     // "Camera", "Looks", ...
    std::string negation{};  // the word that turns a flag off: "no-gloss"; empty: none
};
std::vector<OptionInfo> option_table();

}  // namespace vexil::render
