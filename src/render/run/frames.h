// Which frames of a trajectory a run renders and where each picture goes:
// the frame slice, the shard of a run split over several processes, and the
// numbered output name.  All three are decided from the command line before
// the input is read, so they work on a stream whose length is not known.
// Bad text throws std::invalid_argument, a usage error whose message says
// what is wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::render {

// Frame numbers, steps and shard counts are at most this: more frames than
// any file holds, and small enough that a frame number plus a step never
// overflows.
inline constexpr long kFrameLimit = 1'000'000'000'000'000'000;  // 10^18

// Frames start, start + step, ... below stop (0-based, stop exclusive).
// Written "all" or "A:B[:S]" with open ends ("10:", ":5", "::2").  Negative
// numbers are refused: counting from the end needs the length of a stream
// that is read once, front to back.
struct FrameSlice {
    long start = 0;
    std::optional<long> stop;  // none: to the end of the input
    long step = 1;             // >= 1

    bool contains(long frame) const;
    // No frame at or after `frame` is selected: reading may stop there.
    bool over(long frame) const;
    // The first frame at or after `frame` that the start and step select,
    // the stop aside.
    long first_from(long frame) const {
        return frame <= start ? start : start + (frame - start + step - 1) / step * step;
    }
    // At most one frame can be selected, whatever the input's length.
    bool at_most_one() const;
    // The number of a selected frame's picture in the run: 0, 1, 2, ...
    long picture(long frame) const { return (frame - start) / step; }
};

FrameSlice parse_frames(std::string_view text);

// The N of --frame N: a whole number from 0 to kFrameLimit.
long parse_frame(std::string_view text);

// How a run's pictures are dealt out to its shards: interleaved, shard I
// of N drawing the pictures p with p mod N == I; block, each shard one
// contiguous range of them.
enum class ShardMode { interleaved, block };

// Shard I of N: a share of a run's pictures (numbered as FrameSlice::picture
// numbers them), so that N runs render disjoint sets of pictures whose union
// is the whole selection, each shard its share whatever the slice's step.
struct Shard {
    long index = 0;
    long count = 1;
    ShardMode mode = ShardMode::interleaved;

    // The pictures [first, end) of a block shard over `pictures` pictures
    // dealt out in whole groups of `group` (a movie's keyframe groups):
    // the shards' counts of groups differ by at most one, the earlier
    // shards having the fewer.
    struct Range {
        long first = 0, end = 0;
    };
    Range block(long pictures, long group = 1) const;
    // Whether picture `picture` of a run of `pictures` is this shard's.
    bool contains(long picture, long pictures, long group = 1) const;
};

Shard parse_shard(std::string_view text);  // "I/N", 0 <= I < N

// A file name with integer conversions (%d, %05d, %-4i, %.3d ...) replaced
// by the picture's number in the run (0, 1, 2, ... over the selected
// frames), and %f (with the same flags) by the frame's index in the file;
// at most one of each, and "%%" is a percent sign.  Parsed here rather than
// handed to printf, so no user text is ever a format.
class OutputPattern {
  public:
    explicit OutputPattern(std::string_view text);

    bool numbered() const { return conversions_ > 0; }
    std::string name(long picture, long frame) const;

  private:
    struct Conversion {
        bool frame = false;  // %f: the frame's index, else the picture's number
        bool left = false, zero = false, plus = false, space = false;
        int width = 0;
        int precision = -1;  // -1: none given
    };
    static std::string field(const Conversion& c, long value);

    std::vector<std::string> literals_;  // one more than the conversions
    std::vector<Conversion> conversion_;
    int conversions_ = 0;
};

// The output pattern for a run over `frames`: refused when more than one
// frame can be selected and the name has no conversion, since every picture
// would overwrite the one before.
OutputPattern output_pattern_for(std::string_view text, const FrameSlice& frames);

}  // namespace vexil::render
