// Pictures read back with no image library: PPM and Targa byte by byte, PNG
// through zlib and strictly so: every chunk's CRC checked, the image data
// one zlib stream inflated to its very end (its Adler-32 checked) with
// nothing after it, and nothing after IEND.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vexil_render_test {

struct Image {
    int width = 0, height = 0, channels = 0;  // 3: RGB, 4: RGBA
    std::vector<uint8_t> px;                   // rows top first
    uint32_t pixels_per_metre = 0;             // a PNG's pHYs; 0 for none
    std::string error;                         // why the bytes are no picture; empty when they are

    bool ok() const { return error.empty(); }
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * width + x) * channels]; }
};

namespace images_detail {

inline uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

inline Image failed(const std::string& why) {
    Image im;
    im.error = why;
    return im;
}

inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the five PNG row filters of `raw` (a filter byte before each row).
inline bool unfilter(const std::vector<uint8_t>& raw, Image& im) {
    const size_t row = static_cast<size_t>(im.width) * im.channels, bpp = static_cast<size_t>(im.channels);
    im.px.assign(row * im.height, 0);
    for (int y = 0; y < im.height; ++y) {
        const uint8_t filter = raw[y * (row + 1)];
        const uint8_t* in = &raw[y * (row + 1) + 1];
        uint8_t* out = &im.px[y * row];
        const uint8_t* up = y > 0 ? out - row : nullptr;
        for (size_t i = 0; i < row; ++i) {
            const int a = i >= bpp ? out[i - bpp] : 0, b = up ? up[i] : 0, c = up && i >= bpp ? up[i - bpp] : 0;
            int predicted;
            switch (filter) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = paeth(a, b, c); break;
                default: return false;
            }
            out[i] = static_cast<uint8_t>(in[i] + predicted);
        }
    }
    return true;
}

// The image data inflated as one zlib stream that must end exactly where
// the data ends and hold exactly `size` bytes.
inline std::string inflate_all(const std::string& data, size_t size, std::vector<uint8_t>& out) {
    out.assign(size + 1, 0);  // one byte more, to see a stream that holds too much
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return "inflateInit failed";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int ret = inflate(&z, Z_FINISH);
    const size_t got = z.total_out;
    const uInt left = z.avail_in;
    inflateEnd(&z);
    if (ret != Z_STREAM_END) return "the zlib stream does not end (inflate says " + std::to_string(ret) + ")";
    if (left != 0) return std::to_string(left) + " bytes of image data after the end of the zlib stream";
    if (got != size) return "the image data holds " + std::to_string(got) + " bytes, not " + std::to_string(size);
    out.resize(size);
    return "";
}

}  // namespace images_detail

// A PNG of 8-bit RGB or RGBA, not interlaced, read strictly.
inline Image read_png(const std::string& b) {
    using namespace images_detail;
    if (b.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return failed("no PNG signature");
    Image im;
    std::string data;
    size_t at = 8;
    bool header = false, ended = false, idat_over = false;
    while (at < b.size()) {
        if (ended) return failed("bytes after IEND");
        if (b.size() - at < 12) return failed("a chunk cut short");
        const uint32_t length = be32(b, at);
        if (length > b.size() - at - 12) return failed("a chunk longer than the file");
        const std::string type = b.substr(at + 4, 4), body = b.substr(at + 8, length);
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(b.data() + at + 4), length + 4);
        if (crc != be32(b, at + 8 + length)) return failed("the CRC of chunk " + type + " is wrong");
        at += 12 + length;
        if (!header && type != "IHDR") return failed("the first chunk is " + type + ", not IHDR");
        if (type != "IDAT" && !data.empty()) idat_over = true;
        if (type == "IHDR") {
            if (header || length != 13) return failed("a bad IHDR");
            header = true;
            im.width = static_cast<int>(be32(body, 0));
            im.height = static_cast<int>(be32(body, 4));
            const int depth = uint8_t(body[8]), colour = uint8_t(body[9]);
            if (depth != 8 || (colour != 2 && colour != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return failed("not an 8-bit RGB or RGBA picture without interlace");
            im.channels = colour == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            if (idat_over) return failed("IDAT chunks with another chunk between them");
            data += body;
        } else if (type == "pHYs") {
            if (length != 9 || be32(body, 0) != be32(body, 4) || body[8] != 1) return failed("a pHYs not square in metres");
            im.pixels_per_metre = be32(body, 0);
        } else if (type == "IEND") {
            if (length != 0) return failed("IEND with data");
            ended = true;
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            return failed("an unknown critical chunk " + type);
        }
    }
    if (!ended) return failed("no IEND");
    if (data.empty()) return failed("no IDAT");
    std::vector<uint8_t> raw;
    const size_t size = static_cast<size_t>(im.height) * (static_cast<size_t>(im.width) * im.channels + 1);
    const std::string why = inflate_all(data, size, raw);
    if (!why.empty()) return failed(why);
    if (!unfilter(raw, im)) return failed("an unknown row filter");
    return im;
}

// A binary PPM with a maximum of 255, as the writer puts it.
inline Image read_ppm(const std::string& b) {
    Image im;
    int max = 0, used = 0;
    if (std::sscanf(b.c_str(), "P6 %d %d %d%n", &im.width, &im.height, &max, &used) != 3 || max != 255)
        return images_detail::failed("no binary PPM header");
    im.channels = 3;
    const size_t size = static_cast<size_t>(im.width) * im.height * 3;
    if (b.size() != static_cast<size_t>(used) + 1 + size) return images_detail::failed("the PPM's size is wrong");
    im.px.assign(b.begin() + used + 1, b.end());
    return im;
}

// An uncompressed true-colour Targa of 24 or 32 bits, either row order.
inline Image read_targa(const std::string& b) {
    if (b.size() < 18 || b[1] != 0 || b[2] != 2) return images_detail::failed("no uncompressed true-colour Targa");
    Image im;
    im.width = uint8_t(b[12]) | uint8_t(b[13]) << 8;
    im.height = uint8_t(b[14]) | uint8_t(b[15]) << 8;
    const int bits = uint8_t(b[16]), descriptor = uint8_t(b[17]);
    if (bits != 24 && bits != 32) return images_detail::failed("a Targa of " + std::to_string(bits) + " bits");
    if ((descriptor & 0x0f) != (bits == 32 ? 8 : 0)) return images_detail::failed("alpha bits that do not fit the depth");
    im.channels = bits / 8;
    const size_t start = 18 + uint8_t(b[0]), row = static_cast<size_t>(im.width) * im.channels;
    if (b.size() != start + row * im.height) return images_detail::failed("the Targa's size is wrong");
    im.px.resize(row * im.height);
    const bool top_first = descriptor & 0x20;
    for (int y = 0; y < im.height; ++y) {
        const char* in = b.data() + start + row * (top_first ? y : im.height - 1 - y);
        uint8_t* out = &im.px[row * y];
        for (int x = 0; x < im.width; ++x, in += im.channels, out += im.channels) {
            out[0] = uint8_t(in[2]);
            out[1] = uint8_t(in[1]);
            out[2] = uint8_t(in[0]);
            if (im.channels == 4) out[3] = uint8_t(in[3]);
        }
    }
    return im;
}

// Any of the three, told by its first bytes.
inline Image read_picture(const std::string& b) {
    if (b.compare(0, 4, "\x89PNG", 4) == 0) return read_png(b);
    if (b.compare(0, 2, "P6") == 0) return read_ppm(b);
    return read_targa(b);
}

}  // namespace vexil_render_test
