// Targa files of the modern front end: top row first, 24-bit or 32-bit.
#pragma once

#include <memory>

#include "image/row_writer.h"

namespace vexil::image {

std::unique_ptr<RowWriter> make_targa_writer(std::FILE* file, Shape shape);

}  // namespace vexil::image
