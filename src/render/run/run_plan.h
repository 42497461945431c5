// The decisions of a `vexil render` run that follow from its options and
// from what the first pass over the input found, made without reading the
// input or looking at the disk, so that a table can check them: where the
// pictures go and in which format, which frames this process draws, the
// turn of a picture and whether each is framed on its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/rotation.h"
#include "image/row_writer.h"
#include "image/video.h"
#include "render/run/frames.h"
#include "render/run/settings.h"

namespace vexil::render {

// Where the pictures of a run go, decided before the input is read.
struct OutputPlan {
    std::string name;       // -o, else the input's base name with the format's extension
    OutputPattern pattern;  // the name of each frame's picture
    image::Format format;   // of the pictures (PPM in memory for a movie)
    std::optional<image::VideoFormat> video;  // the pictures are one movie, `name`
};

// Throws std::invalid_argument, a usage error, when several frames can be
// selected and the name has no conversion or the input is standard input,
// or when the picture format cannot be told.
OutputPlan plan_output(const Settings& o);

// Whether a file is there (--skip-existing leaves its frame out).
using Exists = std::function<bool(const std::string& path)>;

struct RunPlan {
    OutputPlan output;
    bool one = false;         // at most one frame can be selected: the first pass keeps it
    std::vector<long> drawn;  // the frames this process draws, in order
    FrameSlice slice;         // the run's frames, which number its pictures
    std::optional<image::Segment> segment;  // a sharded movie: the part this process writes

    bool draws(long frame) const;
    // The picture file of a selected frame.
    std::string name(long frame) const { return output.pattern.name(slice.picture(frame), frame); }
};

// The groups of pictures a run's shards are dealt (Shard::block): a
// movie's keyframe groups, so that each segment starts on a keyframe, else
// single pictures.
long shard_group(const Settings& o, const OutputPlan& output);

// `selected`: the frames the first pass read, which are the slice's first
// ones.  A frame is drawn when it is in the shard and, with
// --skip-existing, its picture is not there yet; `exists` is asked only
// then.
RunPlan plan_run(const Settings& o, OutputPlan output, long selected, const Exists& exists);

// The turn of a picture: the molecule's own axes first (--orient; none
// without), then --rotate.
Rotation plan_turn(const Settings& o, const std::optional<Rotation>& axes);

// Whether each picture of a run over several frames is framed on its own
// molecule: asked by --framing each, or, left automatic, when the frames
// differ in their elements (a library of molecules, not a trajectory).
bool frames_each(const Settings& o, bool same_elements);

}  // namespace vexil::render
