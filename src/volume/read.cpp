/*
 * Chooses a grid reader by format and opens the file for it. The path overload takes the format
 * given or tells it from the name, works out from the file's size how many numbers it can hold,
 * and passes the open stream to the other overload, which switches to the reader. That bound lets
 * a reader refuse a header's claim before allocating memory for it.
 */
#include "volume/read.h"

#include <sys/stat.h>

#include "molecule/input_file.h"
#include "molecule/text.h"
#include "volume/readers.h"

namespace vexil::volume {

std::optional<VolumeFormat> volume_format_from_word(std::string_view word) {
    const std::string w = molecule::lowercase(word);
    if (w == "cube" || w == "cub") return VolumeFormat::cube;
    if (w == "chgcar" || w == "chg" || w == "parchg" || w == "aeccar") return VolumeFormat::vasp_charge;
    if (w == "locpot" || w == "elfcar") return VolumeFormat::vasp_plain;
    if (w == "ccp4" || w == "mrc" || w == "map") return VolumeFormat::ccp4;
    if (w == "dx") return VolumeFormat::dx;
    return std::nullopt;
}

std::optional<VolumeFormat> volume_format_from_name(std::string_view path) {
    if (molecule::gzip_name(path)) path.remove_suffix(3);
    const std::size_t slash = path.find_last_of('/');
    const std::string base = molecule::lowercase(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string ext = base.substr(dot + 1);
        // Only these extensions decide; another one, as in "CHGCAR.old", falls through to the test
        // of the name's start. With dot > 0 a name such as ".cube" has no extension.
        if (ext == "cube" || ext == "cub" || ext == "ccp4" || ext == "mrc" || ext == "map" || ext == "dx")
            return volume_format_from_word(ext);
    }
    const auto starts = [&](std::string_view head) {
        // A word counts only when the name ends after it or goes on with a separator or digit:
        // "AECCAR0" and "CHG_diff" match, while "chg" does not match "chgcar", whose next letter
        // is c.
        return base.rfind(head, 0) == 0 &&
               (base.size() == head.size() ||
                std::string_view("._-0123456789").find(base[head.size()]) != std::string_view::npos);
    };
    for (std::string_view w : {"chgcar", "chg", "parchg", "aeccar", "locpot", "elfcar"})
        if (starts(w)) return volume_format_from_word(w);
    return std::nullopt;
}

std::string volume_format_words() {
    return "cube, chgcar (also chg, parchg, aeccar), locpot (also elfcar), ccp4 (mrc, map), dx, each also "
           "gzip-compressed (.gz)";
}

Grid read_volume(std::istream& in, const std::string& name, VolumeFormat format, const VolumeOptions& options,
                 uint64_t most_values) {
    switch (format) {
        case VolumeFormat::cube:
            return read_cube_grid(in, name, options, most_values);
        case VolumeFormat::vasp_charge:
            return read_vasp_grid(in, name, options, most_values, true);
        case VolumeFormat::vasp_plain:
            return read_vasp_grid(in, name, options, most_values, false);
        case VolumeFormat::ccp4:
            return read_ccp4_grid(in, name, most_values);
        case VolumeFormat::dx:
            return read_dx_grid(in, name, options, most_values);
    }
    // Reached only by a value that is none of the enumerators, since each case returns.
    throw molecule::InputError(name, 0, "unknown grid format");
}

Grid read_volume(const std::string& path, std::optional<VolumeFormat> format, const VolumeOptions& options) {
    if (!format) format = volume_format_from_name(path);
    if (!format)
        throw molecule::InputError(
            path, 0, "cannot tell the grid's format from the name: give it (" + volume_format_words() + ")");
    // The molecule format given only keeps InputFile from guessing one.
    molecule::InputFile file(path, molecule::Format::xyz);
    // A number takes two bytes at least; deflate packs at most 1032 bytes
    // into one.
    uint64_t most = uint64_t(1) << 62;
    struct stat st;
    // The path "-", or anything but a regular file, has no size to go by and keeps the wide bound.
    // Otherwise 1000 plain bytes allow 1000 / 2 + 16 = 516 numbers, and 1000 compressed bytes
    // 516016.
    if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        most = static_cast<uint64_t>(st.st_size) * (file.compressed() ? 1032 : 1) / 2 + 16;
    // The bound turns into one in bytes: 516 becomes 1032, not below a plain file's 1000 bytes,
    // and 2^62 doubled still fits 64 bits.
    if (*format == VolumeFormat::ccp4) most *= 2;  // bytes a value, at least: the reader counts them
    return read_volume(file.stream(), file.name(), *format, options, most);
}

}  // namespace vexil::volume
