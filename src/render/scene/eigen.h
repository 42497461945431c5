// Eigenvalues and eigenvectors of a symmetric 3 x 3 matrix by cyclic Jacobi
// rotations: a fixed sequence of operations, so the same matrix always gives
// the same result bit for bit.
#pragma once

namespace vexil::render {

struct Eigen3 {
    double values[3];      // descending
    double vectors[3][3];  // vectors[i] belongs to values[i], unit length
};

Eigen3 symmetric_eigen(const double a[3][3]);

}  // namespace vexil::render
