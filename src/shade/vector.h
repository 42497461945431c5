// Vector helpers on three consecutive doubles x, y, z.  Inline: they sit on
// the innermost paths of the trace and the shading.
#pragma once

#include <cmath>

namespace vexil {

// Scales to unit length in place, dividing each component by the length; a
// zero vector stays zero.
inline void normalize(double* v) {
    double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0) return;
    v[0] = v[0] / length;
    v[1] = v[1] / length;
    v[2] = v[2] / length;
}

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace vexil
