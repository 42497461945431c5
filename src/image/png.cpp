#include "image/png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace vexil::image {

namespace {

// libpng's own messages are not printed: a failed write ends the picture
// and the caller says why, in its own words.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// libpng writes the signature, the header and the chunks; the image data is
// deflated band by band on the rendering threads: each band a raw deflate
// stream of its own that ends on a byte boundary (a sync flush), so that the
// bands laid end to end behind one zlib header are one valid stream, and the
// Adler-32 checksums of the bands combine into the stream's.
class PngWriter final : public RowWriter {
  public:
    PngWriter(std::FILE* file, Shape shape) : file_(file), shape_(shape) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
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
        if (shape.pixels_per_metre > 0)
            png_set_pHYs(png_, info_, shape.pixels_per_metre, shape.pixels_per_metre, PNG_RESOLUTION_METER);
        png_write_info(png_, info_);
    }
    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

    bool encodes_bands() const override { return true; }

    EncodedBand encode_band(const uint8_t* rows, int count, bool last) const override {
        const size_t row_bytes = static_cast<size_t>(shape_.width) * channels();
        // Each row: the filter byte (1, "Sub") and each byte less the same
        // channel of the pixel before.
        std::vector<uint8_t> raw(count * (row_bytes + 1));
        const int bpp = channels();
        for (int y = 0; y < count; ++y) {
            const uint8_t* in = rows + y * row_bytes;
            uint8_t* out = raw.data() + y * (row_bytes + 1);
            out[0] = 1;
            for (size_t i = 0; i < row_bytes; ++i)
                out[1 + i] = static_cast<uint8_t>(in[i] - (i >= static_cast<size_t>(bpp) ? in[i - bpp] : 0));
        }
        EncodedBand band;
        band.raw_size = raw.size();
        band.checksum = static_cast<uint32_t>(adler32(1L, raw.data(), static_cast<uInt>(raw.size())));
        z_stream z{};
        deflateInit2(&z, kPngCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        band.bytes.resize(deflateBound(&z, raw.size()) + 16);
        z.next_in = raw.data();
        z.avail_in = static_cast<uInt>(raw.size());
        z.next_out = band.bytes.data();
        z.avail_out = static_cast<uInt>(band.bytes.size());
        deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        band.bytes.resize(band.bytes.size() - z.avail_out);
        deflateEnd(&z);
        return band;
    }

    bool write_band(const EncodedBand& band) override {
        if (!ok_) return false;
        if (setjmp(png_jmpbuf(png_))) return ok_ = false;
        std::vector<uint8_t> data;
        if (!started_) {
            // The zlib header: deflate, 32 KiB window, fastest compression.
            data = {0x78, 0x01};
            started_ = true;
        }
        data.insert(data.end(), band.bytes.begin(), band.bytes.end());
        adler_ = adler32_combine(adler_, band.checksum, static_cast<z_off_t>(band.raw_size));
        png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IDAT"), data.data(), data.size());
        return ok_ = !std::ferror(file_);
    }

    // Rows one at a time (a picture not rendered in bands): each is a band.
    bool write_row(const uint8_t* row) override {
        ++rows_;
        return write_band(encode_band(row, 1, rows_ == shape_.height));
    }

    bool finish() override {
        if (!ok_) return false;
        if (setjmp(png_jmpbuf(png_))) return ok_ = false;
        const uint8_t tail[4] = {static_cast<uint8_t>(adler_ >> 24), static_cast<uint8_t>(adler_ >> 16),
                                 static_cast<uint8_t>(adler_ >> 8), static_cast<uint8_t>(adler_)};
        png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IDAT"), tail, sizeof tail);
        png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        return ok_ = std::fflush(file_) == 0 && !std::ferror(file_);
    }

  private:
    int channels() const { return shape_.alpha ? 4 : 3; }

    std::FILE* file_;
    Shape shape_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool ok_ = true;
    bool started_ = false;
    uLong adler_ = 1;
    int rows_ = 0;
};

}  // namespace

std::unique_ptr<RowWriter> make_png_writer(std::FILE* file, Shape shape) {
    return std::make_unique<PngWriter>(file, shape);
}

}  // namespace vexil::image
