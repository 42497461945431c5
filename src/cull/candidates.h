// Screen-space culling of the primary rays.  Before the pixel loop every
// atom, and every bond's bounding sphere (which gates its cylinder test), is
// projected from the viewer onto the picture plane and given a conservative
// box of pixels whose primary rays can meet it; objects that reach the
// viewer's depth are kept for every pixel.  The pixel loop then sweeps each
// row, so that the candidates of a pixel, in ascending object index, cost a
// few word operations to find.
#pragma once

#include <cstdint>

#include "scene/types.h"

namespace vexil {

// A set of object indices, one bit each, iterated in ascending order.
struct ObjectSet {
    static constexpr int kWords = (kMaxObjects + 63) / 64;
    std::array<uint64_t, kWords> bits{};

    void add(int o) { bits[o >> 6] |= uint64_t{1} << (o & 63); }
    void remove(int o) { bits[o >> 6] &= ~(uint64_t{1} << (o & 63)); }
    bool empty() const {
        uint64_t any = 0;
        for (uint64_t w : bits) any |= w;
        return any == 0;
    }
    ObjectSet operator&(const ObjectSet& other) const {
        ObjectSet r;
        for (int i = 0; i < kWords; ++i) r.bits[i] = bits[i] & other.bits[i];
        return r;
    }
    template <class F>
    void for_each(F&& f) const {
        for (int i = 0; i < kWords; ++i) {
            for (uint64_t w = bits[i]; w != 0; w &= w - 1) f(i * 64 + __builtin_ctzll(w));
        }
    }
};

// Builds the pixel boxes and the quadrant-gate sets from the prepared scene;
// part of scene preparation, after the quadrant flags.
void build_candidates();

// The quadrant pattern of a pixel: 0 to 3 for a pixel inside one quadrant,
// 4 for a pixel on a dividing line (all four quadrants); and the pixel's
// flags for each pattern.
int pixel_pattern(int16_t x, int16_t y);
// Whether two sets of flags have a quadrant in common.
inline bool shares_quadrant(const Quads& a, const Quads& b) {
    for (int i = 0; i < 4; ++i)
        if (a[i] == 1 && b[i] == 1) return true;
    return false;
}
inline constexpr Quads kPatternQuads[5] = {
    {1, -1, -1, -1}, {-1, 1, -1, -1}, {-1, -1, 1, -1}, {-1, -1, -1, 1}, {1, 1, 1, 1}};

// Every object that passes the quadrant gate for a pixel of that pattern.
const ObjectSet& gate_set(int pattern);

// The objects that the primary ray of pixel (x, y) can meet, narrowed by the
// quadrant gate.  Cheapest when called in pixel-loop order.  `run_end` gets
// the column up to which (exclusive) the pixels of the row have the same set.
ObjectSet primary_candidates(int16_t x, int16_t y, int pattern, int* run_end);

}  // namespace vexil
