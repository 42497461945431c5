// Turns about the coordinate axes: the 4 x 4 matrix the classic placement
// multiplies with, and a 3 x 3 rotation for the modern camera.
#pragma once

#include "base/vec.h"

namespace vexil {

// The matrix of a counter-clockwise turn by `radians` about one axis (0 = x,
// 1 = y, 2 = z), row by row into m[16].
void rotation_matrix(int axis, double radians, double* m);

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

}  // namespace vexil
