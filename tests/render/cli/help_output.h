// What `vexil render --help` prints, caught in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/cli/options.h"

namespace vexil::render {

inline std::string help_output() {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    char render[] = "render", help[] = "--help";
    char* argv[] = {render, help};
    parse_options(2, argv, out, out);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

}  // namespace vexil::render
