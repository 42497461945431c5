/*
 * Fills row-major 4 x 4 matrices for single-axis turns and chains 3 x 3 rotations by matrix
 * product.
 */
#include "base/rotation.h"

#include <cmath>

namespace vexil {

void rotation_matrix(int axis, double radians, double* m) {
    double c = std::cos(radians);
    double s = std::sin(radians);
    // The cases below write only their own entries, so the rest must be cleared first.
    for (int i = 0; i < 16; ++i) m[i] = 0.0;
    m[15] = 1.0;
    switch (axis) {
        case 0:  // about x
            m[0] = 1.0;
            m[5] = c; m[6] = -s;
            m[9] = s; m[10] = c;
            break;
        case 1:  // about y
            m[0] = c; m[2] = s;
            m[5] = 1.0;
            m[8] = -s; m[10] = c;
            break;
        // Takes any axis but 0 and 1. A quarter turn has c = 0, s = 1.
        default:  // about z
            m[0] = c; m[1] = -s;
            m[4] = s; m[5] = c;
            m[10] = 1.0;
            break;
    }
}

Rotation then(const Rotation& a, const Rotation& b) {
    Rotation r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j];
    return r;
}

}  // namespace vexil
