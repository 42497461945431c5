// The looks: the options for figures set at once under one name.  Each
// option the command line gives itself wins over its look, turning a look's
// part off included (--no-shadows, --ao 0, --outline 0, --fog 0, --no-gloss).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "render/cli/options.h"

namespace vexil::render {

struct Look {
    const char* name;
    bool shadows;
    int soft_shadows;  // rays a pixel; 0: hard shadows when shadows
    int ao;            // sky rays a pixel
    int outline;       // pixels
    double fog;
    bool gloss;
};

// plain (today's picture: every look off), paper, glossy; null for another name.
const Look* find_look(std::string_view name);
std::vector<std::string> look_names();

// Sets each option of the look for which `given` (an option's long name,
// e.g. "--ao") says the command line does not set it.
void apply_look(const Look& look, const std::function<bool(const char*)>& given, Options& o);

}  // namespace vexil::render
