// The camera of the modern front end: how the molecule is turned, and where
// the eye stands so that every atom lies inside the picture with a margin.
#pragma once

#include <array>
#include <map>
#include <span>
#include <vector>

#include "base/rotation.h"
#include "base/vec.h"
#include "molecule/molecule.h"

namespace vexil::render {

// Degrees about x, then y, then z; positive turns counter-clockwise seen
// from the axis's positive end.
Rotation rotation_xyz(double x_deg, double y_deg, double z_deg);

// The turn that puts the atoms' longest principal axis along x and the
// second along y.  Each axis points to the side where the atoms reach
// farther (third moment), so the result does not depend on the eigen-solver's
// signs; the third axis completes a right-handed frame.
Rotation principal_axes(const std::vector<molecule::Atom>& atoms);

// The sums principal_axes needs, gathered atom by atom over any number of
// frames, so a trajectory is turned once for all of them without being held.
// Moments about the first atom added, which keeps the sums small.
class AxisSums {
  public:
    void add(const molecule::Atom& a);
    Rotation axes() const;

  private:
    Vec shift_{};
    double n_ = 0.0;
    double s1_[3] = {}, s2_[3][3] = {}, s3_[3][3][3] = {};
};

// A sphere in view space: the box centre at the origin, the eye on +z.
struct Ball {
    double x, y, z, r;
};

// Margin on each edge, as a share of the picture's smaller side.
inline constexpr double kMargin = 0.04;

struct View {
    int width = 0, height = 0;
    bool ortho = false;
    double eye_z = 0.0;  // perspective: the eye at (0, 0, eye_z)
    // World units per pixel: on the plane at distance 1 from the eye
    // (perspective) or anywhere (orthographic).
    double pixel = 0.0;
    double near_z = 0.0;  // orthographic rays start on this plane, in front of every ball
};

// Frames the balls (already centred on their bounding box) for a picture of
// width x height: the field of view across the smaller side, the eye at the
// smallest distance that keeps every ball inside the margin; `zoom` then
// magnifies the picture about its centre.
View frame_view(std::span<const Ball> balls, int width, int height, double fov_deg, bool ortho,
                double zoom);

// What framing needs of any number of balls, gathered one at a time: their
// box, and per side plane of the perspective view the farthest reach.  So
// one camera fits every frame of a trajectory read as a stream.
class Framer {
  public:
    Framer(int width, int height, double fov_deg, bool ortho, double zoom);
    // A ball turned but not yet centred.
    void add(const Ball& b);
    // What another framer of the same picture gathered, as if its balls
    // were added here.
    void add(const Framer& other);
    // The middle of the balls' box: the scene is centred on it.
    Vec centre() const;
    // The view of the balls after moving them by -centre.
    View view(Vec centre) const;

  private:
    View base_;
    double zoom_, tan_half_, tx_ = 0.0, ty_ = 0.0, sx_ = 0.0, sy_ = 0.0;
    bool any_ = false;
    double lo_[3], hi_[3];
    double side_[4];  // max of z + (+-x + r sx) / tx and z + (+-y + r sy) / ty
};

// The balls a Framer of any picture shape needs, gathered one at a time
// before the shape is known (a colour bar's strip and a print width wait
// for the whole run): the six that reach farthest along the axes, and, of
// the balls with one radius, those that no other passes both in z and in x
// (and in -x, y, -y).  A Framer fed these sums them as it sums every ball,
// bit for bit: rounding keeps the order of sums and of quotients.  Gives up
// (full()) once it holds more than `most` balls.
class FramingFront {
  public:
    explicit FramingFront(std::size_t most = std::size_t(1) << 20) : most_(most) {}
    void add(const Ball& b);
    bool full() const { return size_ > most_; }
    void into(Framer& framer) const;

  private:
    // By z ascending, the reach across descending: ball -> its reach.
    using Stair = std::map<double, std::pair<double, Ball>>;
    void climb(Stair& stair, double across, const Ball& b);

    std::size_t most_, size_ = 0;
    bool any_ = false;
    std::array<Ball, 6> extreme_{};  // least x - r, greatest x + r, then y, z
    std::map<double, std::array<Stair, 4>> stairs_;  // by radius: x, -x, y, -y
};

}  // namespace vexil::render
