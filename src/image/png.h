// PNG through libpng: 8-bit RGB or RGBA, its image data deflated in bands
// on the rendering threads.
#pragma once

#include <memory>

#include "image/row_writer.h"

namespace vexil::image {

// Fast deflate settings: a rendered picture is mostly flat colour, where
// the lowest levels compress almost as well as the highest.
inline constexpr int kPngCompressionLevel = 1;

std::unique_ptr<RowWriter> make_png_writer(std::FILE* file, Shape shape);

}  // namespace vexil::image
