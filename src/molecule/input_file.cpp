#include "molecule/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#include "molecule/gzip_stream.h"
#include "molecule/sniff.h"

namespace vexil::molecule {

// The first bytes of a stream that cannot seek, read ahead to look at and
// then served again before the rest.
class InputFile::Replay : public std::streambuf {
  public:
    // Reads until `head_bytes` are in or the input ends.
    Replay(std::streambuf* source, std::size_t head_bytes) : source_(source), head_(head_bytes, '\0') {
        std::size_t have = 0;
        while (have < head_.size()) {
            const std::streamsize got =
                read_some(source_, head_.data() + have, static_cast<std::streamsize>(head_.size() - have));
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        head_.resize(have);
        setg(head_.data(), head_.data(), head_.data() + head_.size());
    }
    std::string_view head() const { return head_; }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (rest_.empty()) rest_.resize(1 << 20);
        const std::streamsize got = read_some(source_, rest_.data(), static_cast<std::streamsize>(rest_.size()));
        if (got <= 0) return traits_type::eof();
        setg(rest_.data(), rest_.data(), rest_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::streambuf* source_;
    std::string head_, rest_;
};

namespace {

// Standard input read straight from its descriptor: each read returns what
// is there, so a frame from a live writer is read as soon as it is written
// rather than when a block fills or the writer closes.
class DescriptorBuffer : public std::streambuf {
  public:
    explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(1 << 20) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t got;
        do got = ::read(fd_, buffer_.data(), buffer_.size());
        while (got < 0 && errno == EINTR);
        if (got < 0) throw std::ios_base::failure(std::strerror(errno));
        if (got == 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

  private:
    int fd_;
    std::vector<char> buffer_;
};

// A file read by position: a seek within what was read last moves in the
// buffer, and one beyond it reads a small piece first, so that going from
// frame to frame by an index costs about the frame, not a full buffer; the
// pieces double as reading goes on in order.  A file that cannot seek (a
// FIFO) is read as it comes.
class FileBuffer : public std::streambuf {
  public:
    explicit FileBuffer(int fd) : fd_(fd), seekable_(::lseek(fd, 0, SEEK_CUR) != -1), buffer_(kMost) {}
    ~FileBuffer() override { ::close(fd_); }
    bool seekable() const { return seekable_; }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        start_ += egptr() - eback();
        ssize_t got;
        do got = seekable_ ? ::pread(fd_, buffer_.data(), piece_, start_) : ::read(fd_, buffer_.data(), piece_);
        while (got < 0 && errno == EINTR);
        if (got < 0) throw std::ios_base::failure(std::strerror(errno));
        piece_ = std::min(piece_ * 2, kMost);
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        if (got == 0) return traits_type::eof();
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!seekable_) return pos_type(off_type(-1));
        off_type at = off;
        if (dir == std::ios_base::cur) at += start_ + (gptr() - eback());
        if (dir == std::ios_base::end) {
            const off_t end = ::lseek(fd_, 0, SEEK_END);
            if (end < 0) return pos_type(off_type(-1));
            at += end;
        }
        return seekpos(pos_type(at), which);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        const off_type at = pos;
        if (!seekable_ || at < 0) return pos_type(off_type(-1));
        if (at >= start_ && at <= start_ + (egptr() - eback())) {
            setg(eback(), eback() + (at - start_), egptr());
        } else {
            start_ = at;
            setg(buffer_.data(), buffer_.data(), buffer_.data());
            piece_ = kFirst;
        }
        return pos;
    }

  private:
    static constexpr std::size_t kFirst = std::size_t(1) << 12, kMost = std::size_t(1) << 20;
    int fd_;
    bool seekable_;
    std::vector<char> buffer_;
    off_type start_ = 0;  // the file's byte at the buffer's first
    std::size_t piece_ = kMost;
};

// Standard input's own buffer, as the program started.
std::streambuf* const kStandardInput = std::cin.rdbuf();

// The first bytes of a buffer that can seek, which is then set back.
std::string peek(std::streambuf* buffer, std::size_t bytes) {
    // The buffer must stand at its first byte, since it is set back to 0 and not to where it was.
    // For a GzipBuffer that restarts the inflation.
    std::string head(bytes, '\0');
    const std::streamsize got = buffer->sgetn(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    buffer->pubseekpos(0, std::ios_base::in);
    return head;
}

}  // namespace

InputFile::InputFile(const std::string& path, std::optional<Format> format, std::string shown)
    : name_(shown.empty() ? path : std::move(shown)) {
    std::streambuf* raw = nullptr;
    if (path == "-") {
        if (std::cin.rdbuf() == kStandardInput) {
            auto in = std::make_unique<DescriptorBuffer>(STDIN_FILENO);
            raw = in.get();
            layers_.push_back(std::move(in));
        } else {
            raw = std::cin.rdbuf();  // a buffer put in its place, read through
        }
    } else {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw CannotOpen(name_, 0, std::strerror(errno));
        auto file = std::make_unique<FileBuffer>(fd);
        raw = file.get();
        seekable_ = file->seekable();
        layers_.push_back(std::move(file));
    }
    // The head of the stored bytes: gzip or not.
    std::string raw_head;
    // With the format known only the gzip magic is looked for, so that a
    // live writer's first bytes are not waited on until the sniffing's fill.
    const bool sniff = !format && !(path != "-" && format_from_name(path));
    const std::size_t want = sniff || seekable_ ? kSniffBytes : 2;
    try {
        if (seekable_) {
            raw_head = peek(raw, want);
        } else {
            auto replay = std::make_unique<Replay>(raw, want);
            raw_head = replay->head();
            raw = replay.get();
            layers_.push_back(std::move(replay));
        }
    } catch (const std::ios_base::failure&) {  // a directory, say
        throw CannotOpen(name_, 0, std::strerror(errno ? errno : EIO));
    }
    std::string_view head = raw_head;
    std::string inflated_head;
    compressed_ = gzip_magic(raw_head);
    if (!compressed_ && path != "-" && gzip_name(path))
        throw InputError(name_, 0,
                         raw_head.empty() ? "not gzip data: the file is empty"
                                          : "not gzip data: the name ends in .gz but the file does not start "
                                            "with the gzip magic bytes 1f 8b");
    if (compressed_) {
        auto gzip = std::make_unique<GzipBuffer>(raw, name_);
        raw = gzip.get();
        layers_.push_back(std::move(gzip));
        if (sniff && seekable_) {
            inflated_head = peek(raw, kSniffBytes);
        } else if (sniff) {
            auto replay = std::make_unique<Replay>(raw, kSniffBytes);
            inflated_head = replay->head();
            raw = replay.get();
            layers_.push_back(std::move(replay));
        }
        head = inflated_head;
    }
    if (format) format_ = *format;
    else if (auto by_name = path == "-" ? std::nullopt : format_from_name(path)) format_ = *by_name;
    else if (auto by_content = sniff_format(head)) format_ = *by_content;
    else
        throw UnknownFormat(name_, 0,
                            std::string("cannot tell the format from the ") + (path == "-" ? "" : "name or the ") +
                                "content; vexil reads " + format_words());
    stream_ = std::make_unique<std::istream>(raw);
    // Compressed data that goes bad throws from the buffer: let it through.
    if (compressed_) stream_->exceptions(std::ios::badbit);
}

// file_ is still open while this body runs, which a GzipBuffer needs: its destructor joins the
// thread that may be reading the file.
InputFile::~InputFile() {
    // Each layer reads the one before it: the last goes first.
    stream_.reset();
    while (!layers_.empty()) layers_.pop_back();
}

bool InputFile::rewind() {
    // A seekable input has no Replay in its chain, so the seek reaches the file directly or
    // through GzipBuffer. The state is cleared first because a stream read to its end would
    // otherwise keep failing after the seek.
    if (!seekable_) return false;
    stream_->clear();
    return stream_->rdbuf()->pubseekpos(0, std::ios_base::in) == std::streampos(0);
}

}  // namespace vexil::molecule
