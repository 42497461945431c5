// Turns between screen space and a bond frame, where the bond's open
// cylinder stands on the origin along +y.  A bond carries three angles in
// degrees; screen to frame turns by the negated angles about z, then y, then
// x, and frame to screen by the angles about x, then y, then z.  Every ray
// origin, ray direction and normal that crosses a bond frame goes through
// these functions.
#pragma once

#include <cmath>

#include "classic/scene/types.h"

namespace vexil {

// Cosines and sines of turns about the x, y and z axes.
struct AxisTurns {
    double cos[3], sin[3];
};

inline AxisTurns axis_turns(const double* degrees) {
    AxisTurns t;
    for (int axis = 0; axis < 3; ++axis) {
        const double radians = (degrees[axis] * kClassicPi) / 180;
        t.cos[axis] = std::cos(radians);
        t.sin[axis] = std::sin(radians);
    }
    return t;
}

// One counter-clockwise turn about an axis (0 = x, 1 = y, 2 = z).
inline Point turn_about(int axis, double c, double s, Point v) {
    switch (axis) {
        case 0: return {v.x, c * v.y + -s * v.z, s * v.y + c * v.z};
        case 1: return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
        default: return {c * v.x + -s * v.y, s * v.x + c * v.y, v.z};
    }
}

// About x first, then y, then z: a bond frame into screen space.
inline Point turn_xyz(const AxisTurns& t, Point v) {
    for (int axis = 0; axis < 3; ++axis) v = turn_about(axis, t.cos[axis], t.sin[axis], v);
    return v;
}

// About z first, then y, then x: screen space into a bond frame (with the
// negated angles).
inline Point turn_zyx(const AxisTurns& t, Point v) {
    for (int axis = 2; axis >= 0; --axis) v = turn_about(axis, t.cos[axis], t.sin[axis], v);
    return v;
}

// The turns into the frame of a bond with the given angles, and back.
inline AxisTurns into_frame_turns(const std::array<double, 3>& angles) {
    const double neg[3] = {-angles[0], -angles[1], -angles[2]};
    return axis_turns(neg);
}
inline AxisTurns to_screen_turns(const std::array<double, 3>& angles) { return axis_turns(angles.data()); }

}  // namespace vexil
