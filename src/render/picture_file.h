// Where the picture goes: the project's safe output file (a temporary file
// beside the target, renamed over it when complete) or standard output.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "image/row_writer.h"
#include "output/output_file.h"

namespace vexil::render {

// The picture format a file name asks for by its extension (.png, .tga,
// .ppm in any letter case); "-" is PNG.
std::optional<image::Format> picture_format(const std::string& path);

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
