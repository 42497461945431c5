// A molecule file or standard input opened for FrameReader: gzip data
// inflated as it is read (known by a ".gz" name or by its first bytes), and
// the format from the caller, else the name (under ".gz"), else the content.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "molecule/read.h"

namespace vexil::molecule {

// No format given, none in the name, none in the content.
class UnknownFormat : public InputError {
    using InputError::InputError;
};

// The file cannot be opened or read at all; the reason is the system's.
class CannotOpen : public InputError {
    using InputError::InputError;
};

class InputFile {
  public:
    // `path` "-" is standard input; `shown` names the input in messages
    // (default: the path).  Throws CannotOpen, InputError when a ".gz"
    // file is not gzip data, UnknownFormat when no format can be told.
    InputFile(const std::string& path, std::optional<Format> format, std::string shown = {});
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    Format format() const { return format_; }
    bool compressed() const { return compressed_; }
    const std::string& name() const { return name_; }
    // From the first byte, inflated; a failing read of compressed data
    // throws InputError.
    std::istream& stream() { return *stream_; }
    // Back to the first byte for another pass; false when the input can be
    // read only once (standard input, a pipe).
    bool rewind();

  private:
    class Replay;
    std::string name_;
    Format format_{};
    bool compressed_ = false;
    bool seekable_ = false;
    std::vector<std::unique_ptr<std::streambuf>> layers_;  // each reads the one before
    std::unique_ptr<std::istream> stream_;
};

}  // namespace vexil::molecule
