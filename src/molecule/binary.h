// Binary records read from a stream: big-endian XDR words (GROMACS files)
// and Fortran records of either byte order (DCD).  A short read is bad
// input that names the file and the byte where it ended.
#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "molecule/read.h"

namespace vexil::molecule {

class BinaryInput {
  public:
    BinaryInput(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}

    // False at a clean end of the input (no byte left); a partial read
    // throws.
    bool at_end();
    // Exactly `n` bytes, else InputError saying what was being read.
    void bytes(void* into, std::size_t n, const char* what);
    // Exactly `n` bytes into `into` (resized), read in pieces so that a
    // length a bad file claims costs no more memory than the file has.
    void bytes(std::vector<unsigned char>& into, std::size_t n, const char* what);
    // Skips n bytes (by seeking where the stream can).
    void skip(std::size_t n, const char* what);

    // XDR: big-endian 32-bit words, and doubles of two words.
    int32_t xdr_int(const char* what);
    uint32_t xdr_uint(const char* what) { return static_cast<uint32_t>(xdr_int(what)); }
    float xdr_float(const char* what);
    double xdr_double(const char* what);

    uint64_t offset() const { return offset_; }
    // Reads on from byte `offset` of a stream that can seek.
    void go_to(uint64_t offset);
    const std::string& name() const { return name_; }
    [[noreturn]] void fail(const std::string& what) const;

  private:
    std::istream& in_;
    std::string name_;
    uint64_t offset_ = 0;
};

// A 32-bit word from bytes in memory, big-endian or in the other order.
inline uint32_t load_u32(const unsigned char* p, bool big) {
    return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
inline float load_f32(const unsigned char* p, bool big) {
    const uint32_t u = load_u32(p, big);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double load_f64(const unsigned char* p, bool big) {
    const uint64_t hi = load_u32(p + (big ? 0 : 4), big), lo = load_u32(p + (big ? 4 : 0), big);
    const uint64_t u = hi << 32 | lo;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

}  // namespace vexil::molecule
