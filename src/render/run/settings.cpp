/*
 * Settles the values that settings leave open, such as a missing label colour, fade or thread
 * count, from defaults and the machine.
 */
#include "render/run/settings.h"

#include <algorithm>
#include <thread>

namespace vexil::render {

double label_em(const LabelSettings& o, long dpi) {
    return o.size * static_cast<double>(dpi > 0 ? dpi : kScreenDpi) / 72.0;
}

Color label_ink(const LabelSettings& o, const Color& background) {
    if (o.color) return *o.color;
    const double luminance = 0.2126 * background.r + 0.7152 * background.g + 0.0722 * background.b;
    return luminance >= 0.5 ? Color{0.0, 0.0, 0.0} : Color{1.0, 1.0, 1.0};
}

// A given fade wins; an opacity alone yields 0, so the atoms are not blended toward the background
// as well.
double fade_of(const SelectionSettings& s) { return s.fade ? *s.fade : s.opacity ? 0.0 : kDefaultFade; }

int render_threads(const Settings& o) {
    return o.threads > 0 ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace vexil::render
