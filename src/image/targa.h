// The uncompressed Targa writer: an 18-byte header, then one pixel after
// another as blue, green, red (and alpha, in 32-bit pictures); the classic
// picture is 24-bit and stored bottom row first, the modern one top row
// first (put_top_first_header).
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/color.h"

namespace vexil {

inline constexpr int kTargaHeaderSize = 18;

// The three bytes of a pixel, blue first.
struct Bgr {
    uint8_t b, g, r;
};

// One colour channel as a byte: x 255, truncated, capped at 255; below 0 or
// not a number gives 0.  The classic pictures are made with this truncation;
// the modern ones round (render/pipeline/picture.cpp).
inline uint8_t channel_byte(double c) {
    double v = c * 255;
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(static_cast<int>(v));
}

inline Bgr pixel_bytes(Color c) { return {channel_byte(c.b), channel_byte(c.g), channel_byte(c.r)}; }

// Buffered byte output to the image stream.
class TargaWriter {
  public:
    explicit TargaWriter(std::FILE* file) : file_(file) {}
    ~TargaWriter() { flush(); }
    TargaWriter(const TargaWriter&) = delete;
    TargaWriter& operator=(const TargaWriter&) = delete;

    void put_targa_header(double width, double height);
    // The header of a picture stored top row first, 24-bit or, with alpha,
    // 32-bit with 8 alpha bits.
    void put_top_first_header(int width, int height, bool alpha);
    void write_zeb_file(Color c) { put(pixel_bytes(c)); }
    void put(Bgr p) {
        if (used_ + 3 > sizeof buffer_) flush();
        buffer_[used_++] = p.b;
        buffer_[used_++] = p.g;
        buffer_[used_++] = p.r;
    }
    // A whole row of pixel bytes at once.
    void put_row(const uint8_t* bytes, std::size_t size);
    void put(Bgr p, uint8_t alpha) {
        if (used_ + 4 > sizeof buffer_) flush();
        buffer_[used_++] = p.b;
        buffer_[used_++] = p.g;
        buffer_[used_++] = p.r;
        buffer_[used_++] = alpha;
    }
    void flush();

  private:
    std::FILE* file_;
    unsigned char buffer_[1 << 16];
    std::size_t used_ = 0;
};

}  // namespace vexil
