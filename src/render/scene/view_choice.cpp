#include "render/scene/view_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vexil::render {

namespace {

// Whether ball j covers the centre of ball i: the line of sight through i's
// centre meets j first.
bool covers(const Ball& j, const Ball& i) {
    const double dx = i.x - j.x, dy = i.y - j.y;
    const double d2 = dx * dx + dy * dy;
    if (!(d2 < j.r * j.r)) return false;
    return j.z + std::sqrt(j.r * j.r - d2) > i.z + i.r;
}

}  // namespace

size_t hidden_balls(const std::vector<Ball>& balls) {
    if (balls.empty()) return 0;
    // Balls in square cells as wide as the largest radius: a ball covering
    // a centre lies in the centre's cell or a neighbour.
    double cell = 0.0;
    for (const Ball& b : balls) cell = std::max(cell, b.r);
    if (!(cell > 0.0)) return 0;
    struct Entry {
        int64_t cx, cy;
        size_t ball;
    };
    std::vector<Entry> cells(balls.size());
    for (size_t i = 0; i < balls.size(); ++i)
        cells[i] = {static_cast<int64_t>(std::floor(balls[i].x / cell)),
                    static_cast<int64_t>(std::floor(balls[i].y / cell)), i};
    const auto before = [](const Entry& a, const Entry& b) { return a.cx != b.cx ? a.cx < b.cx : a.cy < b.cy; };
    std::sort(cells.begin(), cells.end(), before);
    size_t hidden = 0;
    for (const Entry& e : cells) {
        bool covered = false;
        for (int64_t dx = -1; dx <= 1 && !covered; ++dx)
            for (int64_t dy = -1; dy <= 1 && !covered; ++dy) {
                const Entry key{e.cx + dx, e.cy + dy, 0};
                auto [lo, hi] = std::equal_range(cells.begin(), cells.end(), key, before);
                for (auto it = lo; it != hi && !covered; ++it)
                    covered = it->ball != e.ball && covers(balls[it->ball], balls[e.ball]);
            }
        hidden += covered;
    }
    return hidden;
}

std::vector<Rotation> candidate_views() {
    struct Tilt {
        double x, y;
    };
    std::vector<Tilt> tilts;
    for (const double x : {0.0, 10.0, -10.0, 20.0, -20.0})
        for (const double y : {0.0, 10.0, -10.0, 20.0, -20.0}) tilts.push_back({x, y});
    // The smallest tilts first: the largest angle, then the sum.
    std::stable_sort(tilts.begin(), tilts.end(), [](const Tilt& a, const Tilt& b) {
        const double ma = std::max(std::fabs(a.x), std::fabs(a.y)), mb = std::max(std::fabs(b.x), std::fabs(b.y));
        if (ma != mb) return ma < mb;
        return std::fabs(a.x) + std::fabs(a.y) < std::fabs(b.x) + std::fabs(b.y);
    });
    // Down the smallest axis (z), down the middle one (y turned toward the
    // eye, the longest staying across), down the longest (x toward the eye).
    const Rotation principal[3] = {rotation_xyz(0, 0, 0), rotation_xyz(90, 0, 0), rotation_xyz(0, 90, 0)};
    std::vector<Rotation> views;
    for (const Rotation& p : principal)
        for (const Tilt& t : tilts) views.push_back(then(p, rotation_xyz(t.x, t.y, 0)));
    return views;
}

ViewChoice::ViewChoice(const Rotation& axes, const SceneSettings& settings)
    : axes_(axes), settings_(settings), views_(candidate_views()), hidden_(views_.size(), 0) {}

void ViewChoice::add(const std::vector<molecule::Atom>& atoms) {
    const size_t stride = (atoms.size() + kCountedAtoms - 1) / kCountedAtoms;
    std::vector<Ball> along;  // in the principal axes
    for (size_t i = 0; i < atoms.size(); i += std::max<size_t>(stride, 1))
        along.push_back(turned_ball(atoms[i], axes_, settings_));
    std::vector<Ball> seen(along.size());
    for (size_t v = 0; v < views_.size(); ++v) {
        for (size_t i = 0; i < along.size(); ++i) {
            const Vec p = views_[v].apply(Vec{along[i].x, along[i].y, along[i].z});
            seen[i] = {p.x, p.y, p.z, along[i].r};
        }
        hidden_[v] += hidden_balls(seen);
    }
}

Rotation ViewChoice::best() const {
    size_t pick = 0;
    for (size_t v = 1; v < views_.size(); ++v)
        if (hidden_[v] < hidden_[pick]) pick = v;
    return pick == 0 ? axes_ : then(axes_, views_[pick]);
}

}  // namespace vexil::render
