/*
 * Reads binary values from a stream while keeping count of the position. The XDR readers and
 * skip() all go through the raw bytes(), which advances offset_ by what was read, and go_to() sets
 * it after a seek, so fail() can name the byte.
 */
#include "molecule/binary.h"

#include <algorithm>
#include <cerrno>

namespace vexil::molecule {

void BinaryInput::fail(const std::string& what) const {
    throw InputError(name_, 0, "at byte " + std::to_string(offset_) + ": " + what);
}

bool BinaryInput::at_end() {
    const auto c = in_.peek();
    if (c != std::istream::traits_type::eof()) return false;
    if (in_.bad()) fail(std::string("cannot read: ") + std::strerror(errno ? errno : EIO));
    // Peeking at the end sets eofbit, which would make later reads fail.
    in_.clear();
    return true;
}

void BinaryInput::bytes(void* into, std::size_t n, const char* what) {
    in_.read(static_cast<char*>(into), static_cast<std::streamsize>(n));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (got != n) {
        if (in_.bad()) fail(std::string("cannot read: ") + std::strerror(errno ? errno : EIO));
        // Counts the partial read first: a 4-byte word at byte 100 with 2 bytes left is reported
        // at byte 102.
        offset_ += got;
        fail(std::string("the file ends inside ") + what);
    }
    offset_ += n;
}

void BinaryInput::bytes(std::vector<unsigned char>& into, std::size_t n, const char* what) {
    constexpr std::size_t kPiece = std::size_t(1) << 24;
    into.clear();
    while (into.size() < n) {
        // A false length of 1 GiB in a short file fails within the first 16 MiB piece.
        const std::size_t at = into.size(), part = std::min(n - at, kPiece);
        into.resize(at + part);
        bytes(into.data() + at, part, what);
    }
}

void BinaryInput::go_to(uint64_t offset) {
    // A seek does nothing while failbit is set, as it is after a short read.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    if (!in_) fail(std::string("cannot go back to byte ") + std::to_string(offset));
    offset_ = offset;
}

void BinaryInput::skip(std::size_t n, const char* what) {
    char scratch[4096];
    while (n > 0) {
        const std::size_t part = n < sizeof scratch ? n : sizeof scratch;
        bytes(scratch, part, what);
        n -= part;
    }
}

int32_t BinaryInput::xdr_int(const char* what) {
    unsigned char b[4];
    bytes(b, 4, what);
    return static_cast<int32_t>(load_u32(b, true));
}

float BinaryInput::xdr_float(const char* what) {
    unsigned char b[4];
    bytes(b, 4, what);
    return load_f32(b, true);
}

double BinaryInput::xdr_double(const char* what) {
    unsigned char b[8];
    bytes(b, 8, what);
    return load_f64(b, true);
}

}  // namespace vexil::molecule
