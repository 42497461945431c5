// GROMACS's compressed trajectory, read from the published format.  Each
// frame: magic 1995, atom count, step, time, the box (9 floats, nm), the
// atom count again, then - for more than 9 atoms - the precision, the
// smallest and largest integer coordinates, the starting size of the small
// differences and a bit stream.  The stream holds each atom as three
// integers (coordinate x precision, less the smallest), either packed into
// one number of mixed radix or, when a range is too wide for that, as plain
// bit fields; a flag then says whether a run of atoms follows, each one
// written as a small difference from the atom before in a radix taken from
// the table below, whose index the stream moves by one step at a time.
// The first atom of a run and the atom before it are stored swapped (it
// compresses water better).  Coordinates come out as the writer's floats:
// integer x (1 / precision), in single precision.
#include <algorithm>
#include <cmath>

#include "molecule/binary.h"
#include "molecule/positions.h"

namespace vexil::molecule {

namespace {

// The radix of the small differences by index: about 2^(i/3), the largest
// whose cube fits in i bits, as the format fixes them.
constexpr int kMagicInts[] = {
    0,       0,       0,       0,       0,       0,        0,        0,        0,        8,        10,
    12,      16,      20,      25,      32,      40,       50,       64,       80,       101,      128,
    161,     203,     256,     322,     406,     512,      645,      812,      1024,     1290,     1625,
    2048,    2580,    3250,    4096,    5060,    6501,     8192,     10321,    13003,    16384,    20642,
    26007,   32768,   41285,   52015,   65536,   82570,    104031,   131072,   165140,   208063,   262144,
    330280,  416127,  524287,  660561,  832255,  1048576,  1321122,  1664510,  2097152,  2642245,  3329021,
    4194304, 5284491, 6658042, 8388607, 10568983, 13316085, 16777216};
constexpr int kFirstIndex = 9;
constexpr int kIndexCount = sizeof kMagicInts / sizeof kMagicInts[0];
constexpr int kMagic = 1995;
constexpr double kAngstromsPerNm = 10.0;

// The bit stream, most significant bit first.
class Bits {
  public:
    Bits(const unsigned char* data, std::size_t size, const BinaryInput& in) : data_(data), size_(size), in_(in) {}

    uint32_t take(int n) {  // 0 < n <= 32
        while (have_ < n) {
            if (at_ == size_) in_.fail("the compressed coordinates end early");
            acc_ = acc_ << 8 | data_[at_++];
            have_ += 8;
        }
        have_ -= n;
        return static_cast<uint32_t>((acc_ >> have_) & ((uint64_t(1) << n) - 1));
    }

    // Three integers packed as one number of `bits` bits: bytes, least
    // significant first, the last one partial; x = (n0 s1 + n1) s2 + n2.
    void numbers(int bits, const uint32_t sizes[3], int64_t out[3]) {
        if (bits <= 64) {
            uint64_t v = 0;
            int shift = 0;
            for (; bits > 8; bits -= 8, shift += 8) v |= uint64_t(take(8)) << shift;
            if (bits > 0) v |= uint64_t(take(bits)) << shift;
            out[2] = static_cast<int64_t>(v % sizes[2]);
            v /= sizes[2];
            out[1] = static_cast<int64_t>(v % sizes[1]);
            out[0] = static_cast<int64_t>(static_cast<uint32_t>(v / sizes[1]));
            return;
        }
        unsigned __int128 v = 0;
        int shift = 0;
        for (; bits > 8; bits -= 8, shift += 8) v |= static_cast<unsigned __int128>(take(8)) << shift;
        if (bits > 0) v |= static_cast<unsigned __int128>(take(bits)) << shift;
        out[2] = static_cast<int64_t>(v % sizes[2]);
        v /= sizes[2];
        out[1] = static_cast<int64_t>(v % sizes[1]);
        out[0] = static_cast<int64_t>(static_cast<uint32_t>(v / sizes[1]));
    }

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    uint64_t acc_ = 0;
    int have_ = 0;
    const BinaryInput& in_;
};

// Bits needed for numbers below `size`.
int bits_of(uint32_t size) {
    int n = 0;
    while (n < 32 && (uint64_t(1) << n) <= size) ++n;
    return n;
}

// Bits needed for the numbers below s0 s1 s2.
int bits_of_product(const uint32_t s[3]) {
    const unsigned __int128 p = static_cast<unsigned __int128>(s[0]) * s[1] * s[2];
    int n = 0;
    while (n < 128 && (static_cast<unsigned __int128>(1) << n) <= p) ++n;
    return n;
}

class XtcSource : public PositionSource {
  public:
    XtcSource(std::istream& in, const std::string& name) : in_(in, name) {}

