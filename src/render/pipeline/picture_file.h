// Where the picture goes: the project's safe output file (a temporary file
// beside the target, renamed over it when complete) or standard output.
#pragma once

#include <cstdio>
#include <string>

#include "base/output_file.h"

namespace vexil::render {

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
