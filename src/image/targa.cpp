#include "image/targa.h"

#include <cstring>

#include "base/to_int16.h"

namespace vexil {

namespace {

void write_header(std::FILE* file, int w, int h, unsigned char bits, unsigned char descriptor) {
    const unsigned char header[kTargaHeaderSize] = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        static_cast<unsigned char>(w & 0xff), static_cast<unsigned char>((w >> 8) & 0xff),
        static_cast<unsigned char>(h & 0xff), static_cast<unsigned char>((h >> 8) & 0xff),
        bits, descriptor};
    std::fwrite(header, 1, sizeof header, file);
}

}  // namespace

void TargaWriter::put_targa_header(double width, double height) {
    flush();
    write_header(file_, to_int16(width), to_int16(height), 24, 0);
}

void TargaWriter::put_top_first_header(int width, int height, bool alpha) {
    flush();
    // Descriptor bit 5: the first row stored is the top one; the low bits
    // count the alpha bits of a pixel.
    write_header(file_, width, height, alpha ? 32 : 24, alpha ? 0x28 : 0x20);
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
