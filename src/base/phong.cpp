/*
 * Mirrors the light about the normal using the already clamped cosine, so a light behind the
 * surface reflects to -l.
 */
#include "base/phong.h"

namespace vexil {

LightTerms light_terms(const Point& n, const Point& l, const Point& v) {
    double cos_theta = dot(n, l);
    if (cos_theta < 0.0) cos_theta = 0.0;
    const Point r = unit({2 * cos_theta * n.x - l.x, 2 * cos_theta * n.y - l.y, 2 * cos_theta * n.z - l.z});
    double cos_phi = dot(r, v);
    if (cos_phi < 0.0) cos_phi = 0.0;
    return {cos_theta, cos_phi};
}

}  // namespace vexil
