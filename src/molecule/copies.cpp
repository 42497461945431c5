// Copies of one frame, for an animation made from one structure.
#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

// Keeps one frame from the wrapped reader in first_ and hands out a fresh copy of it each time, so
// what shape_ changes in one copy does not carry over to the next.
class Copies : public FrameSource {
  public:
    Copies(std::unique_ptr<FrameReader> frames, long copies, std::function<void(long, Molecule&)> shape)
        : frames_(std::move(frames)), copies_(copies), shape_(std::move(shape)) {}

    bool next(Molecule* out, const ReadOptions&) override {
        // The frame is read on the first call, and not at all for a count of zero or less. A
        // failed read leaves next_ at 0, so a later call tries again.
        if (next_ == 0 && (copies_ <= 0 || !frames_->next(first_))) return false;
        if (next_ == copies_) return false;
        // With a null out the copy is counted but neither made nor shaped.
        if (out) {
            *out = first_;
            if (shape_) shape_(next_, *out);
        }
        ++next_;
        return true;
    }

    std::vector<std::string> notes() const override { return frames_->notes(); }

  private:
    std::unique_ptr<FrameReader> frames_;
    long copies_;
    std::function<void(long, Molecule&)> shape_;
    Molecule first_;
    long next_ = 0;  // the copy handed out next
};

}  // namespace

std::unique_ptr<FrameReader> copy_frames(std::unique_ptr<FrameReader> frames, long copies,
                                         std::function<void(long copy, Molecule& m)> shape) {
    return std::unique_ptr<FrameReader>(
        new FrameReader(std::make_unique<Copies>(std::move(frames), copies, std::move(shape))));
}

}  // namespace vexil::molecule
