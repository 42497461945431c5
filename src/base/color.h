// The project's one colour type: red, green and blue, 0 to 1 in a picture
// (lighting sums may pass 1 before they are turned into bytes).
#pragma once

namespace vexil {

struct Color {
    double r = 0.0, g = 0.0, b = 0.0;
};

}  // namespace vexil
