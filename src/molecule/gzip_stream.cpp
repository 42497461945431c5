#include "molecule/gzip_stream.h"

#include <zlib.h>

#include <ios>
#include <new>

#include "molecule/read.h"

namespace vexil::molecule {

namespace {

constexpr std::size_t kInBytes = 1 << 18;
constexpr std::size_t kOutBytes = 1 << 20;

}  // namespace

bool gzip_magic(std::string_view head) {
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
           static_cast<unsigned char>(head[1]) == 0x8b;
}

struct GzipBuffer::State {
    z_stream z{};
    bool member_done = false;  // the last member's end was met
    bool finished = false;     // no more data: the end of the source, or what follows is not gzip
    long long read = 0;        // compressed bytes taken from the source
};

GzipBuffer::GzipBuffer(std::streambuf* source, std::string name)
    : source_(source), name_(std::move(name)), z_(std::make_unique<State>()), in_(kInBytes, '\0'), out_(kOutBytes, '\0') {
    // 16 + window bits: gzip headers and trailers only, their CRC checked.
    if (inflateInit2(&z_->z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    setg(out_.data(), out_.data(), out_.data());
}

GzipBuffer::~GzipBuffer() { inflateEnd(&z_->z); }

void GzipBuffer::fail(const std::string& what) const { throw InputError(name_, 0, what); }

bool GzipBuffer::restart() {
    if (source_->pubseekpos(0, std::ios_base::in) != std::streampos(0)) return false;
    inflateReset(&z_->z);
    z_->z.avail_in = 0;
    z_->member_done = z_->finished = false;
    z_->read = 0;
    started_ = false;
    setg(out_.data(), out_.data(), out_.data());
    return true;
}

GzipBuffer::int_type GzipBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    z_stream& z = z_->z;
    while (!z_->finished) {
        if (z.avail_in == 0) {
            std::streamsize got = 0;
            try {
                got = source_->sgetn(in_.data(), static_cast<std::streamsize>(in_.size()));
            } catch (const std::ios_base::failure&) {
                fail("cannot read the compressed file");
            }
            if (got <= 0) {
                if (z_->read == 0) fail("not gzip data: the file is empty");
                if (!z_->member_done) fail("the gzip data ends early: the file is cut short (truncated)");
                z_->finished = true;
                break;
            }
            if (z_->read == 0 && !gzip_magic(std::string_view(in_.data(), static_cast<std::size_t>(got))))
                fail("not gzip data: it does not start with the gzip magic bytes 1f 8b");
            z_->read += got;
            z.next_in = reinterpret_cast<Bytef*>(in_.data());
            z.avail_in = static_cast<uInt>(got);
        }
        if (z_->member_done) {
            // Another member follows, or bytes that are not gzip (padding), which end the data.
            if (!gzip_magic(std::string_view(reinterpret_cast<const char*>(z.next_in), z.avail_in))) {
                z_->finished = true;
                break;
            }
            inflateReset(&z);
            z_->member_done = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(out_.data());
        z.avail_out = static_cast<uInt>(out_.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR)
            fail(std::string("corrupt gzip data: ") + (z.msg ? z.msg : "cannot inflate"));
        if (status == Z_STREAM_END) z_->member_done = true;
        const std::size_t made = out_.size() - z.avail_out;
        if (made > 0) {
            started_ = true;
            setg(out_.data(), out_.data(), out_.data() + made);
            return traits_type::to_int_type(*gptr());
        }
    }
    return traits_type::eof();
}

GzipBuffer::pos_type GzipBuffer::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    if (off == 0 && dir == std::ios_base::beg) return seekpos(0, which);
    return pos_type(off_type(-1));
}

GzipBuffer::pos_type GzipBuffer::seekpos(pos_type pos, std::ios_base::openmode) {
    if (pos != pos_type(0)) return pos_type(off_type(-1));
    if (!started_ && z_->read == 0) return pos;
    return restart() ? pos : pos_type(off_type(-1));
}

}  // namespace vexil::molecule
