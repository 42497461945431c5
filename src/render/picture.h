// The pixel loop: samples per pixel, their average, and the bytes of a row.
#pragma once

#include <cstdint>

#include "render/bvh.h"
#include "render/camera.h"
#include "render/scene.h"
#include "render/shading.h"
#include "render/tracer.h"

namespace vexil::render {

struct PictureSettings {
    int aa = 3;               // aa x aa samples per pixel
    Rgb background{1.0, 1.0, 1.0};
    bool transparent = false;  // rows get alpha: the share of samples that met an atom
    Lighting lighting;
};

// The ray through the point (px, py) of the picture, in pixels from its top
// left corner.
Ray view_ray(const View& view, double px, double py);

// The bytes of picture row y: RGB, or RGBA when transparent.
void render_row(const Scene& s, const Bvh& bvh, const View& view, const PictureSettings& p, int y,
                uint8_t* out);

}  // namespace vexil::render
