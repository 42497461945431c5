// Primary rays.
#include "classic/trace/trace.h"

namespace vexil {

Ray get_ray(const Point& v, int16_t x, int16_t y, int16_t z) {
    Ray ray;
    ray.ox = to_int16(v.x);
    ray.oy = to_int16(v.y);
    ray.oz = to_int16(v.z);
    // With v.x = 10.7 the origin gets 10, but the direction is still measured from 10.7.
    const Point d = unit({x - v.x, y - v.y, z - v.z});
    ray.dx = d.x;
    ray.dy = d.y;
    ray.dz = d.z;
    return ray;
}

}  // namespace vexil
