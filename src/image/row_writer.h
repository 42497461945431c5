// Pictures written one row at a time, top row first, so that no writer
// needs the whole picture in memory.  A row is width pixels of 8-bit red,
// green, blue and, when the picture has alpha, alpha.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace vexil::image {

enum class Format { png, targa, ppm };

struct Shape {
    int width = 0, height = 0;
    bool alpha = false;  // rows carry a fourth byte per pixel
};

class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // False once a write failed; later calls do nothing.
    virtual bool write_row(const uint8_t* row) = 0;
    // Writes what is left after the last row; false when any write failed.
    virtual bool finish() = 0;
};

// The writer of `format` on `file`, its header already written.  The PPM
// writer drops alpha (the caller composes over the background first).
std::unique_ptr<RowWriter> make_row_writer(Format format, std::FILE* file, Shape shape);

}  // namespace vexil::image
