#include "render/pipeline/picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/pipeline/emphasis.h"
#include "render/shade/outline.h"
#include "render/shade/pixel_shading.h"

namespace vexil::render {

namespace {

// The most samples a pixel has: --aa is at most 16.
constexpr int kMaxSamples = 16 * 16;

// The scratch a thread may hold for the rows it draws at once, bytes.
constexpr double kDrawScratch = 16.0 * 1024 * 1024;

struct Sample {
    Hit first;  // what the ray met first, when it met anything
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

// The ray of sample (i, j) of pixel (x, y), n x n samples a pixel.
Ray sample_ray(const View& view, int n, int x, int y, int i, int j) {
    return view_ray(view, x + (i + 0.5) / n, y + (j + 0.5) / n);
}

// A sample whose ray met `hit` first (t < 0: nothing), before it has a colour.
Sample sample_of(const View& view, const Ray& ray, const Hit& hit) {
    Sample out;
    if (!(hit.t >= 0.0)) return out;
    out.first = hit;
    out.hit = true;
    out.depth = depth_base(view) + hit.t * std::sqrt(dot(ray.d, ray.d));
    out.solid = out.depth;
    return out;
}

// What the rays of sample row `row` (pixel row row / n) meet first, left to
// right, and how far along them: the colours come later, a pixel at a time.
void trace_sample_row(const Scene& s, const Bvh& bvh, const View& view, int n, int row, Sample* out) {
    const int y = row / n, j = row % n;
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
        for (int r = 0; r < count; ++r) out[k0 + r] = sample_of(view, rays[r], found[r] ? hits[r] : Hit{});
    }
}

// The colours of one pixel row's samples (n rows of them, `stride` apart)
// from what their rays met; where `inked` marks a sample (one byte a sample,
// laid out alike), the outline's colour.  Without atoms set back, a pixel's
// samples share its secondary rays and inked samples are not shaded; with
// them each sample is composited front to back on its own.
void shade_pixel_row(const Scene& s, const Bvh& bvh, const View& view, const PictureSettings& p, PixelShader& shader,
                     int y, Sample* samples, const uint8_t* inked) {
    const int n = p.aa, count = n * n;
    const size_t stride = static_cast<size_t>(view.width) * n;
    const double base = depth_base(view);
    Ray rays[kMaxSamples];
    Hit hits[kMaxSamples];
    uint8_t shaded[kMaxSamples];
    Color out[kMaxSamples];
    const auto at = [&](int x, int k) { return (k / n) * stride + static_cast<size_t>(x) * n + k % n; };
    if (!p.effects.any() && s.set_back.empty() && s.faces.empty() && !s.translucent()) {
        // Nothing shared: each sample shaded where it lies.
        for (int j = 0; j < n; ++j)
            for (size_t k = 0; k < stride; ++k) {
                Sample& sample = samples[j * stride + k];
                if (!sample.hit) continue;
                const int x = static_cast<int>(k) / n, i = static_cast<int>(k) % n;
                sample.c = inked && inked[j * stride + k]
                               ? p.outline_color
                               : surface_color(s, p.lighting, sample_ray(view, n, x, y, i, j), sample.first);
            }
        return;
    }
    for (int x = 0; x < view.width; ++x) {
        const uint32_t px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
        for (int k = 0; k < count; ++k) {
            const Sample& sample = samples[at(x, k)];
            hits[k] = sample.first;
            shaded[k] = sample.hit && !(inked && inked[at(x, k)]);
            if (sample.hit) rays[k] = sample_ray(view, n, x, y, k % n, k / n);
        }
        if (s.set_back.empty() && s.faces.empty() && !s.translucent()) {
            shader.shade(px, py, count, rays, hits, shaded, out);
        } else {
            for (int k = 0; k < count; ++k) {
                Sample& sample = samples[at(x, k)];
                if (!sample.hit) continue;
                const Covered seen = emphasised(s, bvh, rays[k], hits[k], p.background, [&](const Hit& h) {
                    return shader.shade_one(px, py, static_cast<uint32_t>(k), rays[k], h);
                });
                out[k] = seen.c;
                sample.cover = seen.cover;
                sample.solid = base + seen.solid_t * std::sqrt(dot(rays[k].d, rays[k].d));
            }
        }
        for (int k = 0; k < count; ++k) {
            Sample& sample = samples[at(x, k)];
            if (sample.hit) sample.c = inked && inked[at(x, k)] ? p.outline_color : out[k];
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

int draw_rows_for(const PictureSettings& p, int width) {
    if (p.outline == 0) return 1;
    // Each row drawn at once keeps its samples' hits and the outline's
    // scratch; at most kDrawScratch of them a thread.
    const double per_sample = sizeof(Hit) + shade::BandOutline::kBytesPerSample;
    const double per_row = static_cast<double>(width) * p.aa * p.aa * per_sample;
    const int affordable = static_cast<int>(kDrawScratch / per_row);
    return std::clamp(affordable, 1, 16 * p.outline);
}

void render_rows(const Scene& s, const Bvh& bvh, const View& view, const PictureSettings& p, int first, int last,
                 uint8_t* out, SharedPhases* phases) {
    // Tracing and shading timed apart, when asked.
    const auto timed = [phases](Phase phase, auto&& f) {
        if (phases) {
            phases->time(phase, f);
        } else {
            f();
        }
    };
    const auto trace_row = [&](int row, Sample* to) {
        timed(Phase::trace, [&] { trace_sample_row(s, bvh, view, p.aa, row, to); });
    };
    const int n = p.aa;
    const size_t stride = static_cast<size_t>(view.width) * n;
    const size_t row_bytes = static_cast<size_t>(view.width) * (p.transparent ? 4 : 3);
    PixelShader shader(s, bvh, p.lighting, p.effects, p.background);
    // The samples of one pixel row.
    std::vector<Sample> samples(stride * n);
    std::vector<label::Mark> marks;
    // Colours, labels and bytes of pixel row y from its samples.
    const auto finish = [&](int y, const uint8_t* inked) {
        timed(Phase::shade, [&] {
            shade_pixel_row(s, bvh, view, p, shader, y, samples.data(), inked);
            if (p.labels)
                for (int j = 0; j < n; ++j) paint_labels(p, y * n + j, samples.data() + j * stride, marks);
            pixel_row(p, view.width, samples.data(), out + (y - first) * row_bytes);
        });
    };
    if (p.outline == 0) {
        for (int y = first; y < last; ++y) {
            for (int j = 0; j < n; ++j) trace_row(y * n + j, samples.data() + j * stride);
            finish(y, nullptr);
        }
        return;
    }
    // A sample's outline depends on the samples within the radius: the
    // band's own, traced first, and as many rows of depths above and below.
    // The colours wait for it, so that outlined samples cast no rays; till
    // then only what the band's own rays met is kept.
    const int radius = p.outline * n;
    const int top = std::max(0, first * n - radius), bottom = std::min(view.height * n, last * n + radius);
    const int own_top = first * n, own_bottom = last * n;
    shade::BandOutline lines(static_cast<int>(stride), radius, own_top, own_bottom - own_top);
    std::vector<Hit> met(stride * static_cast<size_t>(own_bottom - own_top));
    std::vector<Sample> row_samples(stride);
    std::vector<double> depth(stride);
    std::vector<int32_t> object(stride);
    std::vector<uint8_t> inked(stride * n);
    auto take = [&](const Sample* row) {
        for (size_t k = 0; k < stride; ++k) {
            depth[k] = row[k].depth;
            object[k] = row[k].hit ? 0 : shade::kBackgroundObject;
        }
    };
    const auto own_hits = [&](int row) { return met.data() + static_cast<size_t>(row - own_top) * stride; };
    const auto row_ray = [&](int row, size_t k) {
        const int i = static_cast<int>(k);
        return sample_ray(view, n, i / n, row / n, i % n, row % n);
    };
    for (int row = own_top; row < own_bottom; ++row) {
        trace_row(row, row_samples.data());
        for (size_t k = 0; k < stride; ++k) own_hits(row)[k] = row_samples[k].first;
        take(row_samples.data());
        lines.own(row, depth, object);
    }
    for (int row = top; row < bottom; ++row) {
        if (row >= own_top && row < own_bottom) {
            for (size_t k = 0; k < stride; ++k)
                row_samples[k] = sample_of(view, row_ray(row, k), own_hits(row)[k]);
        } else {
            trace_row(row, row_samples.data());
        }
        take(row_samples.data());
        lines.add(row, depth, object);
    }
    for (int y = first; y < last; ++y) {
        for (int j = 0; j < n; ++j) {
            const int row = y * n + j;
            const std::span<const uint8_t> on = lines.outline(row);
            std::copy(on.begin(), on.end(), inked.begin() + static_cast<long>(j * stride));
            for (size_t k = 0; k < stride; ++k)
                samples[j * stride + k] = sample_of(view, row_ray(row, k), own_hits(row)[k]);
        }
        finish(y, inked.data());
    }
}

}  // namespace vexil::render
