// The Targa writer behind the row interface: rows arrive top first, so the
// file says it is stored top first, and every program reads it upright.
#include "image/targa.h"

#include "image/targa_rows.h"

namespace vexil::image {

namespace {

class TargaRows final : public RowWriter {
  public:
    TargaRows(std::FILE* file, Shape shape) : file_(file), shape_(shape), out_(file) {
        out_.put_top_first_header(shape.width, shape.height, shape.alpha);
    }
    bool write_row(const uint8_t* row) override {
        if (std::ferror(file_)) return false;
        const int n = shape_.alpha ? 4 : 3;
        for (int i = 0; i < shape_.width; ++i, row += n) {
            const Bgr p{row[2], row[1], row[0]};
            if (shape_.alpha)
                out_.put(p, row[3]);
            else
                out_.put(p);
        }
        return !std::ferror(file_);
    }
    bool finish() override {
        out_.flush();
        return std::fflush(file_) == 0 && !std::ferror(file_);
    }

  private:
    std::FILE* file_;
    Shape shape_;
    TargaWriter out_;
};

}  // namespace

std::unique_ptr<RowWriter> make_targa_writer(std::FILE* file, Shape shape) {
    return std::make_unique<TargaRows>(file, shape);
}

}  // namespace vexil::image
