// The colours of one pixel's samples, with the secondary rays of the
// pixel shared among them: --ao N and --soft-shadows N cast N rays a pixel,
// not a sample, placed by one stratified pattern over the whole pixel and
// dealt out to its samples in turn.  The samples that met the same atom or
// half stick see the share of their rays that are open; those of a
// primitive no ray went to (fewer rays than samples) the share of all the
// pixel's: so where every ray is open every sample sees all.
// Every random number comes from the pixel, so a pixel's colour does not
// depend on which thread renders it.  Translucent atoms let part of a
// secondary ray through.
#pragma once

#include <cstdint>
#include <vector>

#include "render/accel/bvh.h"
#include "render/accel/tracer.h"
#include "render/scene/scene.h"
#include "render/shade/sampling.h"
#include "render/shade/shading.h"
#include "render/shade/surface_effects.h"

namespace vexil::render {

class PixelShader {
  public:
    PixelShader(const Scene& s, const Bvh& bvh, const Lighting& lighting, const SurfaceEffects& effects,
                Color background);

    // The `count` samples of pixel (x, y), each its primary ray and hit;
    // shaded[k] says whether sample k gets a colour (it met something and
    // no outline covers it), and only those are written to out[k].
    void shade(uint32_t x, uint32_t y, int count, const Ray* rays, const Hit* hits, const uint8_t* shaded,
               Color* out);
    // The colour of one hit of sample `sample` of pixel (x, y) on its own,
    // with all of the pixel's secondary rays: for a sample composited
    // through atoms set back, whose hits its neighbours do not share.
    Color shade_one(uint32_t x, uint32_t y, uint32_t sample, const Ray& ray, const Hit& hit);

  private:
    // Sets key_[h] to the share of the key light sample h sees, h < count.
    void key_shadows(uint32_t x, uint32_t y, int count);
    // Sets sky_[h] to the share of the sky sample h sees.
    void sky_seen(uint32_t x, uint32_t y, int count);
    // From share_, the rays dealt to each of `count` samples and how many
    // were open: seen[samples[i]] for each (samples: shaded sample numbers).
    void seen_shares(int rays, std::vector<double>& seen, const int* samples, int count);

    // The sample number the random streams are keyed by: 0 for a pixel's
    // shared rays, 1 + the sample for shade_one's.
    uint32_t stream_ = 0;
    const Scene& scene_;
    const Bvh& bvh_;
    const Lighting& lighting_;
    const SurfaceEffects& effects_;
    Color background_;
    shade::StratifiedPattern light_pattern_, sky_pattern_;
    // Per shaded sample: its index in the pixel, the primitive it met, its
    // surface, light, where its secondary rays start, the side its sky lies
    // on, and what it sees.
    std::vector<int> index_;
    std::vector<uint32_t> prim_;
    std::vector<Surface> surface_;
    std::vector<LightParts> parts_;
    std::vector<Vec> from_, up_;
    std::vector<double> key_, sky_;
    struct Share {
        int rays = 0;
        double open = 0.0;  // the rays' light that got through
    };
    struct Group {
        uint32_t prim;
        Share share;
    };
    std::vector<Share> share_;       // the rays dealt to each sample
    std::vector<Group> groups_;      // pooled by the primitive met
    std::vector<int> scratch_, all_;  // the samples facing the key; every sample
};

}  // namespace vexil::render
