// Movies written as their pictures are drawn, through FFmpeg's libraries:
// MP4 (H.264 with the encoder the system's libavcodec offers, else MPEG-4
// part 2), WebM (VP9) and GIF (one palette for the whole movie, so that its
// colours never flicker).  The encoder's settings are fixed - quantiser,
// keyframe interval, encoder threads - so that the bytes do not depend on
// the machine.  The file is written to a temporary name beside the target
// and renamed over it by finish(); a movie not finished leaves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexil::image {

enum class VideoFormat { mp4, webm, gif };

// The movie format of a file name's extension (.mp4, .webm, .gif, any
// letter case), or none.
std::optional<VideoFormat> video_format(std::string_view path);

struct VideoSettings {
    int fps = 24;       // pictures a second, 1..240
    int quality = 70;   // 0 (smallest) .. 100 (best), a constant quality, not a bit rate
};

// A movie that cannot be written: no encoder, the file, a write.
class VideoError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VideoWriter {
  public:
    // Pictures of width x height; an odd side of MP4 or WebM is made even
    // by repeating the last row or column.  Throws VideoError.
    VideoWriter(const std::string& path, VideoFormat format, int width, int height, const VideoSettings& settings);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // The next picture: `height` rows of `width` RGB triples, top first,
    // each row `stride` bytes after the one before.  Throws VideoError.
    void add(const uint8_t* rgb, std::size_t stride);
    // Ends the movie and puts it in place.  Throws VideoError (the target
    // then as it was).
    void finish();
    // The encoder's name ("libx264", "mpeg4", "libvpx-vp9", "gif").
    std::string encoder() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vexil::image
