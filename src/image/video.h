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
#include <vector>

namespace vexil::image {

enum class VideoFormat { mp4, webm, gif };

// The movie format of a file name's extension (.mp4, .webm, .gif, any
// letter case), or none.
std::optional<VideoFormat> video_format(std::string_view path);

// A keyframe every this many seconds of a movie; the encoder starts afresh
// at each, so that a movie cut at keyframes is made of the very pictures
// the whole movie holds there.
inline constexpr int kKeyframeSeconds = 2;
inline long keyframe_interval(int fps) { return static_cast<long>(kKeyframeSeconds) * fps; }

// One part of a movie whose run was split over several processes: the
// pictures [first, end) of the run's `total`, part `part` of `parts`.  It
// is a movie of its own that says so in its metadata, for join_segments.
struct Segment {
    long part = 0, parts = 1;
    long first = 0, end = 0, total = 0;
};

// The file of part `part` of `parts` of the movie `movie`: "run.mp4" gives
// "run.part0003.mp4", the number with at least four digits and as many as
// the last part's, so that the parts sort in order by name.
std::string segment_name(const std::string& movie, long part, long parts);

struct VideoSettings {
    int fps = 24;       // pictures a second, 1..240
    int quality = 70;   // 0 (smallest) .. 100 (best), a constant quality, not a bit rate
    std::optional<Segment> segment;  // set: the movie is this part of a run's
};

// A movie that cannot be written: no encoder, the file, a write.
class VideoError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What join_segments made.
struct Joined {
    long pictures = 0;
    std::string codec;  // "h264", "vp9", ...
};

// Joins the segments of one sharded run, given in order, into the movie
// `output` without decoding them: their packets as they are, their times
// moved to where each segment starts.  Refused with a VideoError naming the
// file: a file that is no segment, segments of different runs or encoder
// settings, a segment out of order or given twice, missing pictures (a part
// not given), a segment that holds other than its pictures, or a container
// other than the output's.  The output appears only when it is whole.
Joined join_segments(const std::vector<std::string>& parts, const std::string& output);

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
