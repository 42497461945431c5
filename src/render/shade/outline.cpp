#include "render/shade/outline.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vexil::shade {

BandOutline::BandOutline(int width, int radius, long first, long rows, double depth_jump)
    : width_(width), radius_(radius), depth_jump_(depth_jump), first_(first) {
    if (width < 1) throw std::invalid_argument("an outline needs rows at least one sample wide");
    if (radius < 0) throw std::invalid_argument("the outline width must not be negative");
    if (rows < 0) throw std::invalid_argument("an outline band must not have fewer than no rows");
    // Radius 2 gives half widths 2, 1, 0 for row offsets 0, 1, 2.
    for (long dy = 0; dy <= radius; ++dy) {
        // The largest dx with dx^2 + dy^2 <= radius^2, in integers.
        long dx = radius;
        while (dx * dx + dy * dy > static_cast<long>(radius) * radius) --dx;
        half_width_.push_back(static_cast<int>(dx));
    }
    rows_.resize(static_cast<size_t>(rows));
    background_before_.resize(static_cast<size_t>(width) + 1);
}

void BandOutline::check(std::span<const double> depth, std::span<const int32_t> object) const {
    if (depth.size() != static_cast<size_t>(width_) || object.size() != static_cast<size_t>(width_))
        throw std::invalid_argument("an outline row has the wrong number of samples");
}

void BandOutline::own(long row, std::span<const double> depth, std::span<const int32_t> object) {
    check(depth, object);
    if (row < first_ || row >= first_ + static_cast<long>(rows_.size()))
        throw std::invalid_argument("an outline's own row lies outside its band");
    Own& o = rows_[static_cast<size_t>(row - first_)];
    o.limit.resize(static_cast<size_t>(width_));
    o.on.assign(static_cast<size_t>(width_), 0);
    o.pending.clear();
    // With nothing pending, add() skips the row and its outline stays all 0.
    if (radius_ == 0) return;
    for (int x = 0; x < width_; ++x) {
        if (object[x] == kBackgroundObject) continue;
        // A depth of 100 with a jump of 0.01 gives 101: a sample at 101.5 marks this one, one at
        // 100.5 does not.
        o.limit[x] = depth[x] * (1.0 + depth_jump_);
        o.pending.push_back(x);
    }
}

// For each own row in reach, each pending sample looks along its span of
// the row: a background sample there (counted before each sample, so at
// once), or a deeper one, puts it on the outline.
void BandOutline::add(long row, std::span<const double> depth, std::span<const int32_t> object) {
    check(depth, object);
    const long lo = std::max(first_, row - radius_);
    const long hi = std::min(first_ + static_cast<long>(rows_.size()) - 1, row + radius_);
    bool counted = false;
    for (long r = lo; r <= hi; ++r) {
        Own& o = rows_[static_cast<size_t>(r - first_)];
        if (o.pending.empty()) continue;
        if (!counted) {
            for (int x = 0; x < width_; ++x)
                background_before_[x + 1] = background_before_[x] + (object[x] == kBackgroundObject);
            tabulate(depth);
            counted = true;
        }
        const int h = half_width_[static_cast<size_t>(r > row ? r - row : row - r)];
        size_t kept = 0;
        for (const int32_t x : o.pending) {
            const int a = std::max(0, x - h), b = std::min(width_ - 1, x + h);
            const bool on = background_before_[b + 1] > background_before_[a] || deepest(a, b) > o.limit[x];
            if (on) o.on[x] = 1;
            else o.pending[kept++] = x;
        }
        o.pending.resize(kept);
    }
}

// deepest_[k][x]: the deepest of samples x .. x + 2^k - 1 of the row, for
// spans up to the widest a row offset reaches; NaN counts as no depth, as
// no comparison with it is true.
void BandOutline::tabulate(std::span<const double> depth) {
    int levels = 1;
    while ((2 << (levels - 1)) <= 2 * radius_ + 1) ++levels;
    deepest_.resize(static_cast<size_t>(levels));
    deepest_[0].resize(static_cast<size_t>(width_));
    for (int x = 0; x < width_; ++x) deepest_[0][x] = std::isnan(depth[x]) ? -INFINITY : depth[x];
    for (int k = 1; k < levels; ++k) {
        const int half = 1 << (k - 1);
        const std::vector<double>& below = deepest_[k - 1];
        std::vector<double>& t = deepest_[k];
        t.resize(static_cast<size_t>(width_));
        for (int x = 0; x + 2 * half <= width_; ++x) t[x] = std::max(below[x], below[x + half]);
    }
}

double BandOutline::deepest(int a, int b) const {
    int k = 0;
    while ((2 << k) <= b - a + 1) ++k;
    return std::max(deepest_[k][a], deepest_[k][b - (1 << k) + 1]);
}

// The span views the band's own storage, so it must not outlive it; a row outside the band makes
// at() throw.
std::span<const uint8_t> BandOutline::outline(long row) const {
    return std::span<const uint8_t>(rows_.at(static_cast<size_t>(row - first_)).on);
}

}  // namespace vexil::shade
