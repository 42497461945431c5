#include "render/scene/field_atoms.h"

#include <algorithm>
#include <atomic>

namespace vexil::render {

namespace {

// The cells the nearest sphere is looked for in, ångströms.
constexpr double kCell = 3.0;

// Every FieldAtoms made, for each its own id.
std::atomic<uint64_t> made{0};

std::vector<Vec> centres(const std::vector<Sphere>& s) {
    std::vector<Vec> c(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) c[i] = s[i].c;
    return c;
}

}  // namespace

FieldAtoms::FieldAtoms(std::vector<Sphere> spheres, std::vector<uint32_t> atom, std::vector<uint8_t> drawn,
                       std::optional<Color> color)
    : spheres_(std::move(spheres)), atom_(std::move(atom)), drawn_(std::move(drawn)), color_(color),
      cells_(centres(spheres_), kCell), id_(++made) {
    for (const Sphere& s : spheres_) most_r_ = std::max(most_r_, s.r);
}

uint32_t FieldAtoms::nearest(Vec p) const {
    // The samples of a pixel meet the surface close together: while p is
    // within half the gap between the best score and any other of the last
    // point looked up, the answer is the same (scores change no faster
    // than the point moves), so it is taken again.
    struct Last {
        uint64_t of = 0;  // the FieldAtoms' id: another one may come to lie where this one was
        Vec p;
        double reach = -1.0;
        uint32_t found = 0;
    };
    thread_local Last last;
    if (last.of == id_) {
        const Vec d = p - last.p;
        if (dot(d, d) < last.reach * last.reach) return last.found;
    }
    double best = INFINITY, second = INFINITY;
    uint32_t found = 0;
    const auto consider = [&](uint32_t i) {
        const double score = length(p - spheres_[i].c) - spheres_[i].r;
        if (score < best || (score == best && i < found)) {
            second = best;
            best = score;
            found = i;
        } else if (score < second) {
            second = score;
        }
    };
    const int64_t last_ring = cells_.rings(p);
    // A sphere in a cell beyond ring k is at least k cells from p.
    double beyond = INFINITY;  // the least score a sphere not looked at can have
    for (int64_t k = 0; k <= last_ring; ++k) {
        cells_.near(p, k, consider, k);
        beyond = k == last_ring ? INFINITY : double(k) * cells_.cell() - most_r_;
        if (best <= beyond) break;
    }
    last = {id_, p, 0.5 * (std::min(second, beyond) - best), found};
    return found;
}

}  // namespace vexil::render
