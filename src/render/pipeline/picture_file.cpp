/*
 * Chooses a picture's format and carries its bytes either to standard output or through an output
 * file that is committed at the end. PictureFile::open settles which of the two it is, and the
 * other methods follow that choice, so it has to be called first.
 */
#include "render/pipeline/picture_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "base/standard_descriptors.h"

namespace vexil::render {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "run.1/out" has no extension, while
    // "a.b/C.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot + 1));
}

std::optional<image::Format> format_from_extension(const std::string& ext) {
    if (ext == "png") return image::Format::png;
    if (ext == "tga") return image::Format::targa;
    if (ext == "ppm") return image::Format::ppm;
    return std::nullopt;
}

}  // namespace

std::optional<image::Format> picture_format(const std::string& path, const std::string& word) {
    // A given word decides alone: an unknown one yields nothing rather than falling back to the
    // path, and it is matched in lower case only.
    if (!word.empty()) return format_from_extension(word);
    if (path == "-") return image::Format::png;
    return format_from_extension(extension(path));
}

bool PictureFile::open(const std::string& path) {
    to_stdout_ = path == "-";
    if (to_stdout_) return !standard_descriptor_was_closed(STDOUT_FILENO);
    return file_.create(path);
}

std::FILE* PictureFile::stream() const { return to_stdout_ ? stdout : file_.stream(); }

bool PictureFile::commit() {
    // Flushing pushes out what is still buffered; ferror also catches a write that failed earlier.
    if (to_stdout_) return std::fflush(stdout) == 0 && !std::ferror(stdout);
    return file_.commit();
}

std::string PictureFile::reason() const {
    if (to_stdout_ && standard_descriptor_was_closed(STDOUT_FILENO)) return "standard output is closed";
    if (!to_stdout_ && !file_.reason().empty()) return file_.reason();
    // With errno at 0 the message would report success, so EIO stands in.
    return std::strerror(errno ? errno : EIO);
}

}  // namespace vexil::render
