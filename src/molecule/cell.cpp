#include "molecule/cell.h"

#include <cmath>

namespace vexil::molecule {

std::optional<Cell> cell_from_parameters(double a, double b, double c, double alpha, double beta, double gamma) {
    if (!(a > 0 && b > 0 && c > 0) || (a == 1 && b == 1 && c == 1)) return std::nullopt;
    for (double angle : {alpha, beta, gamma})
        if (!(angle > 0 && angle < 180)) return std::nullopt;
    const double degree = std::acos(-1.0) / 180;
    const double ca = std::cos(alpha * degree), cb = std::cos(beta * degree), cg = std::cos(gamma * degree);
    const double sg = std::sin(gamma * degree);
    const double cx = c * cb, cy = c * (ca - cb * cg) / sg;
    const double cz2 = c * c - cx * cx - cy * cy;
    if (!(cz2 > 0)) return std::nullopt;
    Cell cell;
    cell.vectors = {{{a, 0, 0}, {b * cg, b * sg, 0}, {cx, cy, std::sqrt(cz2)}}};
    return cell;
}

}  // namespace vexil::molecule
