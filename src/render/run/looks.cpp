#include "render/run/looks.h"

namespace vexil::render {

namespace {

// paper: soft shadows, sky occlusion, a thin outline and a gentle depth cue,
// with the crisp highlight; glossy: the crisp highlight and hard shadows.
constexpr Look kLooks[] = {
    {"plain", false, 0, 0, 0, 0.0, false},
    {"paper", true, 16, 32, 1, 0.5, true},
    {"glossy", true, 0, 0, 0, 0.0, true},
};

}  // namespace

const Look* find_look(std::string_view name) {
    for (const Look& l : kLooks)
        if (name == l.name) return &l;
    return nullptr;
}

std::vector<std::string> look_names() {
    std::vector<std::string> names;
    for (const Look& l : kLooks) names.emplace_back(l.name);
    return names;
}

void apply_look(const Look& look, const Given& given, LookSettings& o) {
    // no-shadows turns the soft ones off too; soft-shadows 0 leaves a
    // look's shadows hard.
    if (!given("shadows") && !given("no-shadows")) o.shadows = look.shadows;
    if (!given("soft-shadows") && !given("no-shadows")) o.soft_shadows = look.soft_shadows;
    if (!given("ao")) o.ao = look.ao;
    if (!given("outline")) o.outline = look.outline;
    if (!given("fog")) o.fog = look.fog;
    if (!given("gloss")) o.gloss = look.gloss;
}

}  // namespace vexil::render
