// The records every subsystem passes around, and the fixed capacities.
#pragma once

#include <array>
#include <cstdint>

namespace vexil {

inline constexpr int kMaxAtoms = 200;
inline constexpr int kMaxBonds = 300;
inline constexpr int kMaxObjects = kMaxAtoms + kMaxBonds;  // atoms 0..199, bonds 200..499
inline constexpr int kBondBase = kMaxAtoms;                 // object index of bond 0
inline constexpr int kMaxLights = 5;
inline constexpr int16_t kNoObject = -1;

struct Point {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Color {
    double r = 0.0, g = 0.0, b = 0.0;
};

// Four screen-quadrant flags: 1 (may appear / lies there) or -1.
using Quads = std::array<int16_t, 4>;

struct Sphere {
    int16_t atomic_number = 0;
    Point center;
    Color color;
    Quads quads{};
};

struct Bond {
    int16_t atom1 = 0;
    int16_t atom2 = 0;
    double length = 0.0;
    Point start;                        // cylinder base, origin of the bond frame
    std::array<double, 3> angles{};     // degrees about x, y, z: frame +y onto the bond
    Point bound_center;
    double bound_radius = 0.0;
    Quads quads{};
};

// A double truncated toward zero into a 16-bit integer, saturating outside
// the range and giving 0 for NaN, so that no conversion is undefined.
inline int16_t to_int16(double v) {
    if (!(v == v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(static_cast<int>(v));
}

}  // namespace vexil
