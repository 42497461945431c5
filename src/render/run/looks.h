// The looks: the options for figures set at once under one name.  Each
// option the command line gives itself wins over its look, turning a look's
// part off included (--no-shadows, --ao 0, --outline 0, --fog 0, --no-gloss).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "render/run/settings.h"
#include "render/run/settings_check.h"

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

// Sets each setting of the look that the caller did not give itself
// (`given` by key: "ao", "no-shadows").
void apply_look(const Look& look, const Given& given, LookSettings& o);

}  // namespace vexil::render
