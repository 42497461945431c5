#include "image/targa.h"

#include <cstring>

namespace vexil {

void TargaWriter::put_targa_header(double width, double height) {
    const int w = to_int16(width), h = to_int16(height);
    const unsigned char header[kTargaHeaderSize] = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        static_cast<unsigned char>(w & 0xff), static_cast<unsigned char>((w >> 8) & 0xff),
        static_cast<unsigned char>(h & 0xff), static_cast<unsigned char>((h >> 8) & 0xff),
        24, 0};
    flush();
    std::fwrite(header, 1, sizeof header, file_);
}

void TargaWriter::put_row(const uint8_t* bytes, std::size_t size) {
    if (size == 0) return;  // an empty row may have no bytes at all
    // A long row goes straight to the file, after what is buffered.
    if (used_ + size > sizeof buffer_ || size > sizeof buffer_ / 2) flush();
    if (size > sizeof buffer_ / 2) {
        std::fwrite(bytes, 1, size, file_);
        return;
    }
    std::memcpy(buffer_ + used_, bytes, size);
    used_ += size;
}

void TargaWriter::flush() {
    if (used_ > 0) std::fwrite(buffer_, 1, used_, file_);
    used_ = 0;
}

}  // namespace vexil
