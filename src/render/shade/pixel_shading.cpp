#include "render/shade/pixel_shading.h"

#include <cmath>

#include "render/shade/effects.h"

namespace vexil::render {

namespace {

// Where ray j of a pixel's pattern goes: sample (j + offset) mod count, the
// offset drawn per pixel so that over the picture every sample of a pixel
// is as likely to get the odd rays (or, with fewer rays than samples, any).
uint32_t first_share(uint32_t x, uint32_t y, uint32_t what, int count) {
    return static_cast<uint32_t>(shade::SampleStream({x, y, 0, shade::Purpose::ray_share}).bits(what) %
                                 static_cast<uint64_t>(count));
}

}  // namespace

PixelShader::PixelShader(const Scene& s, const Bvh& bvh, const Lighting& lighting, const SurfaceEffects& effects,
                         Color background)
    : scene_(s),
      bvh_(bvh),
      lighting_(lighting),
      effects_(effects),
      background_(background),
      light_pattern_(effects.soft > 0 ? static_cast<uint32_t>(effects.soft) : 1),
      sky_pattern_(effects.occlusion > 0 ? static_cast<uint32_t>(effects.occlusion) : 1) {}

Color PixelShader::shade_one(uint32_t x, uint32_t y, uint32_t sample, const Ray& ray, const Hit& hit) {
    const uint8_t shaded = 1;
    Color out;
    stream_ = 1 + sample;
    shade(x, y, 1, &ray, &hit, &shaded, &out);
    stream_ = 0;
    return out;
}

void PixelShader::shade(uint32_t x, uint32_t y, int count, const Ray* rays, const Hit* hits, const uint8_t* shaded,
                        Color* out) {
    if (!effects_.any()) {
        for (int k = 0; k < count; ++k)
            if (shaded[k]) out[k] = surface_color(scene_, lighting_, rays[k], hits[k]);
        return;
    }
    index_.clear();
    prim_.clear();
    surface_.clear();
    parts_.clear();
    from_.clear();
    up_.clear();
    for (int k = 0; k < count; ++k) {
        if (!shaded[k]) continue;
        const Surface f = surface_at(scene_, rays[k], hits[k]);
        index_.push_back(k);
        prim_.push_back(hits[k].prim);
        surface_.push_back(f);
        parts_.push_back(light_parts(lighting_, f.base, f.normal, unit(-1.0 * rays[k].d)));
        from_.push_back(shade::secondary_origin(f.p, f.normal, rays[k].d, effects_.scene_scale));
        // The sky on the side the primary ray came from (the inside of a
        // stick seen through an open end faces the eye).
        up_.push_back(dot(f.normal, rays[k].d) > 0.0 ? -1.0 * f.normal : f.normal);
    }
    const int n = static_cast<int>(index_.size());
    if (n == 0) return;
    key_.assign(static_cast<size_t>(n), 1.0);
    sky_.assign(static_cast<size_t>(n), 1.0);
    if (effects_.shadows) key_shadows(x, y, n);
    if (effects_.occlusion > 0) sky_seen(x, y, n);
    for (int h = 0; h < n; ++h) {
        const Color c = seen_light(parts_[h], sky_[h], key_[h]);
        const bool fog = effects_.fog.amount > 0.0;
        out[index_[h]] = fog ? shade::apply_fog(effects_.fog, -surface_[h].p.z, c, background_) : c;
    }
}

void PixelShader::key_shadows(uint32_t x, uint32_t y, int n) {
    const Light& key = lighting_.key;
    // Samples turned away from the key get none of its light anyway: no rays.
    std::vector<int>& lit = scratch_;
    lit.clear();
    for (int h = 0; h < n; ++h)
        if (dot(surface_[h].normal, key.toward) > 0.0) lit.push_back(h);
    if (effects_.soft == 0) {
        for (const int h : lit) key_[h] = transmission(scene_, bvh_, Ray{from_[h], key.toward}, INFINITY);
        return;
    }
    const int m = static_cast<int>(lit.size());
    if (m == 0) return;
    const int rays = effects_.soft;
    share_.assign(static_cast<size_t>(m), {});
    const shade::SampleStream stream({x, y, stream_, shade::Purpose::light});
    uint32_t to = first_share(x, y, 0, m);
    for (int j = 0; j < rays; ++j, to = to + 1 == static_cast<uint32_t>(m) ? 0 : to + 1) {
        const Vec from = from_[lit[to]];
        const Vec centre = from + effects_.light_distance * key.toward;
        const shade::Sample2 point = light_pattern_.point(static_cast<uint32_t>(j), stream);
        const Vec aim = shade::sphere_light_point(centre, effects_.light_size, from, point);
        share_[to].rays += 1;
        share_[to].open += transmission(scene_, bvh_, Ray{from, unit(aim - from)}, INFINITY);
    }
    seen_shares(rays, key_, lit.data(), m);
}

void PixelShader::sky_seen(uint32_t x, uint32_t y, int n) {
    const int rays = effects_.occlusion;
    share_.assign(static_cast<size_t>(n), {});
    const shade::SampleStream stream({x, y, stream_, shade::Purpose::occlusion});
    uint32_t to = first_share(x, y, 1, n);
    for (int j = 0; j < rays; ++j, to = to + 1 == static_cast<uint32_t>(n) ? 0 : to + 1) {
        const Vec d = shade::cosine_hemisphere(up_[to], sky_pattern_.point(static_cast<uint32_t>(j), stream));
        share_[to].rays += 1;
        share_[to].open += transmission(scene_, bvh_, Ray{from_[to], d}, effects_.occlusion_distance);
    }
    all_.resize(static_cast<size_t>(n));
    for (int h = 0; h < n; ++h) all_[h] = h;
    seen_shares(rays, sky_, all_.data(), n);
}

void PixelShader::seen_shares(int rays, std::vector<double>& seen, const int* samples, int count) {
    // The samples that met the same primitive pool their rays, each ray
    // counting alike, so the pattern's strata keep their weights; one that
    // met a primitive no ray went to takes the share of all the pixel's.
    // A pixel meets few primitives: they are looked up one by one.
    groups_.clear();
    double open = 0.0;
    for (int i = 0; i < count; ++i) {
        const uint32_t prim = prim_[samples[i]];
        size_t g = 0;
        while (g < groups_.size() && groups_[g].prim != prim) ++g;
        if (g == groups_.size()) groups_.push_back({prim, {}});
        groups_[g].share.rays += share_[i].rays;
        groups_[g].share.open += share_[i].open;
        open += share_[i].open;
    }
    const double pixel = open / rays;
    for (int i = 0; i < count; ++i) {
        size_t g = 0;
        while (groups_[g].prim != prim_[samples[i]]) ++g;
        const Share& pooled = groups_[g].share;
        seen[samples[i]] = pooled.rays > 0 ? pooled.open / pooled.rays : pixel;
    }
}

}  // namespace vexil::render
