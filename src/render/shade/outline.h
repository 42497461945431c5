// Dark silhouettes of a given width, found on a band of rows so that the
// picture is never held whole.  A foreground sample is on the outline when,
// within `radius` samples of it (a round neighbourhood: dx^2 + dy^2 <=
// radius^2), there is a background sample, or a sample whose depth is more
// than (1 + depth_jump) times its own.  Only the nearer side of an
// edge is marked, so a silhouette lies inside the object and the object
// keeps its size; background samples are never marked.  Samples beyond the
// picture's edges are absent, not background: an object cut by the frame
// gets no line along the frame.  Rows are in samples; with several samples
// per pixel the caller scales the radius to match.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vexil::shade {

inline constexpr int32_t kBackgroundObject = -1;

// A jump of 1 % of the depth: an atom in front of another a few of its radii
// behind is outlined, while the steep but smooth fall of depth towards a
// sphere's own rim, over one radius of the sphere, is not (at the distances a
// molecule is seen from).
inline constexpr double kDefaultDepthJump = 0.01;

class OutlineBands {
  public:
    // Row `row` of the outline, one byte per sample: 1 on the outline, 0 off.
    using RowSink = std::function<void(long row, std::span<const uint8_t> outline)>;

    // width >= 1 samples a row, radius >= 0 samples (0: no outline).
    OutlineBands(int width, int radius, double depth_jump = kDefaultDepthJump);

    // The next row, top to bottom: each sample's depth along its ray (used
    // only where the object is not background) and its object id
    // (kBackgroundObject where the ray met nothing).  Once `radius` rows
    // below a row are in, that row is finished and handed to the sink.
    void push(std::span<const double> depth, std::span<const int32_t> object, const RowSink& sink);
    // After the last row: finishes the rows still waiting for rows below.
    void finish(const RowSink& sink);

  private:
    void emit(long row, long last_row, const RowSink& sink);

    int width_;
    int radius_;
    double depth_jump_;
    std::vector<int> half_width_;  // reach along a row at each row offset
    // The last 2 radius + 1 rows, row r in slot r mod (2 radius + 1).
    std::vector<double> depth_;
    std::vector<int32_t> object_;
    std::vector<uint8_t> outline_;  // the row being handed out
    long rows_in_ = 0;
    long rows_out_ = 0;
};

}  // namespace vexil::shade
