#include "render/shade/outline.h"

#include <stdexcept>

namespace vexil::shade {

OutlineBands::OutlineBands(int width, int radius, double depth_jump)
    : width_(width), radius_(radius), depth_jump_(depth_jump) {
    if (width < 1) throw std::invalid_argument("an outline needs rows at least one sample wide");
    if (radius < 0) throw std::invalid_argument("the outline width must not be negative");
    for (long dy = 0; dy <= radius; ++dy) {
        // The largest dx with dx^2 + dy^2 <= radius^2, in integers.
        long dx = radius;
        while (dx * dx + dy * dy > static_cast<long>(radius) * radius) --dx;
        half_width_.push_back(static_cast<int>(dx));
    }
    size_t ring = static_cast<size_t>(2 * radius + 1) * static_cast<size_t>(width);
    depth_.assign(ring, 0.0);
    object_.assign(ring, kBackgroundObject);
    outline_.assign(static_cast<size_t>(width), 0);
}

void OutlineBands::push(std::span<const double> depth, std::span<const int32_t> object, const RowSink& sink) {
    if (depth.size() != static_cast<size_t>(width_) || object.size() != static_cast<size_t>(width_))
        throw std::invalid_argument("an outline row has the wrong number of samples");
    size_t slot = static_cast<size_t>(rows_in_ % (2 * radius_ + 1)) * static_cast<size_t>(width_);
    for (int x = 0; x < width_; ++x) {
        depth_[slot + static_cast<size_t>(x)] = depth[static_cast<size_t>(x)];
        object_[slot + static_cast<size_t>(x)] = object[static_cast<size_t>(x)];
    }
    ++rows_in_;
    if (rows_in_ > radius_) emit(rows_in_ - 1 - radius_, rows_in_ - 1, sink);
}

void OutlineBands::finish(const RowSink& sink) {
    while (rows_out_ < rows_in_) emit(rows_out_, rows_in_ - 1, sink);
}

void OutlineBands::emit(long row, long last_row, const RowSink& sink) {
    const long ring = 2 * radius_ + 1;
    const size_t w = static_cast<size_t>(width_);
    const size_t here = static_cast<size_t>(row % ring) * w;
    for (int x = 0; x < width_; ++x) {
        uint8_t on = 0;
        const int32_t id = object_[here + static_cast<size_t>(x)];
        if (id != kBackgroundObject && radius_ > 0) {
            // Farther than this depth is a jump.
            const double limit = depth_[here + static_cast<size_t>(x)] * (1.0 + depth_jump_);
            for (long dy = -radius_; dy <= radius_ && !on; ++dy) {
                long y = row + dy;
                if (y < 0 || y > last_row) continue;
                const size_t base = static_cast<size_t>(y % ring) * w;
                const int reach = half_width_[static_cast<size_t>(dy < 0 ? -dy : dy)];
                const int x0 = x - reach < 0 ? 0 : x - reach;
                const int x1 = x + reach >= width_ ? width_ - 1 : x + reach;
                for (int qx = x0; qx <= x1; ++qx) {
                    const size_t q = base + static_cast<size_t>(qx);
                    if (object_[q] == kBackgroundObject || depth_[q] > limit) {
                        on = 1;
                        break;
                    }
                }
            }
        }
        outline_[static_cast<size_t>(x)] = on;
    }
    sink(row, std::span<const uint8_t>(outline_));
    rows_out_ = row + 1;
}

}  // namespace vexil::shade
