#include "molecule/gzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <ios>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "molecule/read.h"

namespace vexil::molecule {

namespace {

constexpr std::size_t kInBytes = 1 << 18;
constexpr std::size_t kChunkBytes = 1 << 18;
constexpr std::size_t kChunksAhead = 3;

}  // namespace

std::streamsize read_some(std::streambuf* source, char* to, std::streamsize n) {
    using traits = std::streambuf::traits_type;
    if (n <= 0) return 0;
    // A buffer with nothing to underflow may still serve sgetn (one that
    // only copies out): asked that way, it says its end itself.
    if (traits::eq_int_type(source->sgetc(), traits::eof())) return source->sgetn(to, n);
    const std::streamsize ready = source->in_avail();
    return source->sgetn(to, std::min(n, std::max<std::streamsize>(ready, 1)));
}

bool gzip_magic(std::string_view head) {
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
           static_cast<unsigned char>(head[1]) == 0x8b;
}

struct GzipBuffer::State {
    std::streambuf* source;
    std::string name;

    // The inflating thread's own.
    z_stream z{};
    std::string in;
    bool member_done = false;  // the last member's end was met
    bool finished = false;     // no more data: the end of the source, or what follows is not gzip
    long long read = 0;        // compressed bytes taken from the source

    // Between the threads, under the lock.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> ready;   // inflated chunks, in order
    std::vector<std::string> spare;  // used ones, to fill again
    bool done = false, stop = false;
    std::exception_ptr error;
    std::thread worker;
    bool started = false;
    // A file is inflated ahead on the thread; a pipe, which may wait on its
    // writer for ever, only as it is read, so that nothing waits at the end.
    bool ahead = false;

    std::string current;  // the chunk being read

    [[noreturn]] void fail(const std::string& what) const { throw InputError(name, 0, what); }
    std::size_t inflate_into(std::string& chunk);
    void zeros_to_the_end();
    // A file's source in whole blocks; a pipe's as its writer writes.
    std::streamsize take(char* to, std::size_t n) {
        const auto want = static_cast<std::streamsize>(n);
        return ahead ? source->sgetn(to, want) : read_some(source, to, want);
    }
    void run();
    void halt();
};

constexpr const char* kTrailing =
    "bytes after the gzip data that are neither zeros nor another gzip member: the file is damaged";

// The input left after the last member, to its end: zeros only.
void GzipBuffer::State::zeros_to_the_end() {
    auto zeros = [](const char* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            if (p[k] != 0) return false;
        return true;
    };
    if (!zeros(reinterpret_cast<const char*>(z.next_in), z.avail_in)) fail(kTrailing);
    z.avail_in = 0;
    for (;;) {
        const std::streamsize got = take(in.data(), in.size());
        if (got <= 0) return;
        read += got;
        if (!zeros(in.data(), static_cast<std::size_t>(got))) fail(kTrailing);
    }
}

// The next inflated bytes into `chunk`; 0 at the end of the data.
std::size_t GzipBuffer::State::inflate_into(std::string& chunk) {
    while (!finished) {
        if (z.avail_in == 0) {
            std::streamsize got = 0;
            try {
                got = take(in.data(), in.size());
            } catch (const std::ios_base::failure&) {
                fail("cannot read the compressed file");
            }
            if (got <= 0) {
                if (read == 0) fail("not gzip data: the file is empty");
                if (!member_done) fail("the gzip data ends early: the file is cut short (truncated)");
                finished = true;
                break;
            }
            if (read == 0 && !gzip_magic(std::string_view(in.data(), static_cast<std::size_t>(got))))
                fail("not gzip data: it does not start with the gzip magic bytes 1f 8b");
            read += got;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(got);
        }
        if (member_done) {
            // Another member follows, or zeros to the end (a tape's padding);
            // anything else is a damaged member, which gzip -d reports too.
            if (z.avail_in == 1 && z.next_in[0] == 0x1f) {  // a member's magic split between reads
                in[0] = static_cast<char>(0x1f);
                const std::streamsize more = take(in.data() + 1, in.size() - 1);
                if (more <= 0) fail(kTrailing);
                read += more;
                z.next_in = reinterpret_cast<Bytef*>(in.data());
                z.avail_in = static_cast<uInt>(more + 1);
            }
            if (!gzip_magic(std::string_view(reinterpret_cast<const char*>(z.next_in), z.avail_in))) {
                zeros_to_the_end();
                finished = true;
                break;
            }
            inflateReset(&z);
            member_done = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR)
            fail(std::string("corrupt gzip data: ") + (z.msg ? z.msg : "cannot inflate"));
        if (status == Z_STREAM_END) member_done = true;
        if (const std::size_t made = chunk.size() - z.avail_out; made > 0) return made;
    }
    return 0;
}

// Inflates chunk after chunk, a few ahead of the reader; an error is handed
// to the reader, to be thrown where it meets it.
void GzipBuffer::State::run() {
    try {
        for (;;) {
            std::string chunk;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return stop || ready.size() < kChunksAhead; });
                if (stop) return;
                if (!spare.empty()) {
                    chunk = std::move(spare.back());
                    spare.pop_back();
                }
            }
            chunk.resize(kChunkBytes);
            const std::size_t made = inflate_into(chunk);
            chunk.resize(made);
            std::lock_guard<std::mutex> l(lock);
            if (made == 0) {
                done = true;
                changed.notify_all();
                return;
            }
            ready.push_back(std::move(chunk));
            changed.notify_all();
        }
    } catch (...) {
        std::lock_guard<std::mutex> l(lock);
        error = std::current_exception();
        done = true;
        changed.notify_all();
    }
}

