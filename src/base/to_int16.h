// A double as a 16-bit integer, defined for every double.
#pragma once

#include <cstdint>

namespace vexil {

// A double truncated toward zero into a 16-bit integer, saturating outside
// the range and giving 0 for NaN, so that no conversion is undefined.
inline int16_t to_int16(double v) {
    if (!(v == v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(static_cast<int>(v));
}

}  // namespace vexil
