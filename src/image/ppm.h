// Binary PPM (P6): a short text header, then red, green, blue per pixel.
#pragma once

#include <memory>

#include "image/row_writer.h"

namespace vexil::image {

std::unique_ptr<RowWriter> make_ppm_writer(std::FILE* file, Shape shape);

}  // namespace vexil::image
