// The pixel loop: samples per pixel, their average, and the bytes of a row.
#pragma once

#include <cstdint>

#include "base/run_stats.h"
#include "render/accel/bvh.h"
#include "render/accel/tracer.h"
#include "render/label/labels.h"
#include "render/scene/camera.h"
#include "render/scene/scene.h"
#include "render/shade/shading.h"
#include "render/shade/surface_effects.h"

namespace vexil::render {

struct PictureSettings {
    int aa = 3;               // aa x aa samples per pixel
    Color background{1.0, 1.0, 1.0};
    bool transparent = false;  // rows get alpha: the share of samples that met an atom
    Lighting lighting;
    SurfaceEffects effects;
    // Silhouettes this many pixels wide, found on the samples (the radius
    // in samples is outline x aa), so their edges are smoothed as the
    // atoms' are.  0: none.
    int outline = 0;
    Color outline_color{0.0, 0.0, 0.0};
    // Atom labels, composited on the samples after the outline; none when
    // null.
    const label::LabelLayer* labels = nullptr;
};

// The ray through the point (px, py) of the picture, in pixels from its top
// left corner.
Ray view_ray(const View& view, double px, double py);

// How far along its ray the point `p` lies, as a sample's depth is measured
// (the outline compares them; a label's is compared with them).
double point_depth(const View& view, const Vec& p);

// The fewest rows render_rows should draw at once, for pictures `width`
// pixels wide: with an outline, so many that the rows it traces again above
// and below are an eighth or less, as far as a thread's scratch allows.
int draw_rows_for(const PictureSettings& p, int width);

// The bytes of picture rows first .. last - 1, one after the other: RGB, or
// RGBA when transparent.  With an outline, the samples up to the outline's
// width above and below the rows are traced too, so that each band of rows
// is drawn on its own, the same as in a picture drawn whole.  The rays that
// find what each sample meets count as tracing in `phases`, the rest as
// shading, when given.
void render_rows(const Scene& s, const Bvh& bvh, const View& view, const PictureSettings& p, int first, int last,
                 uint8_t* out, SharedPhases* phases = nullptr);

}  // namespace vexil::render
