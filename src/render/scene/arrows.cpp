/*
 * Adds an arrow to the scene for each usable vector, a shaft tube and a cone head, pairing vectors
 * with balls by index; automatic_arrow_scale gives a scale that brings the longest finite vector
 * to kLongestArrow.
 */
#include "render/scene/arrows.h"

#include <algorithm>
#include <cmath>

namespace vexil::render {

double automatic_arrow_scale(const std::vector<Vec>& vectors) {
    double longest = 0.0;
    for (const Vec& v : vectors) {
        const double l = std::sqrt(dot(v, v));
        if (std::isfinite(l)) longest = std::max(longest, l);
    }
    // With no vector of finite, nonzero length there is nothing to scale by, and 1 avoids a
    // division by zero.
    return longest > 0.0 ? kLongestArrow / longest : 1.0;
}

void add_arrows(Scene& s, const std::vector<Vec>& vectors, double scale) {
    for (uint32_t i = 0; i < vectors.size() && i < s.balls.size(); ++i) {
        const double norm = std::sqrt(dot(vectors[i], vectors[i]));
        const double length = norm * scale;
        // Written as negated tests so that a NaN is skipped too.
        if (!(norm > 0.0) || !std::isfinite(length) || !(length > 0.0)) continue;
        const Vec u = (1.0 / norm) * vectors[i];
        const Ball& b = s.balls[i];
        // The arrow starts at the ball's surface, so its length is not hidden inside.
        const Vec from = Vec{b.x, b.y, b.z} + b.r * u;
        // An arrow no longer than kHeadLength is all head, without a shaft.
        const double head = std::min(kHeadLength, length);
        const double shaft = length - head;
        if (shaft > 0.0) s.tubes.push_back(Tube{from, u, shaft, kShaftRadius, i, 1, Paint::arrow});
        s.cones.push_back(Cone{from + shaft * u, u, head, kHeadRadius, i});
    }
}

}  // namespace vexil::render
