#include "render/pipeline/picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/shade/outline.h"
#include "render/shade/pixel_shading.h"

namespace vexil::render {

namespace {

inline uint8_t to_byte(double c) {
    if (!(c > 0.0)) return 0;
    if (c >= 1.0) return 255;
    return static_cast<uint8_t>(static_cast<int>(c * 255.0 + 0.5));
}

// The most samples a pixel has: --aa is at most 16.
constexpr int kMaxSamples = 16 * 16;

// A sample's primary hit; t < 0 where the ray met nothing.
struct Sample {
    Hit hit;
    bool met() const { return hit.t >= 0.0; }
};

// The ray of sample (i, j) of pixel (x, y).
Ray sample_ray(const View& view, int n, int x, int y, int i, int j) {
    return view_ray(view, x + (i + 0.5) / n, y + (j + 0.5) / n);
}

// The hits of sample row `row` (pixel row row / aa), left to right, and
// with `depth` how far along its ray each ray met.
void trace_sample_row(const Scene& s, const Bvh& bvh, const View& view, int n, int row, Sample* out,
                      double* depth) {
    const int y = row / n, j = row % n;
    // Orthographic rays start just before the front atom: their depth is
    // counted from an eye as far as a perspective view of the molecule
    // stands, so the outline's relative depth jump means the same.
    const double depth_base = view.ortho ? 3.0 * view.pixel * std::max(view.width, view.height) : 0.0;
    // The row's samples kPacket at a time, neighbours sharing one search.
    // Each ray first tries what the sample just before its packet met: on
    // atoms a few samples wide, often what it meets itself.
    const int samples = view.width * n;
    uint32_t guesses[kPacket];
    std::fill(guesses, guesses + kPacket, kNoGuess);
    for (int k0 = 0; k0 < samples; k0 += kPacket) {
        const int count = std::min(kPacket, samples - k0);
        Ray rays[kPacket];
        Hit hits[kPacket];
        bool found[kPacket];
        for (int r = 0; r < count; ++r) rays[r] = sample_ray(view, n, (k0 + r) / n, y, (k0 + r) % n, j);
        closest_hits(s, bvh, rays, count, hits, found, guesses);
        std::fill(guesses, guesses + kPacket, found[count - 1] ? hits[count - 1].prim : kNoGuess);
        for (int r = 0; r < count; ++r) {
            out[k0 + r].hit = found[r] ? hits[r] : Hit{};
            if (depth) depth[k0 + r] = found[r] ? depth_base + hits[r].t * std::sqrt(dot(rays[r].d, rays[r].d)) : 0.0;
        }
    }
}

// The colours of one pixel row's samples, aa rows of them one after the
// other, from their hits; where `inked` marks a sample, the outline's
// colour.  colour[k] is set where the sample met something.
void shade_pixel_row(const View& view, const PictureSettings& p, PixelShader& shader, int y, const Sample* samples,
                     const uint8_t* inked, Color* colour) {
    const int n = p.aa, count = n * n;
    const size_t stride = static_cast<size_t>(view.width) * n;
    Ray rays[kMaxSamples];
    Hit hits[kMaxSamples];
    uint8_t shaded[kMaxSamples];
    Color out[kMaxSamples];
    for (int x = 0; x < view.width; ++x) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const size_t at = j * stride + static_cast<size_t>(x) * n + i;
                const int k = j * n + i;
                hits[k] = samples[at].hit;
                shaded[k] = samples[at].met() && !(inked && inked[at]);
                if (shaded[k]) rays[k] = sample_ray(view, n, x, y, i, j);
            }
        shader.shade(static_cast<uint32_t>(x), static_cast<uint32_t>(y), count, rays, hits, shaded, out);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const size_t at = j * stride + static_cast<size_t>(x) * n + i;
                const int k = j * n + i;
                if (!samples[at].met()) continue;
                colour[at] = shaded[k] ? out[k] : p.outline_color;
            }
    }
}

