// Vector helpers on three consecutive doubles x, y, z.
#pragma once

namespace vexil {

// Scales to unit length in place; a zero vector stays zero.
void normalize(double* v);
double dot(const double* a, const double* b);

}  // namespace vexil
