// The input of a `vexil render` run, read from its first frame again for
// each pass, and the walk of one pass over its frames.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/run_stats.h"
#include "molecule/input_file.h"
#include "molecule/read.h"
#include "render/cli/frames.h"
#include "render/cli/options.h"
#include "render/scene/scene_limits.h"

namespace vexil::render {

// The input, read from its first frame again for each pass.  Opening it
// and starting a pass report what is wrong through fail(), and count as
// reading in `stats`, when given.
class Input {
  public:
    Input(const Options& o, unsigned threads, std::FILE* err, RunStats* stats = nullptr);

    molecule::FrameReader& start();
    // The reader of the pass under way.
    const molecule::FrameReader& reader() const { return *reader_; }

  private:
    const Options& o_;
    std::FILE* err_;
    RunStats* stats_;
    molecule::ReadOptions read_;
    std::optional<molecule::InputFile> file_;
    bool started_ = false;
    std::unique_ptr<molecule::FrameReader> reader_;
};

// Walks the frames from the first to the end of the selection (or to frame
// `end`), reading those `want` asks for and passing over the rest; `f` is
// left at the frame where the walk stopped, the one being read when it
// throws.  A frame with atoms beyond the renderer's reach is bad input.
// The reading and skipping count as `stats`' reading, when given.
template <class Want, class Use>
void walk(molecule::FrameReader& reader, const std::string& name, const FrameSlice& slice, long end, long& f, Want want,
          Use use, RunStats* stats = nullptr) {
    molecule::Molecule m;
    for (f = 0; !slice.over(f) && f != end; ++f) {
        PhaseTimer reading(stats, Phase::read);
        if (slice.contains(f) && want(f)) {
            if (!reader.next(m)) return;
            check_reach(m, name, f);
            reading.finish();
            use(f, m);
        } else if (!reader.skip()) {
            return;
        }
    }
}

}  // namespace vexil::render
