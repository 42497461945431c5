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
    // At most one frame can be selected, whatever the input's length.
    bool at_most_one() const;
};

FrameSlice parse_frames(std::string_view text);

// The N of --frame N: a whole number from 0 to kFrameLimit.
long parse_frame(std::string_view text);

// Shard I of N: the selected frames f with f mod N == I, so that N runs
// render disjoint sets of pictures whose union is the whole selection.  It
// goes by the frame's own index, so a picture's shard does not depend on the
// slice; with a slice step that shares a factor with N some shards get none.
struct Shard {
    long index = 0;
    long count = 1;

    bool contains(long frame) const { return frame % count == index; }
};

Shard parse_shard(std::string_view text);  // "I/N", 0 <= I < N

// A file name with at most one integer conversion (%d, %05d, %-4i, %.3d ...)
// replaced by the frame index; "%%" is a percent sign.  Parsed here rather
// than handed to printf, so no user text is ever a format.
class OutputPattern {
  public:
    explicit OutputPattern(std::string_view text);

    bool numbered() const { return numbered_; }
    std::string name(long frame) const;

  private:
    std::string before_, after_;  // literal text around the conversion
    bool numbered_ = false;
    bool left_ = false, zero_ = false, plus_ = false, space_ = false;
    int width_ = 0;
    int precision_ = -1;  // -1: none given
};

// The output pattern for a run over `frames`: refused when more than one
// frame can be selected and the name has no conversion, since every picture
// would overwrite the one before.
OutputPattern output_pattern_for(std::string_view text, const FrameSlice& frames);

}  // namespace vexil::render
