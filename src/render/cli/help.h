// vexil render --help, written from the parser's table of options: the
// options group by group, as the reference and the manual page list them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "render/cli/options.h"

namespace vexil::render {

// A word of the command line that is not an option: INPUT, TRAJECTORY...
struct Positional {
    std::string name;
    bool required = false;
    bool repeats = false;  // takes any number of words
    std::string help;
};

// The whole text: the description, the usage line, the positionals and
// every option of `table` (in its order) under its group's heading.
std::string help_text(std::string_view description, const std::vector<Positional>& positionals,
                      const std::vector<OptionInfo>& table);

// How an option is written in a list: "-o, --output TEXT", "--gloss, --no-gloss".
std::string option_words(const OptionInfo& o);

}  // namespace vexil::render
