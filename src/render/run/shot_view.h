// How a picture is framed, apart from what it shows: kept from one picture
// to frame another exactly as it was (the module's camera=), so that a loop
// over a trajectory's frames keeps one view.
#pragma once

#include <cmath>

#include "base/rotation.h"
#include "base/vec.h"
#include "render/scene/camera.h"

namespace vexil::render {

struct ShotView {
    Rotation turn;
    Vec centre{};  // the scene is moved by -centre
    View view;
    int width = 0, height = 0;  // the picture's
    // The turned balls' box and the z of the farthest ball's front, before
    // centring: the looks (fog, the light's size) scale by them.
    Vec lo{}, hi{};
    double back_front_z = 0.0;
};

}  // namespace vexil::render
