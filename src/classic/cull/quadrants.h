// Screen-quadrant culling: the picture is cut into four quadrants by the
// vertical and horizontal lines through the viewer; every atom and bond is
// flagged with the quadrants it can reach, every pixel with the quadrants it
// lies in (see pixel_pattern), and an object is only tested by the rays of a
// pixel it shares a quadrant with.  Part of scene preparation.
#pragma once

#include "classic/scene/types.h"

namespace vexil {

void get_bounds();
void fill_sphere_quads();
void fill_bound_quads();

// The flags of a circle of radius r around (cx, cy) on the screen.
Quads quads_of(const Point& viewer, double cx, double cy, double r);

}  // namespace vexil
