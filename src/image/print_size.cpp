/*
 * Turns a print width and a resolution into a pixel count, and a resolution into pixels per metre,
 * throwing std::invalid_argument for values out of range.
 */
#include "image/print_size.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vexil::image {

long print_pixels(double width, LengthUnit unit, long dpi) {
    // The negated comparison also catches NaN, which compares false with everything.
    if (!(width > 0.0) || !std::isfinite(width)) throw std::invalid_argument("the print width must be a positive number");
    if (dpi < 1 || dpi > kMaxDpi)
        throw std::invalid_argument("the resolution must be from 1 to " + std::to_string(kMaxDpi) + " dpi");
    double exact = unit == LengthUnit::inch ? width * static_cast<double>(dpi)
                                             : width * static_cast<double>(dpi) / 2.54;
    double pixels = std::round(exact);
    if (pixels < 1.0) throw std::invalid_argument("the print width is less than one pixel at this resolution");
    // Checked while still a double, so the cast below cannot overflow.
    if (pixels > static_cast<double>(kMaxPrintPixels))
        throw std::invalid_argument("the print width is more than " + std::to_string(kMaxPrintPixels) + " pixels");
    return static_cast<long>(pixels);
}

uint32_t pixels_per_metre(long dpi) {
    if (dpi < 1 || dpi > kMaxDpi)
        throw std::invalid_argument("the resolution must be from 1 to " + std::to_string(kMaxDpi) + " dpi");
    long long dpi_10000 = static_cast<long long>(dpi) * 10000;  // dpi / 0.0254 = dpi * 10000 / 254
    // Adding half the divisor rounds to nearest: 72 dpi gives 720127 / 254 = 2835, where plain
    // division would give 2834.
    return static_cast<uint32_t>((dpi_10000 + 127) / 254);
}

}  // namespace vexil::image
