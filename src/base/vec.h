// The project's one vector type and its arithmetic, in the written order
// (the pictures depend on it), and pi.  Inline: they sit on the innermost
// paths of both tracers and of the shading.
#pragma once

#include <cmath>

namespace vexil {

inline constexpr double kPi = 3.14159265358979323846;

struct Point {
    double x = 0.0, y = 0.0, z = 0.0;
};

// The modern code's name for the same type.
using Vec = Point;

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point operator*(double s, Point a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point cross(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Point a) { return std::sqrt(dot(a, a)); }

// Each component divided by the length; a zero vector stays zero.
inline Point unit(Point a) {
    const double n = length(a);
    if (n == 0.0) return a;
    return {a.x / n, a.y / n, a.z / n};
}

}  // namespace vexil
