/*
 * Picks the concrete row writer for a format and returns it behind the common interface.
 */
#include "image/row_writer.h"

#include "image/png.h"
#include "image/ppm.h"
#include "image/targa_rows.h"

namespace vexil::image {

std::unique_ptr<RowWriter> make_row_writer(Format format, std::FILE* file, Shape shape) {
    switch (format) {
        case Format::png: return make_png_writer(file, shape);
        case Format::ppm: return make_ppm_writer(file, shape);
        case Format::targa: return make_targa_writer(file, shape);
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

}  // namespace vexil::image
