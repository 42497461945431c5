// The input of a run, opened in one place for both front ends, read from
// its first frame again for each pass, and the walk of one pass over its
// frames.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/run_stats.h"
#include "molecule/frame_index.h"
#include "molecule/input_file.h"
#include "molecule/read.h"
#include "render/run/frames.h"
#include "render/run/settings.h"
#include "render/run/settings_check.h"
#include "render/scene/scene_limits.h"

namespace vexil::render {

// The input, read from its first frame again for each pass: one file, or a
// topology and the trajectories that move its atoms; with copies
// (`animation`), its first frame again and again, moved along a mode.
// Opening it and starting a pass throw RunError when it cannot be done;
// `name` words the format setting in a message.  Opening and starting count
// as reading in `stats`, when given.
class Input {
  public:
    Input(const InputSettings& in, unsigned threads, const Namer& name = command_name, RunStats* stats = nullptr,
          const AnimationSettings& animation = AnimationSettings{});

    molecule::FrameReader& start();
    // Frame `frame` alone, read as molecule::read_frame reads it.
    molecule::Molecule read_frame(long frame);
    // The reader of the pass under way.
    const molecule::FrameReader& reader() const { return *reader_; }
    const std::string& name() const { return path_; }
    // What had to be guessed in the topology and the frames read so far.
    std::vector<std::string> notes() const;

  private:
    std::string path_;
    RunStats* stats_;
    molecule::ReadOptions read_;
    std::optional<molecule::InputFile> file_;
    // Where the file's frames start, learnt on the first pass and kept
    // beside it; none for standard input and compressed files.
    std::shared_ptr<molecule::FrameIndex> index_;
    bool started_ = false;
    std::unique_ptr<molecule::FrameReader> reader_;
    std::vector<std::string> trajectories_;
    std::optional<molecule::Molecule> topology_;  // with trajectories, read once
    std::vector<std::string> topology_notes_;
    int interpolate_ = 0;
    AnimationSettings animation_;

    // The frames of a pass as the run sees them: interpolated, or copies.
    void shape_frames();
};

// Walks the frames from the first to the end of the selection (or to frame
// `end`, when not -1), reading the selected frames that `wanted` names and
// passing over the rest (straight to the next one read where the input's
// index knows it).  `wanted(g)` is the first frame at or after g to read,
// kFrameLimit for none.  `f` is left at the frame where the walk stopped,
// the one being read when it throws.  A frame with atoms beyond the
// renderer's reach is bad input.  The reading and skipping count as
// `stats`' reading, when given.
template <class Wanted, class Use>
void walk(molecule::FrameReader& reader, const std::string& name, const FrameSlice& slice, long end, long& f,
          Wanted wanted, Use use, RunStats* stats = nullptr) {
    molecule::Molecule m;
    auto stops = [&](long g) { return g >= kFrameLimit || slice.over(g) || (end >= 0 && g >= end); };
    for (f = 0; !stops(f);) {
        PhaseTimer reading(stats, Phase::read);
        long g = wanted(slice.first_from(f));
        while (!stops(g) && !slice.contains(g)) g = wanted(slice.first_from(g + 1));
        if (stops(g)) return;
        if (g > f) {
            const long at = reader.seek(g);
            f = at;
            if (at < g) return;
        }
        if (!reader.next(m)) return;
        check_reach(m, name, f);
        reading.finish();
        use(f, m);
        ++f;
    }
}

}  // namespace vexil::render
