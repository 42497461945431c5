/*
 * Writes a binary PPM: the constructor puts out the text header, then each row goes to the file as
 * packed three-byte pixels. One ok_ flag carries a failure from the header or a row through to
 * finish().
 */
#include "image/ppm.h"

#include <vector>

namespace vexil::image {

namespace {

class PpmWriter final : public RowWriter {
  public:
    PpmWriter(std::FILE* file, Shape shape) : file_(file), shape_(shape) {
        ok_ = std::fprintf(file_, "P6\n%d %d\n255\n", shape.width, shape.height) > 0;
        if (shape.alpha) rgb_.resize(static_cast<size_t>(shape.width) * 3);
    }
    bool write_row(const uint8_t* row) override {
        if (!ok_) return false;
        const size_t w = static_cast<size_t>(shape_.width);
        if (shape_.alpha) {
            // Every fourth byte is dropped: pixel 2 moves from bytes 8-10 to bytes 6-8.
            for (size_t i = 0; i < w; ++i)
                for (int c = 0; c < 3; ++c) rgb_[3 * i + c] = row[4 * i + c];
            row = rgb_.data();
        }
        // fwrite counts whole pixels here, so a short write differs from w.
        return ok_ = std::fwrite(row, 3, w, file_) == w;
    }
    bool finish() override { return ok_ = ok_ && std::fflush(file_) == 0 && !std::ferror(file_); }

  private:
    std::FILE* file_;
    Shape shape_;
    std::vector<uint8_t> rgb_;
    bool ok_ = true;
};

}  // namespace

std::unique_ptr<RowWriter> make_ppm_writer(std::FILE* file, Shape shape) {
    return std::make_unique<PpmWriter>(file, shape);
}

}  // namespace vexil::image
