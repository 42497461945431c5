/*
 * Checks whether a grid's geometry can be used and says in words what is wrong, an empty string
 * meaning nothing is. The first check to fail gives the message, and finiteness is tested before
 * lengths and volume, so those are worked out from finite steps only.
 */
#include "volume/grid.h"

#include <cmath>

namespace vexil::volume {

std::string grid_problem(const Grid& g) {
    const uint32_t least = g.periodic ? 1 : 2;
    for (int k = 0; k < 3; ++k)
        if (g.n[k] < least)
            return "the grid has " + std::to_string(g.n[k]) + " points along axis " + std::to_string(k + 1) +
                   ": it needs at least " + std::to_string(least);
    if (g.points() > kMostPoints)
        return "the grid has " + std::to_string(g.points()) + " points, more than the " + std::to_string(kMostPoints) +
               " vexil reads";
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(g.origin[k])) return "the grid's origin is not a finite point";
        for (double v : g.step[k])
            if (!std::isfinite(v)) return "the grid's step along axis " + std::to_string(k + 1) + " is not finite";
    }
    const Vec3 &a = g.step[0], &b = g.step[1], &c = g.step[2];
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (la == 0.0 || lb == 0.0 || lc == 0.0) return "a step of the grid is zero";
    // The triple product a . (b x c) is signed, so its size is compared. Setting it against la lb
    // lc makes the test independent of scale: perpendicular steps of 0.001 give 1e-9 against a
    // bound of 1e-18.
    const double volume =
        a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    // The volume of a cell against that of a cube of its edges' lengths.
    if (!(std::fabs(volume) > 1e-9 * la * lb * lc)) return "the grid's steps are coplanar: its cells enclose no volume";
    return {};
}

}  // namespace vexil::volume
