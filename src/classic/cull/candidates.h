// Screen-space culling of the primary rays.  Before the pixel loop every
// atom, and every bond's bounding sphere (which gates its cylinder test), is
// projected from the viewer onto the picture plane and given a conservative
// box of pixels whose primary rays can meet it; objects that reach the
// viewer's depth are kept for every pixel.  A row sweep then finds the
// candidates of each pixel, in ascending object index, in a few word
// operations.
#pragma once

#include <cstdint>

#include "classic/scene/scene.h"
#include "classic/scene/types.h"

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

// The quadrant pattern of a pixel: 0 to 3 for a pixel inside one quadrant,
// 4 for a pixel on a dividing line (all four quadrants); and the pixel's
// flags for each pattern.
int pixel_pattern(const Point& viewer, int16_t x, int16_t y);
// Whether two sets of flags have a quadrant in common.
inline bool shares_quadrant(const Quads& a, const Quads& b) {
    for (int i = 0; i < 4; ++i)
        if (a[i] == 1 && b[i] == 1) return true;
    return false;
}
inline constexpr Quads kPatternQuads[5] = {
    {1, -1, -1, -1}, {-1, 1, -1, -1}, {-1, -1, 1, -1}, {-1, -1, -1, 1}, {1, 1, 1, 1}};

// Where an object's pixel box starts or ends along a row.
struct SweepEvent {
    int x;
    int16_t object;
    bool start;
};

// The culling tables of one picture.
struct CullTables {
    struct Box {
        int x0, x1, y0, y1;  // inclusive pixel ranges
    };
    std::array<Box, kMaxObjects> box{};
    ObjectSet everywhere;               // objects kept for every pixel
    std::array<ObjectSet, 5> gate;      // what passes the quadrant gate, per pattern
    std::array<SweepEvent, 2 * kMaxObjects> events{};  // of all boxes, by x
    int num_events = 0;
    double viewer_x = 0.0;
};

// From the prepared scene (quadrant flags and bounding spheres filled).
CullTables build_culling(const SceneTables& scene, double width, double height);

// The candidates of the pixels of one row, left to right.
class RowSweep {
  public:
    void start_row(const CullTables& cull, int y);
    // The objects that the primary ray of pixel x of the row can meet,
    // narrowed by the quadrant gate; x must not decrease within a row.
    // `run_end` gets the column up to which (exclusive) the pixels have the
    // same set.
    ObjectSet at(const CullTables& cull, int x, int pattern, int* run_end);

  private:
    const CullTables* cull_ = nullptr;  // the tables the row events are of
    int rows_from_ = 0, rows_to_ = 0;    // the rows they hold for
    std::array<SweepEvent, 2 * kMaxObjects> events_{};
    int num_events_ = 0;
    int cursor_ = 0;
    ObjectSet active_;
};

}  // namespace vexil
