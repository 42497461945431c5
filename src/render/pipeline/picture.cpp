#include "render/pipeline/picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/pipeline/emphasis.h"
#include "render/shade/outline.h"

namespace vexil::render {

namespace {

struct Sample {
    Color c;
    double depth = 0.0;  // along the ray, for the outline
    bool hit = false;
    double cover = 1.0;  // the share of the sample c covers: below 1 through translucent atoms alone
    double solid = INFINITY;  // the depth of the first opaque surface met: what hides a label
    // Under a label: `c` is premultiplied by `cover`, which then counts the
    // label's letters and halo too.
    bool marked = false;
};

// Orthographic rays start just before the front atom: their depth is
// counted from an eye as far as a perspective view of the molecule stands,
// so the outline's relative depth jump means the same.
double depth_base(const View& view) {
    return view.ortho ? 3.0 * view.pixel * std::max(view.width, view.height) : 0.0;
}

// `over` with coverage `a` on top of a marked sample.
void composite(Sample& s, const Color& over, double a) {
    s.c = {a * over.r + (1.0 - a) * s.c.r, a * over.g + (1.0 - a) * s.c.g, a * over.b + (1.0 - a) * s.c.b};
    s.cover = a + (1.0 - a) * s.cover;
}

// The labels' marks on one row of samples, where no nearer opaque surface
// hides them (a translucent atom in front does not).
void paint_labels(const PictureSettings& p, int row, Sample* samples, std::vector<label::Mark>& marks) {
    p.labels->marks(row, marks);
    const label::LabelStyle& style = p.labels->style();
    for (const label::Mark& m : marks) {
        Sample& s = samples[m.x];
        if (s.hit && s.solid < m.depth) continue;
        if (!s.marked) {
            // Premultiplied by what the ray met; in an opaque picture, over
            // the background.
            const double under = s.hit ? s.cover : 0.0;
            const Color met = s.hit ? s.c : Color{};
            const double rest = p.transparent ? 0.0 : 1.0 - under;
            const Color& bg = p.background;
            s.c = {met.r * under + rest * bg.r, met.g * under + rest * bg.g, met.b * under + rest * bg.b};
            s.cover = under + rest;
            s.marked = true;
        }
        composite(s, style.halo, m.halo / 255.0);
        composite(s, style.ink, m.ink / 255.0);
    }
}

// The samples of sample row `row` (pixel row row / aa), left to right;
// colours only when `colour`, else just whether and how far a ray met.
void trace_sample_row(const Scene& s, const Bvh& bvh, const View& view, const PictureSettings& p,
                      const EffectPatterns& patterns, int row, bool colour, Sample* out) {
    const int n = p.aa;
    const int y = row / n, j = row % n;
    const double base = depth_base(view);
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
        for (int r = 0; r < count; ++r) {
            const int x = (k0 + r) / n, i = (k0 + r) % n;
            rays[r] = view_ray(view, x + (i + 0.5) / n, y + (j + 0.5) / n);
        }
        closest_hits(s, bvh, rays, count, hits, found, guesses);
        std::fill(guesses, guesses + kPacket, found[count - 1] ? hits[count - 1].prim : kNoGuess);
        for (int r = 0; r < count; ++r) {
            const int x = (k0 + r) / n, i = (k0 + r) % n;
            Sample& out_sample = out[k0 + r];
            out_sample = Sample{};
            if (!found[r]) continue;
            const Ray& ray = rays[r];
            const Hit& hit = hits[r];
            out_sample.hit = true;
            out_sample.depth = base + hit.t * std::sqrt(dot(ray.d, ray.d));
            out_sample.solid = out_sample.depth;
            if (!colour) continue;
            const auto shade_hit = [&](const Hit& h) {
                return p.effects.any() ? effect_color(s, bvh, p.lighting, p.effects, patterns, ray, h, p.background,
                                                      static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                      static_cast<uint32_t>(j * n + i))
                                       : surface_color(s, p.lighting, ray, h);
            };
            if (s.set_back.empty()) {
                out_sample.c = shade_hit(hit);
            } else {
                const Covered seen = emphasised(s, bvh, ray, hit, p.background, shade_hit);
                out_sample.c = seen.c;
                out_sample.cover = seen.cover;
                out_sample.solid = base + seen.solid_t * std::sqrt(dot(ray.d, ray.d));
            }
        }
    }
}

// One picture row from its aa rows of samples, each counted by its cover.
void pixel_row(const PictureSettings& p, int width, const Sample* samples, uint8_t* out) {
    const int n = p.aa;
    const double count = static_cast<double>(n) * n;
    const size_t stride = static_cast<size_t>(width) * n;
    for (int x = 0; x < width; ++x) {
        Color sum;
        double hits = 0.0;  // samples covered, in shares
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const Sample& c = samples[j * stride + x * n + i];
                if (!c.hit && !c.marked) continue;
                const double share = c.marked ? 1.0 : c.cover;
                sum.r += c.c.r * share;
                sum.g += c.c.g * share;
                sum.b += c.c.b * share;
                hits += c.cover;
            }
        }
        Color c;
        if (p.transparent) {
            // Straight (not premultiplied) alpha: the colour of what was met.
            if (hits > 0.0) {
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

double point_depth(const View& view, const Vec& p) {
    if (view.ortho) return depth_base(view) + (view.near_z - p.z);
    return length(p - Vec{0.0, 0.0, view.eye_z});
}

void render_rows(const Scene& s, const Bvh& bvh, const View& view, const PictureSettings& p, int first, int last,
                 uint8_t* out) {
    const int n = p.aa;
    const size_t stride = static_cast<size_t>(view.width) * n;
    const size_t row_bytes = static_cast<size_t>(view.width) * (p.transparent ? 4 : 3);
    const EffectPatterns patterns(p.effects);
    // The samples of the rows being drawn (one row at a time without an
    // outline; the whole band with one, whose outline needs all its rows).
    const int rows = p.outline > 0 ? last - first : 1;
    std::vector<Sample> band(stride * n * rows);
    std::vector<label::Mark> marks;
    if (p.outline == 0) {
        for (int y = first; y < last; ++y) {
            for (int j = 0; j < n; ++j) {
                trace_sample_row(s, bvh, view, p, patterns, y * n + j, true, band.data() + j * stride);
                if (p.labels) paint_labels(p, y * n + j, band.data() + j * stride, marks);
            }
            pixel_row(p, view.width, band.data(), out + (y - first) * row_bytes);
        }
        return;
    }
    // A sample's outline depends on the samples within the radius: the
    // band's own, traced first, and as many rows of depths above and below.
    const int radius = p.outline * n;
    const int top = std::max(0, first * n - radius), bottom = std::min(view.height * n, last * n + radius);
    const int own_top = first * n, own_bottom = last * n;
    shade::BandOutline lines(static_cast<int>(stride), radius, own_top, own_bottom - own_top);
    std::vector<Sample> halo(stride);
    std::vector<double> depth(stride);
    std::vector<int32_t> object(stride);
    auto own_row = [&](int row) { return band.data() + static_cast<size_t>(row - own_top) * stride; };
    auto take = [&](const Sample* samples) {
        for (size_t k = 0; k < stride; ++k) {
            depth[k] = samples[k].depth;
            object[k] = samples[k].hit ? 0 : shade::kBackgroundObject;
        }
    };
    for (int row = own_top; row < own_bottom; ++row) {
        trace_sample_row(s, bvh, view, p, patterns, row, true, own_row(row));
        take(own_row(row));
        lines.own(row, depth, object);
    }
    for (int row = top; row < bottom; ++row) {
        const bool own = row >= own_top && row < own_bottom;
        if (!own) trace_sample_row(s, bvh, view, p, patterns, row, false, halo.data());
        take(own ? own_row(row) : halo.data());
        lines.add(row, depth, object);
    }
    for (int row = own_top; row < own_bottom; ++row) {
        const std::span<const uint8_t> on = lines.outline(row);
        Sample* samples = own_row(row);
        for (size_t k = 0; k < stride; ++k)
            if (on[k]) samples[k].c = p.outline_color;
        if (p.labels) paint_labels(p, row, samples, marks);
    }
    for (int y = first; y < last; ++y)
        pixel_row(p, view.width, band.data() + static_cast<size_t>(y - first) * n * stride, out + (y - first) * row_bytes);
}

}  // namespace vexil::render
