// Frames put between the frames of a trajectory, for a smoother movie.
#include <cmath>

#include "molecule/cell.h"
#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

class Interpolated : public FrameSource {
  public:
    Interpolated(std::unique_ptr<FrameReader> frames, int between, std::string name)
        : frames_(std::move(frames)), between_(between), name_(std::move(name)) {}

    bool next(Molecule* out, const ReadOptions&) override {
        if (step_ == 0) {
            // The next frame read: the first one, or the end of a stretch.
            if (!frames_->next(started_ ? after_ : before_)) return false;
            if (started_) check();
            if (!started_) {
                started_ = true;
                if (out) *out = before_;
                return true;
            }
            step_ = 1;
        }
        if (step_ <= between_) {
            if (out) between(*out, static_cast<double>(step_) / (between_ + 1));
            ++step_;
            return true;
        }
        if (out) *out = after_;
        std::swap(before_, after_);
        step_ = 0;
        return true;
    }

    std::vector<std::string> notes() const override { return frames_->notes(); }

  private:
    void check() const {
        if (after_.atoms.size() != before_.atoms.size())
            throw InputError(name_, 0,
                             "cannot put frames between a frame of " + std::to_string(before_.atoms.size()) +
                                 " atoms and one of " + std::to_string(after_.atoms.size()) +
                                 ": --interpolate needs the same atoms in every frame");
    }

    // The frame a share t of the way from the one before to the one after;
    // an atom crosses a periodic cell's face by the nearest image.
    void between(Molecule& out, double t) const {
        out = before_;
        std::optional<Lattice> lattice;
        if (before_.cell && !cell_problem(*before_.cell)) lattice.emplace(*before_.cell);
        for (std::size_t i = 0; i < out.atoms.size(); ++i) {
            const Atom &a = before_.atoms[i], &b = after_.atoms[i];
            double d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
            if (lattice) {
                Vec3 f = lattice->fractional(d[0], d[1], d[2]);
                for (int k = 0; k < 3; ++k)
                    f[k] = lattice->periodic(k) ? std::round(f[k]) : 0.0;
                const Vec3 jump = lattice->translation(f[0], f[1], f[2]);
                for (int k = 0; k < 3; ++k) d[k] -= jump[k];
            }
            out.atoms[i].x = a.x + t * d[0];
            out.atoms[i].y = a.y + t * d[1];
            out.atoms[i].z = a.z + t * d[2];
        }
    }

    std::unique_ptr<FrameReader> frames_;
    int between_;
    std::string name_;
    Molecule before_, after_;
    bool started_ = false;
    int step_ = 0;  // 0: a frame of the file is next; 1..between_: the frames put between
};

}  // namespace

std::unique_ptr<FrameReader> interpolate_frames(std::unique_ptr<FrameReader> frames, int between,
                                                const std::string& name) {
    if (between <= 0) return frames;
    return std::unique_ptr<FrameReader>(new FrameReader(std::make_unique<Interpolated>(std::move(frames), between, name)));
}

}  // namespace vexil::molecule
