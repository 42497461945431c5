/*
 * Sends a picture either to standard output or to an output file; open makes the choice that
 * stream and commit then follow.
 */
#include "render/picture_file.h"

namespace vexil::render {

bool PictureFile::open(const std::string& path) {
    to_stdout_ = path == "-";
    return to_stdout_ || file_.create(path);
}

std::FILE* PictureFile::stream() const { return to_stdout_ ? stdout : file_.stream(); }

bool PictureFile::commit() {
    // ferror also reports a write that failed before this flush.
    if (to_stdout_) return std::fflush(stdout) == 0 && !std::ferror(stdout);
    return file_.commit();
}

}  // namespace vexil::render
