// Local illumination: ambient light plus, per light in use, a Lambert
// diffuse and a Phong specular term.  No shadows.
#pragma once

#include "scene/types.h"
#include "trace/trace.h"

namespace vexil {

struct ShadeTables {
    std::array<const Point*, kMaxLights> light_sptr{};
    std::array<const Color*, kMaxLights> light_iptr{};
    std::array<double, kMaxLights> cos_theta{};
    std::array<double, kMaxLights> cos_phi{};
};

extern ShadeTables shade;

void load_light_pointers();
Color get_local_cont(Ray ray, Intersect hit);
void get_costp(int16_t i, const Point* light, Ray ray, Intersect hit);
Color get_intensities(const Color* kd);

}  // namespace vexil
