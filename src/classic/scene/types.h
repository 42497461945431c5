// The records every subsystem passes around, and the fixed capacities.
#pragma once

#include <array>
#include <cstdint>

#include "base/color.h"
#include "base/to_int16.h"
#include "base/vec.h"

namespace vexil {

inline constexpr int kMaxAtoms = 200;
inline constexpr int kMaxBonds = 300;
inline constexpr int kMaxObjects = kMaxAtoms + kMaxBonds;  // atoms 0..199, bonds 200..499
inline constexpr int kBondBase = kMaxAtoms;                 // object index of bond 0
inline constexpr int kMaxLights = 5;
inline constexpr int16_t kNoObject = -1;

// The classic command's pi, to ten digits: its pictures are made with it.
inline constexpr double kClassicPi = 3.141592654;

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

}  // namespace vexil
