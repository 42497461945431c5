// The project's one colour type: red, green and blue, 0 to 1 in a picture
// (lighting sums may pass 1 before they are turned into bytes).
#pragma once

#include <cstdint>

namespace vexil {

struct Color {
    double r = 0.0, g = 0.0, b = 0.0;
};

// A channel of 0 to 1 as a byte of a picture: rounded, and clamped (NaN is 0).
inline uint8_t to_byte(double c) {
    if (!(c > 0.0)) return 0;
    if (c >= 1.0) return 255;
    return static_cast<uint8_t>(static_cast<int>(c * 255.0 + 0.5));
}

}  // namespace vexil