    bool next(Positions* out) override {
        if (in_.at_end()) return false;
        const std::string frame = "frame " + std::to_string(frames_);
        const int32_t magic = in_.xdr_int("a frame's header");
        if (magic != kMagic)
            in_.fail(frame + " does not start with the XTC magic number 1995 (found " + std::to_string(magic) + ")");
        const int32_t atoms = in_.xdr_int("a frame's header");
        if (atoms < 0) in_.fail(frame + ": negative atom count");
        in_.xdr_int("a frame's header");  // step
        in_.xdr_float("a frame's header");  // time
        double box[9];
        for (double& v : box) v = static_cast<double>(in_.xdr_float("the box")) * kAngstromsPerNm;
        const int32_t again = in_.xdr_int("the coordinates' header");
        if (again != atoms)
            in_.fail(frame + ": the atom count is given as " + std::to_string(atoms) + " and as " +
                     std::to_string(again));
        if (out) out->cell = simulation_box(box);
        if (atoms <= 9) {
            if (out) out->xyz.resize(3 * static_cast<std::size_t>(atoms));
            for (int32_t i = 0; i < 3 * atoms; ++i) {
                const float v = in_.xdr_float("the coordinates");
                if (out) out->xyz[i] = static_cast<double>(v) * kAngstromsPerNm;
            }
        } else {
            compressed(atoms, out, frame);
        }
        ++frames_;
        return true;
    }

    std::optional<LinePlace> place() override { return LinePlace{static_cast<std::int64_t>(in_.offset()), 0}; }
    void go_to(const LinePlace& at, long frame) override {
        in_.go_to(static_cast<std::uint64_t>(at.byte));
        frames_ = frame;
    }

  private:
    void compressed(int32_t atoms, Positions* out, const std::string& frame) {
        const float precision = in_.xdr_float("the precision");
        int32_t lo[3], hi[3];
        for (int32_t& v : lo) v = in_.xdr_int("the coordinates' range");
        for (int32_t& v : hi) v = in_.xdr_int("the coordinates' range");
        int smallidx = in_.xdr_int("the coordinates' header");
        const int32_t count = in_.xdr_int("the coordinates' header");
        if (!(precision > 0) || !std::isfinite(precision)) in_.fail(frame + ": the precision is not a positive number");
        if (count < 0) in_.fail(frame + ": negative length of the compressed coordinates");
        // Every atom takes at least one bit.
        if (static_cast<int64_t>(atoms) > int64_t(count) * 8)
            in_.fail(frame + ": " + std::to_string(count) + " bytes cannot hold " + std::to_string(atoms) + " atoms");
        in_.bytes(data_, (static_cast<std::size_t>(count) + 3) & ~std::size_t(3), "the compressed coordinates");
        if (!out) return;
        // Room for the atoms once the file has shown the bytes that hold them.
        out->xyz.resize(3 * static_cast<std::size_t>(atoms));

        uint32_t sizes[3];
        for (int k = 0; k < 3; ++k) {
            const int64_t size = int64_t(hi[k]) - lo[k] + 1;
            if (size <= 0 || size > 0xffffffffLL) in_.fail(frame + ": the coordinates' range is empty or too wide");
            sizes[k] = static_cast<uint32_t>(size);
        }
        const bool wide = (sizes[0] | sizes[1] | sizes[2]) > 0xffffff;
        const int bits = wide ? 0 : bits_of_product(sizes);
        const int field_bits[3] = {bits_of(sizes[0]), bits_of(sizes[1]), bits_of(sizes[2])};
        auto check_index = [&] {
            if (smallidx < kFirstIndex || smallidx >= kIndexCount)
                in_.fail(frame + ": the size of the small differences leaves its table");
        };
        check_index();

        const float scale = static_cast<float>(1.0 / static_cast<double>(precision));
        double* xyz = out->xyz.data();
        auto put = [&](const int64_t c[3]) {
            for (int k = 0; k < 3; ++k)
                *xyz++ = static_cast<double>(static_cast<float>(c[k]) * scale) * kAngstromsPerNm;
        };
        Bits in(data_.data(), static_cast<std::size_t>(count), in_);
        int run = 0;
        int32_t i = 0;
        while (i < atoms) {
            int64_t c[3];
            if (wide) {
                for (int k = 0; k < 3; ++k) c[k] = in.take(field_bits[k]);
            } else {
                in.numbers(bits, sizes, c);
            }
            for (int k = 0; k < 3; ++k) c[k] += lo[k];
            ++i;
            int64_t prev[3] = {c[0], c[1], c[2]};
            int smaller = 0;
            if (in.take(1)) {
                run = static_cast<int>(in.take(5));
                smaller = run % 3;
                run -= smaller;
                --smaller;
            }
            if (run > 0) {
                if (i + run / 3 > atoms) in_.fail(frame + ": a run of atoms goes past the atom count");
                const uint32_t radix = static_cast<uint32_t>(kMagicInts[smallidx]);
                const uint32_t small_sizes[3] = {radix, radix, radix};
                const int64_t half = radix / 2;
                for (int k = 0; k < run; k += 3) {
                    int64_t s[3];
                    in.numbers(smallidx, small_sizes, s);
                    ++i;
                    for (int d = 0; d < 3; ++d) s[d] += prev[d] - half;
                    if (k == 0) {
                        // Stored swapped with the atom before it.
                        std::swap(s[0], prev[0]);
                        std::swap(s[1], prev[1]);
                        std::swap(s[2], prev[2]);
                        put(prev);
                    } else {
                        std::copy(s, s + 3, prev);
                    }
                    put(s);
                }
            } else {
                put(c);
            }
            smallidx += smaller;
            check_index();
        }
    }

    BinaryInput in_;
    std::vector<unsigned char> data_;
    long frames_ = 0;
};

}  // namespace

std::unique_ptr<PositionSource> xtc_positions(std::istream& in, const std::string& name) {
    return std::make_unique<XtcSource>(in, name);
}

}  // namespace vexil::molecule
