// Where the picture goes: the project's safe output file (a temporary file
// beside the target, renamed over it when complete) or standard output.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/output_file.h"
#include "image/row_writer.h"

namespace vexil::render {

// The picture format `word` names (png, tga, ppm: --output-format), else
// the one of the file name's extension in any letter case; "-" is PNG.
std::optional<image::Format> picture_format(const std::string& path, const std::string& word = "");

class PictureFile {
  public:
    // "-" is standard output.  False when the target cannot be written.
    bool open(const std::string& path);
    std::FILE* stream() const;
    // False when a write failed; the target is then left as it was.
    bool commit();
    // Why open or commit failed, as the system says it.
    std::string reason() const;

  private:
    OutputFile file_;
    bool to_stdout_ = false;
};

}  // namespace vexil::render
