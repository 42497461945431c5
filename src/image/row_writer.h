// Pictures written one row at a time, top row first, so that no writer
// needs the whole picture in memory.  A row is width pixels of 8-bit red,
// green, blue and, when the picture has alpha, alpha.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace vexil::image {

enum class Format { png, targa, ppm };

struct Shape {
    int width = 0, height = 0;
    bool alpha = false;  // rows carry a fourth byte per pixel
    uint32_t pixels_per_metre = 0;  // print resolution, for formats that keep one; 0: none
};

// A band of consecutive rows encoded on its own, ready to be written.
struct EncodedBand {
    std::vector<uint8_t> bytes;
    uint32_t checksum = 0;  // of the band's raw data, for formats that keep one
    size_t raw_size = 0;
};

class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // False once a write failed; later calls do nothing.
    virtual bool write_row(const uint8_t* row) = 0;
    // Writes what is left after the last row; false when any write failed.
    virtual bool finish() = 0;

    // A writer that compresses can encode bands of rows independently, on
    // the threads that rendered them, so that the ordered writing only
    // copies bytes.  The encoding depends on the rows alone, never on the
    // thread that did it.  Then rows go through write_band, not write_row.
    virtual bool encodes_bands() const { return false; }
    // Thread-safe.  `last`: the band ends the picture.
    virtual EncodedBand encode_band(const uint8_t* rows, int count, bool last) const {
        (void)rows, (void)count, (void)last;
        return {};
    }
    virtual bool write_band(const EncodedBand& band) {
        (void)band;
        return false;
    }
};

// The writer of `format` on `file`, its header already written.  The PPM
// writer drops alpha (the caller composes over the background first).
std::unique_ptr<RowWriter> make_row_writer(Format format, std::FILE* file, Shape shape);

}  // namespace vexil::image