// One picture row from its aa rows of samples.
void pixel_row(const PictureSettings& p, int width, const Sample* samples, const Color* colour, uint8_t* out) {
    const int n = p.aa;
    const double count = static_cast<double>(n) * n;
    const size_t stride = static_cast<size_t>(width) * n;
    for (int x = 0; x < width; ++x) {
        Color sum;
        int hits = 0;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const size_t at = j * stride + x * n + i;
                if (!samples[at].met()) continue;
                sum.r += colour[at].r;
                sum.g += colour[at].g;
                sum.b += colour[at].b;
                ++hits;
            }
        }
        Color c;
        if (p.transparent) {
            // Straight (not premultiplied) alpha: the colour of what was met.
            if (hits > 0) {
                c = {sum.r / hits, sum.g / hits, sum.b / hits};
            } else {
                c = p.background;
            }
        } else {
            const double miss = count - hits;
            c = {(sum.r + miss * p.background.r) / count, (sum.g + miss * p.background.g) / count,
                 (sum.b + miss * p.background.b) / count};
        }
        *out++ = to_byte(c.r);
        *out++ = to_byte(c.g);
        *out++ = to_byte(c.b);
        if (p.transparent) *out++ = to_byte(hits / count);
    }
}

}  // namespace

Ray view_ray(const View& view, double px, double py) {
    const double u = (px - view.width / 2.0) * view.pixel;
    const double v = (view.height / 2.0 - py) * view.pixel;
    if (view.ortho) return Ray{Vec{u, v, view.near_z}, Vec{0.0, 0.0, -1.0}};
    return Ray{Vec{0.0, 0.0, view.eye_z}, Vec{u, v, -1.0}};
}

int draw_rows_for(const PictureSettings& p) { return p.outline > 0 ? 16 * p.outline : 1; }

void render_rows(const Scene& s, const Bvh& bvh, const View& view, const PictureSettings& p, int first, int last,
                 uint8_t* out) {
    const int n = p.aa;
    const size_t stride = static_cast<size_t>(view.width) * n;
    const size_t row_bytes = static_cast<size_t>(view.width) * (p.transparent ? 4 : 3);
    PixelShader shader(s, bvh, p.lighting, p.effects, p.background);
    // The samples of one pixel row, aa rows of them.
    std::vector<Sample> samples(stride * n);
    std::vector<Color> colour(stride * n);
    if (p.outline == 0) {
        for (int y = first; y < last; ++y) {
            for (int j = 0; j < n; ++j) trace_sample_row(s, bvh, view, n, y * n + j, samples.data() + j * stride, nullptr);
            shade_pixel_row(view, p, shader, y, samples.data(), nullptr, colour.data());
            pixel_row(p, view.width, samples.data(), colour.data(), out + (y - first) * row_bytes);
        }
        return;
    }
    // A sample's outline depends on the samples within the radius: the
    // band's own, and as many rows of depths above and below it.  The hits
    // of the rows whose outline is not yet known wait in a ring; a pixel row
    // is shaded once the outline of its last sample row is out.
    const int radius = p.outline * n;
    const int top = std::max(0, first * n - radius), bottom = std::min(view.height * n, last * n + radius);
    const int own_top = first * n, own_bottom = last * n;
    const int ring = radius + 1;  // a row waits until the radius rows below it are in
    shade::OutlineBands lines(static_cast<int>(stride), radius);
    std::vector<Sample> waiting(stride * ring);
    std::vector<uint8_t> inked(stride * n);
    std::vector<double> depth(stride);
    std::vector<int32_t> object(stride);
    const auto sink = [&](long r, std::span<const uint8_t> on) {
        const long row = top + r;
        if (row < own_top || row >= own_bottom) return;
        const int j = static_cast<int>(row % n);
        std::copy(on.begin(), on.end(), inked.begin() + j * stride);
        std::copy_n(waiting.begin() + (row % ring) * stride, stride, samples.begin() + j * stride);
        if (j < n - 1) return;
        const int y = static_cast<int>(row / n);
        shade_pixel_row(view, p, shader, y, samples.data(), inked.data(), colour.data());
        pixel_row(p, view.width, samples.data(), colour.data(), out + (y - first) * row_bytes);
    };
    for (int row = top; row < bottom; ++row) {
        trace_sample_row(s, bvh, view, n, row, waiting.data() + (row % ring) * stride, depth.data());
        for (size_t k = 0; k < stride; ++k) object[k] = waiting[(row % ring) * stride + k].met() ? 0 : shade::kBackgroundObject;
        lines.push(depth, object, sink);
    }
    lines.finish(sink);
}

}  // namespace vexil::render
