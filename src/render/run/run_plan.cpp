/*
 * Turns the settings and the count of selected frames into a plan: the output's name and format,
 * the frames this process draws and, for a sharded movie, its segment. plan_output() goes first
 * and refuses settings that clash by throwing; plan_run() takes its result and sifts the frames by
 * shard and by the pictures already there. The list it builds must stay in rising order, because
 * RunPlan::draws() searches it by halves. The disk is asked about pictures only through the
 * `exists` callback, so a test can stand in for it.
 */
#include "render/run/run_plan.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "molecule/input_file.h"
#include "render/pipeline/picture_file.h"
#include "render/scene/camera.h"

namespace vexil::render {

namespace {

// INPUT's base name with the extension `ext`, in the current directory.
std::string default_output(const std::string& input, const std::string& ext) {
    // With "png", "data/1abc.pdb.gz" becomes "1abc.pdb.gz", then "1abc.pdb", then "1abc", and ends
    // as "1abc.png".
    const auto slash = input.rfind('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    if (molecule::gzip_name(base)) base.erase(base.size() - 3);
    const auto dot = base.rfind('.');
    // A dot in first place starts a hidden file's name, not an extension: ".pdb" gives ".pdb.png".
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base + "." + ext;
}

}  // namespace

OutputPlan plan_output(const Settings& o) {
    std::string output = o.output.path;
    if (output.empty()) {
        const std::string ext = o.output.format.empty() ? "png" : o.output.format;
        output = o.input.path == "-" ? "stdin." + ext : default_output(o.input.path, ext);
    }
    // The name alone makes the output a movie, and this is settled before the picture format is
    // looked at.
    if (const auto video = image::video_format(output)) {
        if (o.frames.slice.at_most_one())
            throw std::invalid_argument("-o " + output + ": a movie needs several frames: give --frames");
        if (o.frames.skip_existing)
            throw std::invalid_argument("--skip-existing leaves pictures alone; a movie is written whole");
        const Shard& shard = o.frames.shard;
        if (shard.count > 1 && shard.mode != ShardMode::block)
            throw std::invalid_argument("--shard with a movie needs --shard-mode block: each shard then writes a "
                                        "segment of consecutive pictures, and vexil concat joins them");
        if (shard.count > 1 && *video == image::VideoFormat::gif)
            throw std::invalid_argument("--shard with a GIF: its palette comes from the run's first picture, which "
                                        "one shard alone draws; shard an MP4 or WebM movie, or numbered pictures");
        if (o.input.path == "-")
            throw std::invalid_argument("standard input is read once: several frames need an input file");
        // The name as written: a movie is one file.
        if (shard.count > 1) output = image::segment_name(output, shard.index, shard.count);
        std::string literal;
        // Percent signs are doubled so that the pattern takes them as plain text: "50%.mp4" goes
        // in as "50%%.mp4", and every frame then maps to the one movie. The plan's `name` keeps
        // the single sign.
        for (char c : output) literal += c == '%' ? std::string("%%") : std::string(1, c);
        return {output, OutputPattern(literal), image::Format::ppm, video};
    }
    OutputPattern pattern = output_pattern_for(output, o.frames.slice);
    const auto format = picture_format(output, o.output.format);
    if (!format)
        throw std::invalid_argument("cannot tell the picture format of '" + output +
                                    "': use .png, .tga or .ppm (a picture a frame), .mp4, .webm or .gif (a movie), or "
                                    "--output-format");
    if (o.input.path == "-" && !o.frames.slice.at_most_one())
        throw std::invalid_argument("standard input is read once: several frames need an input file");
    return {output, std::move(pattern), *format, std::nullopt};
}

bool RunPlan::draws(long frame) const { return std::binary_search(drawn.begin(), drawn.end(), frame); }

long shard_group(const Settings& o, const OutputPlan& output) {
    return output.video ? image::keyframe_interval(o.output.fps) : 1;
}

RunPlan plan_run(const Settings& o, OutputPlan output, long selected, const Exists& exists) {
    // `one` comes from what the slice could select, not from `selected`: a slice open to many
    // frames that finds just one still counts as a run over several.
    RunPlan plan{std::move(output), o.frames.slice.at_most_one(), {}, o.frames.slice, std::nullopt};
    const Shard& shard = o.frames.shard;
    const long group = shard_group(o, plan.output);
    if (plan.output.video && shard.count > 1) {
        // The range is half-open, so a shard left without a keyframe group has `first` equal to
        // `end`. The segment also carries the whole run's count.
        const Shard::Range r = shard.block(selected, group);
        plan.segment = image::Segment{shard.index, shard.count, r.first, r.end, selected};
    }
    for (long k = 0; k < selected; ++k) {
        // Start 10, step 5 and three selected frames give 10, 15 and 20.
        const long frame = o.frames.slice.start + k * o.frames.slice.step;
        // Shards are dealt by the picture's place in the run, not by its frame number, so a step
        // does not skew the shares.
        const bool mine = shard.contains(o.frames.slice.picture(frame), selected, group);
        // The order of the tests matters: `exists` is asked only for this shard's frames, and only
        // when existing pictures are skipped.
        if (mine && !(o.frames.skip_existing && exists(plan.name(frame))))
            plan.drawn.push_back(frame);
    }
    return plan;
}

Rotation plan_turn(const Settings& o, const std::optional<Rotation>& axes) {
    const Rotation turn = rotation_xyz(o.camera.rotate[0], o.camera.rotate[1], o.camera.rotate[2]);
    return axes ? then(*axes, turn) : turn;
}

bool frames_each(const Settings& o, bool same_elements) {
    // An explicit choice wins; the elements count only when the framing is left automatic.
    return o.frames.framing == Framing::each || (o.frames.framing == Framing::automatic && !same_elements);
}

}  // namespace vexil::render
