// Small vector arithmetic on the project's Point, in the written order.
#pragma once

#include <cmath>

#include "scene/types.h"

namespace vexil::render {

using Vec = Point;

inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec unit(Vec a) {
    const double n = std::sqrt(dot(a, a));
    return n > 0.0 ? Vec{a.x / n, a.y / n, a.z / n} : a;
}

// A rotation as the rows of its matrix: p' = M p.
struct Rotation {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec apply(Vec p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
};

// a then b: (b * a) p = b (a p).
Rotation then(const Rotation& a, const Rotation& b);

}  // namespace vexil::render
