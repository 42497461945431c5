// Screen-quadrant culling: the picture is cut into four quadrants by the
// vertical and horizontal lines through the viewer; every atom and bond is
// flagged with the quadrants it can reach, every pixel with the quadrants it
// lies in, and an object is only tested by the rays of a pixel it shares a
// quadrant with.
#pragma once

#include "cull/candidates.h"
#include "scene/types.h"

namespace vexil {

struct QuadScratch {
    Quads ray_quads{};  // the pixel being traced
    Quads quad{};       // the object about to be tested
    int16_t pixel_x = 0, pixel_y = 0;
    int pattern = 4;         // the pixel's quadrant pattern (see pixel_pattern)
    ObjectSet candidates;    // what the pixel's primary ray can meet
    int run_end = 0;         // the row's pixels up to this column share them
};

extern QuadScratch quads;

void get_bounds();
void fill_sphere_quads();
void fill_bound_quads();
void get_ray_quads(int16_t x, int16_t y);
int16_t check_quad_trace();

// The flags of a circle of radius r around (cx, cy) on the screen.
Quads quads_of(double cx, double cy, double r);

}  // namespace vexil
