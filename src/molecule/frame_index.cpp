#include "molecule/frame_index.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/digest.h"
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexil::molecule {

namespace {

// The kept file: this header in the writer's byte order (another order
// reads as another version, and the index is gathered again), then an entry
// of two 64-bit numbers per frame.
constexpr char kMagic[16] = "vexil-index 1\n";
struct Header {
    char magic[16];
    std::uint32_t format, entry_bytes;
    std::int64_t size, seconds, nanoseconds;
    std::uint64_t head;
    std::int64_t frames;  // -1: the end not yet seen
    std::uint64_t count;
};
static_assert(sizeof(Header) == 72);

// The first bytes that tell a file apart from another of its size and time.
constexpr std::size_t kHeadBytes = 4096;

}  // namespace

std::optional<FileIdentity> identify_file(const std::string& path) {
    // Looked at before it is opened: opening a FIFO would wait for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char head[kHeadBytes];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (got < 0) return std::nullopt;
    return FileIdentity{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                        digest({head, static_cast<std::size_t>(got)})};
}

FrameIndex::FrameIndex(const std::string& path, Format format, std::int64_t kept_from)
    : path_(path), format_(format), kept_from_(kept_from), identity_(identify_file(path)) {
    if (identity_) load();
}

FrameIndex::~FrameIndex() {
    save();
    if (mapped_) ::munmap(const_cast<unsigned char*>(mapped_), mapped_bytes_);
}

void FrameIndex::load() {
    const int fd = ::open(kept_path(path_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(sizeof(Header)))
        map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return;
    const auto bytes = static_cast<std::size_t>(st.st_size);
    Header h;
    std::memcpy(&h, map, sizeof h);
    const bool fits = std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 &&
                      h.format == static_cast<std::uint32_t>(format_) && h.entry_bytes == sizeof(Entry) &&
                      FileIdentity{h.size, h.seconds, h.nanoseconds, h.head} == *identity_ &&
                      h.count <= (bytes - sizeof h) / sizeof(Entry) && bytes == sizeof h + h.count * sizeof(Entry);
    if (!fits) {  // made for another file, or for this one before it changed
        ::munmap(map, bytes);
        return;
    }
    mapped_ = static_cast<const unsigned char*>(map);
    mapped_bytes_ = bytes;
    loaded_ = reinterpret_cast<const Entry*>(mapped_ + sizeof h);
    loaded_count_ = h.count;
    kept_count_ = static_cast<long>(h.count);
    kept_frames_ = frames_ = h.frames;
}

LinePlace FrameIndex::at(long frame) const {
    const auto k = static_cast<std::size_t>(frame);
    const Entry e = k < loaded_count_ ? loaded_[k] : more_[k - loaded_count_];
    return {e.byte, e.line};
}

void FrameIndex::add(long frame, const LinePlace& place) {
    if (frame == known()) more_.push_back({place.byte, place.line});
}

void FrameIndex::end(long frames) {
    // A place taken where no frame followed (blank lines at the end) goes.
    while (known() > frames && !more_.empty()) more_.pop_back();
    if (frames >= known()) frames_ = frames;
}

bool FrameIndex::save() {
    const bool learnt = known() > kept_count_ || frames_ != kept_frames_;
    if (!learnt || !identity_ || identity_->size < kept_from_ || known() < 2) return false;
    if (identify_file(path_) != identity_) return false;  // changed while it was read
    OutputFile out;
    if (!out.create(kept_path(path_))) return false;
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.format = static_cast<std::uint32_t>(format_);
    h.entry_bytes = sizeof(Entry);
    h.size = identity_->size;
    h.seconds = identity_->seconds;
    h.nanoseconds = identity_->nanoseconds;
    h.head = identity_->head;
    h.frames = frames_;
    h.count = static_cast<std::uint64_t>(known());
    std::FILE* f = out.stream();
    const bool written = std::fwrite(&h, sizeof h, 1, f) == 1 &&
                         (loaded_count_ == 0 || std::fwrite(loaded_, sizeof(Entry), loaded_count_, f) == loaded_count_) &&
                         (more_.empty() || std::fwrite(more_.data(), sizeof(Entry), more_.size(), f) == more_.size());
    if (!written || !out.commit()) return false;
    kept_count_ = known();
    kept_frames_ = frames_;
    return true;
}

}  // namespace vexil::molecule
