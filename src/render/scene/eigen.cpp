/*
 * Diagonalises a copy of the matrix by plane rotations, each zeroing one off-diagonal pair, while
 * v gathers their product. Later rotations can refill a zeroed entry, hence the repeated sweeps,
 * at most 50. What remains on the diagonal are the eigenvalues, and v's columns are their vectors.
 */
#include "render/scene/eigen.h"

#include <cmath>

namespace vexil::render {

Eigen3 symmetric_eigen(const double in[3][3]) {
    double a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = in[i][j];
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off == 0.0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                // Skipping a zero entry also keeps theta from dividing by zero.
                if (a[p][q] == 0.0) continue;
                // The rotation that zeroes a[p][q] (the smaller angle).
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // The tangent of the angle, never above 1 in size. Equal diagonal entries give
                // theta = 0 and t = 1, a turn of 45 degrees.
                const double t = (theta >= 0.0 ? 1.0 : -1.0) /
                                 (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                // Columns first, then rows: both are needed to keep a symmetric and its
                // eigenvalues unchanged.
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    // Sorts indices so that values and vectors stay paired: a diagonal of 1, 3, 2 gives order 1,
    // 2, 0.
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (a[order[j]][order[j]] > a[order[i]][order[i]]) {
                const int t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
    Eigen3 e{};
    for (int i = 0; i < 3; ++i) {
        e.values[i] = a[order[i]][order[i]];
        for (int k = 0; k < 3; ++k) e.vectors[i][k] = v[k][order[i]];
    }
    return e;
}

}  // namespace vexil::render
