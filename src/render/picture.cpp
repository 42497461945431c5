/*
 * Turns one picture row into bytes. For each pixel, render_row casts a grid of rays through
 * view_ray, shades the nearest hit of each and averages the results; to_byte then rounds each
 * channel. It keeps no state between calls, and the caller's buffer must hold 3 bytes per pixel,
 * or 4 when transparent.
 */
#include "render/picture.h"

namespace vexil::render {

namespace {

inline uint8_t to_byte(double c) {
    // Written as a negation so that NaN also gives 0, and never reaches the integer cast.
    if (!(c > 0.0)) return 0;
    if (c >= 1.0) return 255;
    return static_cast<uint8_t>(static_cast<int>(c * 255.0 + 0.5));
}

}  // namespace

Ray view_ray(const View& view, double px, double py) {
    const double u = (px - view.width / 2.0) * view.pixel;
    const double v = (view.height / 2.0 - py) * view.pixel;
    if (view.ortho) return Ray{Vec{u, v, view.near_z}, Vec{0.0, 0.0, -1.0}};
    // The direction is not unit length: its z is -1, so t counts depth along z, not distance.
    return Ray{Vec{0.0, 0.0, view.eye_z}, Vec{u, v, -1.0}};
}

void render_row(const Scene& s, const Bvh& bvh, const View& view, const PictureSettings& p, int y,
                uint8_t* out) {
    const int n = p.aa;
    const double samples = static_cast<double>(n) * n;
    for (int x = 0; x < view.width; ++x) {
        Rgb sum;
        int hits = 0;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                // Samples sit at cell centres: with aa 3, at 1/6, 1/2 and 5/6 of the pixel.
                const Ray ray = view_ray(view, x + (i + 0.5) / n, y + (j + 0.5) / n);
                Hit hit;
                if (!closest_hit(s, bvh, ray, hit)) continue;
                const Rgb c = surface_color(s, p.lighting, ray, hit);
                sum.r += c.r;
                sum.g += c.g;
                sum.b += c.b;
                ++hits;
            }
        }
        Rgb c;
        if (p.transparent) {
            // Straight (not premultiplied) alpha: the colour of what was met.
            if (hits > 0) {
                c = {sum.r / hits, sum.g / hits, sum.b / hits};
            } else {
                c = p.background;
            }
        } else {
            // Missed samples count as background. With aa 3 and 6 hits, 3 of 9 shares are
            // background; a transparent row instead divides by 6 and gets alpha 170.
            const double miss = samples - hits;
            c = {(sum.r + miss * p.background.r) / samples, (sum.g + miss * p.background.g) / samples,
                 (sum.b + miss * p.background.b) / samples};
        }
        *out++ = to_byte(c.r);
        *out++ = to_byte(c.g);
        *out++ = to_byte(c.b);
        if (p.transparent) *out++ = to_byte(hits / samples);
    }
}

}  // namespace vexil::render
