// The output file of both programs (the picture, the coordinate file).
// A regular file is written to a temporary file beside it and renamed over
// it only when complete, so that an early end never destroys or truncates
// it.  Whatever else the name leads to (a device, a pipe, a link that leads
// to no path, such as /proc/self/fd/1 of an unlinked file) is opened and
// written directly, as a plain open would, and never replaced or removed.
#pragma once

#include <cstdio>
#include <string>

namespace vexil {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the target cannot be written or no temporary file can be
    // made beside it; reason() then says why.
    bool create(const std::string& name);
    std::FILE* stream() const { return file_; }
    // Closes the file and, for a temporary file, renames it over the target;
    // false (the temporary file removed, the target as it was) when a write
    // or the rename failed; reason() then says why.
    bool commit();
    // Closes the file and removes the temporary file, if any.
    void discard();
    // The cause of the last failure, as the system words it.
    const std::string& reason() const { return reason_; }

    // Where the stream's bytes go; the first write error is kept for the
    // message, whatever the calls after it leave in errno.
    struct Sink {
        int fd = -1;
        int error = 0;
    };

  private:
    bool fail(int error, const std::string& what = "");
    bool open_stream(int fd);

    Sink sink_;
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
    std::string reason_;
    unsigned mode_ = 0;  // a replaced file's mode bits, set again at the end
};

// True when `name` is the very file standard output writes to (a pipe, a
// terminal, /dev/stdout or the file it was redirected to).
bool names_standard_output(const std::string& name);

// Removes the temporary file of the output being written; safe to call from
// a signal handler.
void discard_output_from_signal();

}  // namespace vexil
