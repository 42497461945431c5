// The image file is written to a new temporary file beside the target and
// renamed over it only when the picture is complete, so that an early end
// never destroys or truncates an existing picture.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

namespace vexil {

class ImageFile {
  public:
    ImageFile() = default;
    ~ImageFile() { discard(); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // False when the target cannot be written or no temporary file can be
    // made beside it.
    bool create(const std::string& name);
    std::FILE* stream() const { return file_; }
    // Closes the temporary file and renames it over the target; false (and
    // the temporary file removed) when a write failed.
    bool commit();
    // Closes and removes the temporary file, if any.
    void discard();

  private:
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
};

// Removes the temporary file of the image being written; safe to call from
// a signal handler.
void discard_image_from_signal();

}  // namespace vexil
