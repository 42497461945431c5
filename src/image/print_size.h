// The print size of a picture: its pixel width for a printed width at a
// resolution, and that resolution as PNG stores it.
#pragma once

#include <cstdint>

namespace vexil::image {

// The pixel width of a picture printed `width` wide at `dpi`
// dots per inch, rounded to the nearest pixel, halves away from zero:
// 8.5 cm at 300 dpi is 1003.94 px, so 1004.  Refused (std::invalid_argument)
// unless width is finite and positive, dpi is in [1, kMaxDpi] and the result
// is at least 1 and at most kMaxPrintPixels.
enum class LengthUnit { centimetre, inch };

inline constexpr long kMaxDpi = 1000000;
inline constexpr long kMaxPrintPixels = 1L << 30;

long print_pixels(double width, LengthUnit unit, long dpi);

// The resolution of the PNG pHYs chunk, in pixels per metre:
// round(dpi / 0.0254), computed exactly as dpi * 10000 / 254 (no integer dpi
// falls on a half).  300 dpi is 11811.
uint32_t pixels_per_metre(long dpi);

}  // namespace vexil::image
