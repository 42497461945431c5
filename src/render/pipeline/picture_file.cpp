#include "render/pipeline/picture_file.h"

#include <cerrno>
#include <cstring>

namespace vexil::render {

bool PictureFile::open(const std::string& path) {
    to_stdout_ = path == "-";
    return to_stdout_ || file_.create(path);
}

std::FILE* PictureFile::stream() const { return to_stdout_ ? stdout : file_.stream(); }

bool PictureFile::commit() {
    if (to_stdout_) return std::fflush(stdout) == 0 && !std::ferror(stdout);
    return file_.commit();
}

std::string PictureFile::reason() const {
    if (!to_stdout_ && !file_.reason().empty()) return file_.reason();
    return std::strerror(errno ? errno : EIO);
}

}  // namespace vexil::render
