// Checks on numbers read from the input files: a value that would not fit
// its 16-bit field, or one that is not finite, ends the run with a message.
#pragma once

#include <cmath>
#include <initializer_list>

namespace vexil {

inline bool fits_int16(long v) { return v >= -32768 && v <= 32767; }

inline bool all_finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace vexil
