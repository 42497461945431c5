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
#include <span>
#include <vector>

namespace vexil::shade {

inline constexpr int32_t kBackgroundObject = -1;

// A jump of 1 % of the depth: an atom in front of another a few of its radii
// behind is outlined, while the steep but smooth fall of depth towards a
// sphere's own rim, over one radius of the sphere, is not (at the distances a
// molecule is seen from).
inline constexpr double kDefaultDepthJump = 0.01;

// The outline of the rows first .. first + rows - 1 of a picture.  Its
// memory is that of those rows, and of a few tables of one row (a dozen at
// the widest radius), whatever the radius: the rows in reach are looked at
// one at a time as they come.
class BandOutline {
  public:
    // width >= 1 samples a row, radius >= 0 samples (0: no outline), rows >= 0.
    BandOutline(int width, int radius, long first, long rows, double depth_jump = kDefaultDepthJump);

    // What it holds for each sample of its own rows.
    static constexpr size_t kBytesPerSample = sizeof(double) + sizeof(uint8_t) + sizeof(int32_t);

    // Each row is given by each sample's depth along its ray (used only
    // where the object is not background) and its object id
    // (kBackgroundObject where the ray met nothing).  First the band's own
    // rows, each once, then every row of the picture within `radius` rows
    // of the band, its own rows among them, each once, in any order.
    void own(long row, std::span<const double> depth, std::span<const int32_t> object);
    void add(long row, std::span<const double> depth, std::span<const int32_t> object);

    // The outline of own row `row`, one byte per sample: 1 on, 0 off.
    std::span<const uint8_t> outline(long row) const;

  private:
    struct Own {
        std::vector<double> limit;     // deeper than this is a jump
        std::vector<uint8_t> on;
        std::vector<int32_t> pending;  // the samples neither on nor background, so far
    };
    void check(std::span<const double> depth, std::span<const int32_t> object) const;
    // The deepest sample of a span of the row being added, at once: the
    // cost of a sample grows with the radius, not with its square.
    void tabulate(std::span<const double> depth);
    double deepest(int a, int b) const;

    int width_;
    int radius_;
    double depth_jump_;
    long first_;
    std::vector<int> half_width_;  // reach along a row at each row offset
    std::vector<Own> rows_;
    std::vector<int> background_before_;  // of the row being added
    std::vector<std::vector<double>> deepest_;  // of the row being added, by spans of 2^k
};

}  // namespace vexil::shade
