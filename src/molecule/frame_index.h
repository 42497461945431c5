// Where a file's frames start, so that a run reads only the frames it
// draws: gathered as the file is read from its first frame on, kept beside
// it as FILE.vexil-index, and trusted only while the file's size,
// modification time and first bytes are those it was gathered on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "molecule/read.h"
#include "molecule/text.h"

namespace vexil::molecule {

// What tells a file apart from itself changed: its size, its modification
// time and a digest of its first 4 KiB.
struct FileIdentity {
    std::int64_t size = -1, seconds = 0, nanoseconds = 0;
    std::uint64_t head = 0;
    bool operator==(const FileIdentity&) const = default;
};
// None when the file cannot be read or is not a regular file.
std::optional<FileIdentity> identify_file(const std::string& path);

class FrameIndex {
  public:
    // Files smaller than this are read through in less time than an index
    // takes to check: none is written beside them.
    static constexpr std::int64_t kKeptFrom = std::int64_t(1) << 20;

    // The index of `path` read as `format`: the one kept beside it when it
    // was made for the file as it is now, else an empty one.
    FrameIndex(const std::string& path, Format format, std::int64_t kept_from = kKeptFrom);
    ~FrameIndex();  // keeps what it learnt: save()
    FrameIndex(const FrameIndex&) = delete;
    FrameIndex& operator=(const FrameIndex&) = delete;

    static std::string kept_path(const std::string& path) { return path + ".vexil-index"; }

    // Frames 0 .. known() - 1 have a place.
    long known() const { return static_cast<long>(loaded_count_ + more_.size()); }
    LinePlace at(long frame) const;
    // The place of frame known(); another frame's is not taken.
    void add(long frame, const LinePlace& place);
    // The file was read to its end: it has `frames` frames.
    void end(long frames);
    std::optional<long> frames() const { return frames_ >= 0 ? std::optional<long>(frames_) : std::nullopt; }
    // Read from the file kept beside the input.
    bool loaded() const { return mapped_ != nullptr; }

    // Writes FILE.vexil-index (a temporary file in its folder, then renamed
    // over) when it knows more than the kept one, the input is at least
    // `kept_from` bytes and is still as it was opened; false when nothing
    // was written (a folder that takes no file, say: the index then lives
    // on in memory for this run).
    bool save();

  private:
    struct Entry {
        std::int64_t byte, line;
    };
    void load();

    std::string path_;
    Format format_;
    std::int64_t kept_from_;
    std::optional<FileIdentity> identity_;
    const unsigned char* mapped_ = nullptr;
    std::size_t mapped_bytes_ = 0;
    const Entry* loaded_ = nullptr;
    std::size_t loaded_count_ = 0;
    long kept_count_ = 0;  // what the kept file holds
    std::int64_t kept_frames_ = -1;
    std::vector<Entry> more_;
    std::int64_t frames_ = -1;
};

}  // namespace vexil::molecule
