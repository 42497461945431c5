/*
 * Feeds pictures held in memory as PPM to one video encoder: the header gives the size and the
 * place of the RGB rows, and add() passes a pointer to those rows on. The encoder is made at the
 * first picture, so a run that draws none never opens one and gets an empty summary from finish().
 * Pictures must be added in movie order, and finish() comes after the last. Encoder errors leave
 * through fail() as file errors.
 */
#include "render/run/movie.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "render/run/failure.h"

namespace vexil::render {

namespace {

// The pixels of a binary PPM as the picture writer makes it: "P6", width,
// height, 255, one blank, then the RGB rows.
const uint8_t* ppm_pixels(const std::string& bytes, int& width, int& height) {
    const char* p = bytes.c_str();
    char* end = nullptr;
    if (bytes.compare(0, 2, "P6") != 0) return nullptr;
    // strtol skips leading blanks and gives 0 where it finds no digits, so a broken size is caught
    // by the check below.
    width = static_cast<int>(std::strtol(p + 2, &end, 10));
    height = static_cast<int>(std::strtol(end, &end, 10));
    const long max = std::strtol(end, &end, 10);
    if (max != 255 || width < 1 || height < 1) return nullptr;
    // Exactly one blank is skipped, since a pixel byte may itself look like one. In "P6\n4
    // 2\n255\n" `end` stops at byte 10, so the rows begin at byte 11.
    const std::size_t at = static_cast<std::size_t>(end - p) + 1;
    if (bytes.size() < at + static_cast<std::size_t>(width) * height * 3) return nullptr;
    // Points into `bytes`, so it holds only while that string lives unchanged.
    return reinterpret_cast<const uint8_t*>(p + at);
}

}  // namespace

Movie::Movie(const std::string& path, image::VideoFormat format, const OutputSettings& settings,
             const std::optional<image::Segment>& segment)
    : path_(path), format_(format), settings_{settings.fps, settings.quality, segment} {}

Movie::~Movie() = default;

void Movie::add(const Traced& t) {
    int w = 0, h = 0;
    const uint8_t* rgb = ppm_pixels(t.bytes, w, h);
    if (!rgb) throw std::logic_error("a movie's picture is not the PPM it was traced as");
    try {
        if (!writer_) {
            width_ = w;
            height_ = h;
            writer_ = std::make_unique<image::VideoWriter>(path_, format_, w, h, settings_);
        }
        // The first picture passes trivially, as its own size was just stored.
        if (w != width_ || h != height_)
            fail(ErrorKind::usage, path_ + ": picture " + std::to_string(pictures_) + " is " + std::to_string(w) + " x " +
                                       std::to_string(h) + ", the movie " + std::to_string(width_) + " x " +
                                       std::to_string(height_) + ": every picture of a movie needs the same size");
        writer_->add(rgb, static_cast<std::size_t>(w) * 3);
    } catch (const image::VideoError& e) {
        fail(ErrorKind::file, e.what(), EIO);
    }
    // Counted only once the encoder has taken the picture, so the size message above numbers
    // pictures from 0.
    ++pictures_;
}

std::string Movie::finish(double seconds) {
    if (!writer_) return {};
    try {
        writer_->finish();
    } catch (const image::VideoError& e) {
        fail(ErrorKind::file, e.what(), EIO);
    }
    char line[512];
    std::snprintf(line, sizeof line, "%s: %ld pictures, %d x %d, %s at %d a second, %.2f s\n", path_.c_str(),
                  pictures_, width_, height_, writer_->encoder().c_str(), settings_.fps, seconds);
    return line;
}

}  // namespace vexil::render
