#include "render/scene/field_atoms.h"

#include <algorithm>

namespace vexil::render {

namespace {

// The cells the nearest sphere is looked for in, ångströms.
constexpr double kCell = 3.0;

std::vector<Vec> centres(const std::vector<Sphere>& s) {
    std::vector<Vec> c(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) c[i] = s[i].c;
    return c;
}

}  // namespace

FieldAtoms::FieldAtoms(std::vector<Sphere> spheres, std::vector<uint32_t> atom, std::vector<uint8_t> drawn,
                       std::optional<Color> color)
    : spheres_(std::move(spheres)), atom_(std::move(atom)), drawn_(std::move(drawn)), color_(color),
      cells_(centres(spheres_), kCell) {
    for (const Sphere& s : spheres_) most_r_ = std::max(most_r_, s.r);
}

uint32_t FieldAtoms::nearest(Vec p) const {
    double best = INFINITY;
    uint32_t found = 0;
    const auto consider = [&](uint32_t i) {
        const double score = length(p - spheres_[i].c) - spheres_[i].r;
        if (score < best || (score == best && i < found)) {
            best = score;
            found = i;
        }
    };
    const int64_t last = cells_.rings(p);
    // A sphere in a cell beyond ring k is at least k cells from p.
    for (int64_t k = 0; k <= last; ++k) {
        cells_.near(p, k, consider, k);
        if (best <= double(k) * cells_.cell() - most_r_) break;
    }
    return found;
}

}  // namespace vexil::render
