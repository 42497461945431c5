// Small scenes for the looks' tests: balls of carbon seen orthographically,
// drawn in the test's own process.
#pragma once

#include <cstdint>
#include <vector>

#include "render/accel/bvh.h"
#include "render/pipeline/picture.h"
#include "render/scene/scene.h"

namespace vexil::render {

// Balls of carbon, no bonds.
inline Scene balls_scene(const std::vector<Ball>& balls) {
    Scene s;
    s.balls.assign(balls.begin(), balls.end());
    s.element.assign(balls.size(), 6);
    return s;
}

// An orthographic view down -z, `pixel` units a pixel, centred on the origin:
// the centre of pixel (x, y) is at u = (x + 0.5 - w / 2) pixel.
inline View ortho_view(int w, int h, double pixel) {
    View v;
    v.width = w;
    v.height = h;
    v.ortho = true;
    v.pixel = pixel;
    v.near_z = 50.0;
    return v;
}

inline std::vector<uint8_t> draw(const Scene& s, const View& v, const PictureSettings& p) {
    const Bvh bvh = build_bvh(s, 1);
    std::vector<uint8_t> rgb(static_cast<size_t>(v.width) * v.height * 3);
    render_rows(s, bvh, v, p, 0, v.height, rgb.data());
    return rgb;
}

inline int red(const std::vector<uint8_t>& rgb, const View& v, int x, int y) { return rgb[(y * v.width + x) * 3]; }

// The mean of a pixel's three channels.
inline double brightness(const std::vector<uint8_t>& rgb, const View& v, int x, int y) {
    const uint8_t* c = &rgb[(static_cast<size_t>(y) * v.width + x) * 3];
    return (c[0] + c[1] + c[2]) / 3.0;
}

}  // namespace vexil::render
