#include "image/png.h"

#include <png.h>

#include <csetjmp>

namespace vexil::image {

namespace {

class PngWriter final : public RowWriter {
  public:
    PngWriter(std::FILE* file, Shape shape) : file_(file), shape_(shape) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) {
            ok_ = false;
            return;
        }
        if (setjmp(png_jmpbuf(png_))) {
            ok_ = false;
            return;
        }
        png_init_io(png_, file_);
        png_set_IHDR(png_, info_, shape.width, shape.height, 8,
                     shape.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png_, kPngCompressionLevel);
        // One cheap filter instead of trying all five on every row.
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(png_, info_);
    }
    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

    bool write_row(const uint8_t* row) override {
        if (!ok_) return false;
        if (setjmp(png_jmpbuf(png_))) return ok_ = false;
        png_write_row(png_, const_cast<png_bytep>(row));
        return ok_ = !std::ferror(file_);
    }
    bool finish() override {
        if (!ok_) return false;
        if (setjmp(png_jmpbuf(png_))) return ok_ = false;
        png_write_end(png_, nullptr);
        return ok_ = std::fflush(file_) == 0 && !std::ferror(file_);
    }

  private:
    std::FILE* file_;
    Shape shape_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool ok_ = true;
};

}  // namespace

std::unique_ptr<RowWriter> make_png_writer(std::FILE* file, Shape shape) {
    return std::make_unique<PngWriter>(file, shape);
}

}  // namespace vexil::image
