// The atoms of a Gaussian cube file, the grid's header around them
// (molecule/cube_header.h); its values are the grid reader's.  One frame.
#include "molecule/cube_header.h"
#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

class CubeSource : public FrameSource {
  public:
    explicit CubeSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        if (done_) return false;
        done_ = true;
        FrameBuilder frame(out, options);
        read_cube_header(lines_, &frame);
        frame.finish();
        return true;
    }

  private:
    Lines& lines_;
    bool done_ = false;
};

}  // namespace

std::unique_ptr<FrameSource> cube_source(Lines& lines) { return std::make_unique<CubeSource>(lines); }

}  // namespace vexil::molecule
