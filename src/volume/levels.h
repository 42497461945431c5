// The level of a grid that encloses a share of its integral.
#pragma once

#include "volume/grid.h"

namespace vexil::volume {

// The level L for which the points with |f| >= L hold `share` (0 < share <
// 1) of the sum of |f| over all points, or of f^2 when `squared` (an
// orbital's probability); the points are of equal volume.  0 for a grid
// that is zero everywhere.
double enclosing_level(const Grid& g, double share, bool squared);

// The share of the sum that the points with |f| >= level hold.
double enclosed_share(const Grid& g, double level, bool squared);

}  // namespace vexil::volume