void GzipBuffer::State::halt() {
    if (!started) return;
    {
        std::lock_guard<std::mutex> l(lock);
        stop = true;
        changed.notify_all();
    }
    worker.join();
    started = false;
    stop = done = false;
    error = nullptr;
    ready.clear();
}

GzipBuffer::GzipBuffer(std::streambuf* source, std::string name) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.source = source;
    s.name = std::move(name);
    s.in.resize(kInBytes);
    // 16 + window bits: gzip headers and trailers only, their CRC checked.
    if (inflateInit2(&s.z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    s.ahead = source->pubseekoff(0, std::ios_base::cur, std::ios_base::in) != pos_type(off_type(-1));
    setg(nullptr, nullptr, nullptr);
}

GzipBuffer::~GzipBuffer() {
    state_->halt();
    inflateEnd(&state_->z);
}

GzipBuffer::int_type GzipBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    State& s = *state_;
    if (!s.ahead) {
        s.current.resize(kChunkBytes);
        s.current.resize(s.inflate_into(s.current));
        setg(s.current.data(), s.current.data(), s.current.data() + s.current.size());
        return s.current.empty() ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }
    if (!s.started) {
        s.started = true;
        s.worker = std::thread([&s] { s.run(); });
    }
    std::unique_lock<std::mutex> l(s.lock);
    if (!s.current.empty()) s.spare.push_back(std::move(s.current));
    s.current.clear();
    s.changed.notify_all();
    s.changed.wait(l, [&] { return !s.ready.empty() || s.done; });
    if (s.ready.empty()) {
        setg(nullptr, nullptr, nullptr);
        if (s.error) std::rethrow_exception(s.error);  // again on every read after it
        return traits_type::eof();
    }
    s.current = std::move(s.ready.front());
    s.ready.pop_front();
    s.changed.notify_all();
    setg(s.current.data(), s.current.data(), s.current.data() + s.current.size());
    return traits_type::to_int_type(*gptr());
}

GzipBuffer::pos_type GzipBuffer::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    if (off == 0 && dir == std::ios_base::beg) return seekpos(0, which);
    return pos_type(off_type(-1));
}

GzipBuffer::pos_type GzipBuffer::seekpos(pos_type pos, std::ios_base::openmode) {
    State& s = *state_;
    if (pos != pos_type(0)) return pos_type(off_type(-1));
    if (!s.started && s.read == 0) return pos;  // nothing read yet
    s.halt();
    if (s.source->pubseekpos(0, std::ios_base::in) != std::streampos(0)) return pos_type(off_type(-1));
    inflateReset(&s.z);
    s.z.avail_in = 0;
    s.member_done = s.finished = false;
    s.read = 0;
    s.current.clear();
    setg(nullptr, nullptr, nullptr);
    return pos;
}

}  // namespace vexil::molecule
